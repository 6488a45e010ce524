#include "os/own_program.h"

#include <cstdio>

#include <unistd.h>

#include "base/text.h"
#include "os/environment.h"

namespace orvana {
namespace {

// For exec: pointers into the texts, which must outlive them, and a null after the last.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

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
  const std::vector<char*> pointers = pointers_to(words);
  std::vector<std::string> environment = given_environment();
  const std::vector<char*> entries = pointers_to(environment);

  std::fflush(nullptr);
  // Libraries open descriptors too, and the web view's processes end only when theirs close.
  ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execve(executable.c_str(), pointers.data(), entries.data());
  return last_system_error().error();
}

}  // namespace orvana
