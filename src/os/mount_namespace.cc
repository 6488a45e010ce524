/*
 * Turns a list of places to hide into a bubblewrap command line that runs a program with those
 * places covered. `plan` resolves the places and reduces them to an ordered list, `arguments`
 * translates that list into options, and `check` and `wrap` put the options before bubblewrap's
 * own version query or the caller's program. Places are looked up only during planning, so a
 * finished plan stays as it was and can be compared with a later one.
 */
#include "os/mount_namespace.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "base/encoding.h"
#include "base/text.h"
#include "os/directories.h"
#include "os/run_program.h"

namespace orvana {
namespace {

constexpr std::chrono::seconds kCheckTimeout{10};
constexpr size_t kMaxCauseCharacters = 300;

std::optional<Path> resolved(const Path& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return Path(buffer);
}

// Compares whole components, not characters: /run/user/1000 does not lie within /run/user/10. A
// path lies within itself.
bool lies_within(const Path& path, const Path& directory) {
  return std::ranges::mismatch(directory, path).in1 == directory.end();
}

Path runtime_directory() {
  const char* given = std::getenv("XDG_RUNTIME_DIR");
  if (given && given[0] == '/') return given;
  return fmt::format("/run/user/{}", ::getuid());
}

// The sockets of an address such as "unix:path=/run/user/1000/bus;unix:abstract=/tmp/x".
std::vector<Path> bus_sockets(std::string_view address) {
  std::vector<Path> sockets;
  for (const std::string_view entry : split(address, ';')) {
    if (!entry.starts_with("unix:")) continue;
    for (const std::string_view pair : split(entry.substr(5), ',')) {
      // Decoded only after both splits, so that an escaped comma or semicolon stays part of the
      // path. The example above yields /run/user/1000/bus alone.
      if (pair.starts_with("path=")) sockets.emplace_back(percent_decode(pair.substr(5)));
    }
  }
  return sockets;
}

}  // namespace

Concealment desktop_session() {
  Concealment session{.hidden = {runtime_directory()},
                      .variables = {"DBUS_SESSION_BUS_ADDRESS", "SSH_AUTH_SOCK"}};
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    std::ranges::move(bus_sockets(address), std::back_inserter(session.hidden));
  }
  // Often inside the runtime folder already; `plan` drops such repeats, and paths that lead
  // nowhere.
  if (const char* agent = std::getenv("SSH_AUTH_SOCK")) session.hidden.emplace_back(agent);
  return session;
}

MountNamespace MountNamespace::plan(Path bwrap, const Concealment& concealment) {
  std::vector<Place> found;
  const auto look_up = [&](const Path& wanted, bool is_hidden) {
    const auto path = resolved(wanted);
    struct stat status{};
    if (!path || ::stat(path->c_str(), &status) != 0) return;
    Place::Kind kind = Place::Kind::kShown;
    if (is_hidden) {
      kind = S_ISDIR(status.st_mode) ? Place::Kind::kHiddenDirectory : Place::Kind::kHiddenFile;
    }
    // Device and inode serve only the comparison of plans: if another file has since taken the
    // same path, a later plan differs.
    found.push_back({*path, kind, status.st_dev, status.st_ino});
  };
  // Hidden places go in first: the stable sort keeps that order among equal paths, and `unique`
  // keeps the first of them.
  for (const Path& path : concealment.hidden) look_up(path, true);
  for (const Path& path : concealment.shown) look_up(path, false);

  // A directory comes before what lies inside it. Of one path, the hidden place is kept.
  std::ranges::stable_sort(found, {}, &Place::path);
  found.erase(std::ranges::unique(found, {}, &Place::path).begin(), found.end());
  std::vector<Place> kept;
  for (Place& place : found) {
    // Searched backwards, since the last kept place that holds this one is the innermost, and that
    // one decides what is seen here.
    const auto holder = std::ranges::find_if(kept.rbegin(), kept.rend(), [&](const Place& outer) {
      return outer.kind != Place::Kind::kHiddenFile && lies_within(place.path, outer.path);
    });
    const bool is_hidden_there = holder != kept.rend() && holder->kind != Place::Kind::kShown;
    // Kept only if it changes what is seen. With /a hidden, a shown /a/b is kept, and so is a
    // hidden /a/b/c; a hidden /a/x or a shown /a/b/d would change nothing and is dropped.
    if (is_hidden_there == (place.kind == Place::Kind::kShown)) kept.push_back(std::move(place));
  }
  std::vector<std::string> variables = concealment.variables;
  // Sorted and without repeats, so that plans compare equal whatever order the names were given
  // in.
  std::ranges::sort(variables);
  variables.erase(std::ranges::unique(variables).begin(), variables.end());
  return MountNamespace(std::move(bwrap), std::move(kept), std::move(variables));
}

