/*
 * Runs a call's command either on the calling thread or as a task, and replies with its outcome.
 * Both ways go through the same helper, which turns exceptions into failures, replies, and then
 * runs the sequel if there is one.
 */
#include "app/dispatcher.h"

#include <algorithm>
#include <exception>

namespace orvana {
namespace {

// An exception is a defect. The locks that it passed are now broken, but the page gets its answer.
CommandOutcome run(const Command& command, const CommandCall& call, std::stop_token stop) {
  try {
    return command.run(call, std::move(stop));
  } catch (const std::exception& error) {
    return fail("命令异常结束: {}", error.what());
  }
}

void answer(const Command& command, const CommandCall& call, std::stop_token stop) {
  CommandOutcome outcome = run(command, call, std::move(stop));
  if (!command.sequel) return call.reply(std::move(outcome));
  // Replies with a copy, because the sequel still reads the outcome.
  call.reply(outcome);
  command.sequel(outcome);
}

}  // namespace

bool Dispatcher::dispatch(CommandCall& call) const {
  const auto command = std::ranges::find(commands_, call.command, &Command::name);
  if (command == commands_.end()) return false;

  if (command->mode == Command::Mode::kImmediate) {
    answer(*command, call, {});
    return true;
  }
  // Copied before the call is moved into the task, so that a task that fails to start can still be
  // answered.
  const auto reply = call.reply;
  const bool started = tasks_.spawn([command, call = std::move(call)](std::stop_token stop) {
    answer(*command, call, std::move(stop));
  });
  if (!started) reply(fail("无法启动后台任务，请稍后重试"));
  return true;
}

}  // namespace orvana
