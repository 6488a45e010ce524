#pragma once

#include <functional>
#include <stop_token>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/task_group.h"
#include "shell/command_call.h"

namespace orvana {

struct Command {
  enum class Mode { kImmediate, kBackground };

  std::string_view name;
  Mode mode;
  std::function<CommandOutcome(const CommandCall&, std::stop_token)> run;
  // Runs on the same thread once the answer is on its way, if set.
  std::function<void(const CommandOutcome&)> sequel;

  Command followed_by(std::function<void(const CommandOutcome&)> next) && {
    sequel = std::move(next);
    return std::move(*this);
  }
};

// Makes commands of functions that take a `Context`. After the function come the keys of its
// arguments, in their order; the first that cannot be read is the answer, and nothing runs.
template <typename Context>
class CommandBinder {
 public:
  explicit CommandBinder(Context& context) : context_(context) {}

  // Runs on the main thread, which waits for it.
  template <typename T, typename... Args>
  Command immediate(std::string_view name, Result<T> (*function)(Context&, Args...),
                    auto... keys) const {
    return {name, Command::Mode::kImmediate,
            [=, &context = context_](const CommandCall& call, std::stop_token) {
              return invoke<Args...>(std::bind_front(function, std::ref(context)), call, keys...);
            }};
  }

  // Runs as a task of its own, and is asked to stop when the application quits.
  template <typename T, typename... Args>
  Command background(std::string_view name,
                     Result<T> (*function)(Context&, std::stop_token, Args...),
                     auto... keys) const {
    return {name, Command::Mode::kBackground,
            [=, &context = context_](const CommandCall& call, std::stop_token stop) {
              return invoke<Args...>(std::bind_front(function, std::ref(context), stop), call,
                                     keys...);
            }};
  }

 private:
  template <typename... Args>
  static CommandOutcome invoke(auto function, const CommandCall& call, auto... keys) {
    static_assert(sizeof...(Args) == sizeof...(keys), "each argument needs one key");
    return std::apply(
        [&](auto&&... arguments) -> CommandOutcome {
          const std::string* error = nullptr;
          ((error = error || arguments ? error : &arguments.error()), ...);
          if (error) return std::unexpected(*error);
          return to_outcome(function(*std::move(arguments)...));
        },
        std::make_tuple(call.argument<std::remove_cvref_t<Args>>(keys)...));
  }

  Context& context_;
};

// Finds a call's command by its exact name, runs it and answers the call.
class Dispatcher {
 public:
  // The tasks must have ended before the dispatcher goes away.
  Dispatcher(std::vector<Command> commands, TaskGroup& tasks)
      : commands_(std::move(commands)), tasks_(tasks) {}

  // False, with the call left unanswered, when there is no such command.
  bool dispatch(CommandCall& call) const;

 private:
  const std::vector<Command> commands_;
  TaskGroup& tasks_;
};

}  // namespace orvana