std::vector<std::string> MountNamespace::arguments() const {
  // A fresh /proc lists only the namespace's own processes: through another's `root` or `cwd` the
  // file system would show again as it is outside. The devices are the few that programs need.
  std::vector<std::string> arguments{"--bind", "/",     "/",     "--unshare-pid",
                                     "--proc", "/proc", "--dev", "/dev"};
  // Bubblewrap carries these out in the order given. An outer place must come first, or its tmpfs
  // would cover what was mounted inside it.
  for (const Place& place : places_) {
    const std::string path = place.path.native();
    switch (place.kind) {
      case Place::Kind::kHiddenDirectory:
        arguments.insert(arguments.end(), {"--tmpfs", path});
        break;
      case Place::Kind::kHiddenFile:
        arguments.insert(arguments.end(), {"--ro-bind", "/dev/null", path});
        break;
      case Place::Kind::kShown:
        // Bubblewrap takes what it binds from outside, past the folder that hides it here.
        arguments.insert(arguments.end(), {"--bind", path, path});
        break;
    }
  }
  // Only once the shown places have their mount points, and without them: they stay writable.
  for (const Place& place : places_) {
    if (place.kind == Place::Kind::kHiddenDirectory) {
      arguments.insert(arguments.end(), {"--remount-ro", place.path.native()});
    }
  }
  return arguments;
}

Result<> MountNamespace::check(std::stop_token stop) const {
  FileSystem files;
  if (!is_executable_file(files, bwrap_)) return fail("未找到 bubblewrap（{}）", path_text(bwrap_));
  ProcessOptions options{.program = bwrap_, .arguments = arguments()};
  options.arguments.insert(options.arguments.end(), {"--", bwrap_.native(), "--version"});
  const auto ran = run_program(std::move(options), std::move(stop), deadline_after(kCheckTimeout));
  if (!ran) return fail("无法运行 bubblewrap：{}", ran.error().message());
  if (ran->status.is_success()) return {};

  std::string cause;
  for (const std::string_view line : split(ran->errors, '\n')) {
    // Each line that is not blank replaces the one before, so the last one is reported.
    if (!is_blank(line)) cause = to_valid_utf8(trim(line));
  }
  if (cause.empty()) {
    // Without an exit code the signal is set, so it can be read unchecked.
    cause = ran->status.code ? fmt::format("bubblewrap 退出码 {}", *ran->status.code)
                             : fmt::format("bubblewrap 被信号 {} 终止", *ran->status.signal);
  }
  return fail("{}", first_characters(cause, kMaxCauseCharacters));
}

ProcessOptions MountNamespace::wrap(ProcessOptions options) const {
  std::vector<std::string> arguments = this->arguments();
  // The child's directory is set inside, where it is the same place.
  if (options.directory)
    arguments.insert(arguments.end(), {"--chdir", options.directory->native()});
  // The `--` ends bubblewrap's own options; what follows goes to the program even if it begins
  // with a dash.
  arguments.insert(arguments.end(), {"--", options.program.native()});
  arguments.insert(arguments.end(), std::make_move_iterator(options.arguments.begin()),
                   std::make_move_iterator(options.arguments.end()));
  // An entry without a value removes the variable, and replaces a value that the caller may have
  // set.
  for (const std::string& variable : variables_) options.environment[variable] = std::nullopt;
  options.program = bwrap_;
  options.arguments = std::move(arguments);
  return options;
}

}  // namespace orvana
