#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "remote_app_server/turn_runner.h"
#include "support/environment.h"
#include "support/results.h"
#include "support/scratch_directory.h"
#include "support/test_product.h"
#include "support/tests_dir.h"
#include "support/waiting.h"

namespace orvana {

inline const Path kRealCodex = tests_dir() + "/node_modules/.bin/codex";
inline const Path kScriptedCodex = tests_dir() + "/standins/scripted_codex.js";

inline const std::string kStopped = "任务已按你的指令中断。";
inline const std::string kOverdue = "失败：Codex 执行超过 5 分钟已自动超时中止";

// A runner with a home and a workspace of its own, and the scripted `codex` until told otherwise.
// Every test also checks that the runner leaves no process behind.
class TurnFixture : public testing::Test {
 protected:
  TurnFixture();
  void TearDown() override;

  // Runs a turn in the chat's thread, which it keeps as the bridge would. Gives the reply, or
  // "失败：" and the message.
  std::string say(std::string prompt);
  // The same, with a stop as soon as the condition holds.
  std::string say_and_stop(std::string prompt, std::function<bool()> condition);
  // Takes a new runner, with the present `timeouts`.
  void restart();

  void script(std::string_view json) const { user.write("home/scripted-codex.json", json); }
  // The scripted `codex`'s log entries that have this member, with the given value if any.
  std::vector<Json> logged(std::string_view member, std::optional<Json> value = {}) const;
  // The subcommand of each of its starts.
  std::vector<std::string> starts() const;
  // The ids of all that runs on this home, wherever in the process tree.
  std::vector<std::string> processes() const;
  bool all_processes_end() const;

  ScratchDirectory user;
  ScopedEnvironment environment;
  FileSystem files;
  Product product = test_product();
  SecretFilter secrets{"sk-"};
  CodexContext context{files, product, unix_timestamp_secs, user.path(), secrets};
  TurnTimeouts timeouts{kPatience, kPatience, kPatience, kPatience, kPatience};
  CodexTurnRequest request;
  std::optional<CodexTurnRunner> runner;

  // Of the latest turn. In `progress` a status stands in square brackets.
  std::stop_source stop;
  TurnResult result;
  std::vector<std::string> progress;
  std::function<void()> on_progress = [] {};

 private:
  std::string run_turn(std::string prompt);
};

}  // namespace orvana
