/*
 * Runs the shell commands printed in the recovery guide inside a test home, so that the guide is
 * tested as it is written. Each guide is read once, at first use. The chosen sections are joined
 * into one script for a single shell, where -e stops at the first command that fails.
 */
#include "codex_config/recovery_guide.h"

#include <algorithm>

#include "os/child_process.h"
#include "support/tests_dir.h"

namespace orvana {
namespace {

// Takes the first sh block after the heading, skipping the five characters of its opening fence.
// The heading must exist, because substr throws when find has returned npos.
std::string commands_under(const std::string& heading) {
  const std::string section = recovery_guide().substr(recovery_guide().find("\n## " + heading));
  const std::string block = section.substr(section.find("```sh") + 5);
  return block.substr(0, block.find("```"));
}

}  // namespace

const std::string& recovery_guide() {
  static const std::string text = must(FileSystem().read(tests_dir() + "/../docs/recovery.md"));
  return text;
}

const std::string& chinese_recovery_guide() {
  static const std::string text =
      must(FileSystem().read(tests_dir() + "/../docs/recovery.zh-CN.md"));
  return text;
}

void expect_listed(const std::string& message) {
  for (const std::string* guide : {&recovery_guide(), &chinese_recovery_guide()}) {
    EXPECT_THAT(*guide, testing::HasSubstr('`' + message + '`'));
  }
}

void follow_guide(const TestHome& home, const std::vector<std::string>& headings) {
  std::string script = commands_under("Keep a copy");
  for (const std::string& heading : headings) script += commands_under(heading);
  const ChildProcess shell = must(ChildProcess::spawn(
      {.program = "/bin/sh", .arguments = {"-ec", script}, .directory = home.path}));
  const auto status = shell.wait({}, deadline_after(std::chrono::seconds(60)));
  EXPECT_TRUE(status && status->is_success()) << script;
}

}  // namespace orvana
