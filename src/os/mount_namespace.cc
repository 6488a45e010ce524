#include "os/mount_namespace.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>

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

bool lies_within(const Path& path, const Path& directory) {
  return std::ranges::mismatch(directory, path).in1 == directory.end();
}

}  // namespace

MountNamespace MountNamespace::plan(Path bwrap, std::span<const Path> hidden) {
  std::vector<Hidden> found;
  for (const Path& wanted : hidden) {
    const auto path = resolved(wanted);
    struct stat status{};
    if (!path || ::stat(path->c_str(), &status) != 0) continue;
    found.push_back({*path, S_ISDIR(status.st_mode), status.st_dev, status.st_ino});
  }
  // A directory comes before what lies inside it.
  std::ranges::sort(found, {}, &Hidden::path);
  std::vector<Hidden> kept;
  for (Hidden& entry : found) {
    const bool is_covered = std::ranges::any_of(kept, [&](const Hidden& outer) {
      return outer.path == entry.path ||
             (outer.is_directory && lies_within(entry.path, outer.path));
    });
    if (!is_covered) kept.push_back(std::move(entry));
  }
  return MountNamespace(std::move(bwrap), std::move(kept));
}

std::vector<std::string> MountNamespace::arguments() const {
  // A fresh /proc lists only the namespace's own processes: through another's `root` or `cwd` the
  // file system would show again as it is outside. The devices are the few that programs need.
  std::vector<std::string> arguments{"--bind", "/",     "/",     "--unshare-pid",
                                     "--proc", "/proc", "--dev", "/dev"};
  for (const Hidden& entry : hidden_) {
    const std::string path = entry.path.native();
    if (entry.is_directory) {
      arguments.insert(arguments.end(), {"--tmpfs", path, "--remount-ro", path});
    } else {
      arguments.insert(arguments.end(), {"--ro-bind", "/dev/null", path});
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
    if (!is_blank(line)) cause = to_valid_utf8(trim(line));
  }
  if (cause.empty()) {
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
  arguments.insert(arguments.end(), {"--", options.program.native()});
  arguments.insert(arguments.end(), std::make_move_iterator(options.arguments.begin()),
                   std::make_move_iterator(options.arguments.end()));
  options.program = bwrap_;
  options.arguments = std::move(arguments);
  return options;
}

}  // namespace orvana
