#include "os/running_copies.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <limits>

#include <unistd.h>

#include "base/text.h"
#include "os/directories.h"
#include "os/run_program.h"

namespace orvana {
namespace {

constexpr std::chrono::seconds kSearchTimeout{10};

std::string escaped(const Path& path) {
  std::string pattern;
  for (const char c : path.native()) {
    if (std::string_view(R"(\.[]{}()*+?^$|)").contains(c)) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

std::string command_line_pattern(FileSystem& files, const Path& executable) {
  const Path real = files.canonical(executable).value_or(executable);
  return fmt::format("^({}|{})( |$)", escaped(executable), escaped(real));
}

}  // namespace

Result<std::vector<pid_t>> find_running_copies(FileSystem& files, const Path& tools_directory,
                                               const Path& executable, std::stop_token stop) {
  const Path pgrep = tools_directory / "pgrep";
  const ProcessOptions search{
      .program = is_executable_file(files, pgrep) ? pgrep : pgrep.filename(),
      .arguments = {"-U", std::to_string(::getuid()), "-f",
                    command_line_pattern(files, executable)},
      // In any other encoding pgrep sees question marks for the letters of a Chinese path.
      .environment = {{"LC_ALL", "C.UTF-8"}}};
  const ProgramOutput found = TRY(
      run_program(search, std::move(stop), deadline_after(kSearchTimeout)).context("pgrep: {}"));
  // 1 says that nothing matched.
  if (found.status.code != 0 && found.status.code != 1) {
    return fail("pgrep: {}", to_valid_utf8(trim(found.errors)));
  }

  std::vector<pid_t> processes;
  for (const std::string_view line : split(found.output, '\n')) {
    pid_t id = 0;
    std::from_chars(line.data(), line.data() + line.size(), id);
    if (id > 0) processes.push_back(id);
  }
  return processes;
}

void ask_to_quit(pid_t process) {
  ::kill(process, SIGTERM);
}

bool process_exists(int64_t process) {
  if (process <= 0 || process > std::numeric_limits<pid_t>::max()) return false;
  return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

}  // namespace orvana
