#include "os/own_program.h"

#include <cstdio>

#include <unistd.h>

#include "base/text.h"
#include "os/environment.h"

namespace orvana {

IoResult<OwnProgram> OwnProgram::find(FileSystem& files) {
  OwnProgram program;
  program.executable = TRY(files.canonical("/proc/self/exe"));
  const std::string line = TRY(files.read("/proc/self/cmdline"));
  for (const std::string_view word : split(line, '\0')) program.arguments.emplace_back(word);
  // Every argument ends in a NUL, the last one too.
  program.arguments.pop_back();
  return program;
}

std::error_code OwnProgram::restart() const {
  std::vector<std::string> words = arguments;
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  std::vector<std::string> environment = given_environment();
  std::vector<char*> entries;
  entries.reserve(environment.size() + 1);
  for (std::string& entry : environment) entries.push_back(entry.data());
  entries.push_back(nullptr);

  std::fflush(nullptr);
  // Libraries open descriptors too, and the web view's processes end only when theirs close.
  ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execve(executable.c_str(), pointers.data(), entries.data());
  return last_system_error().error();
}

}  // namespace orvana
