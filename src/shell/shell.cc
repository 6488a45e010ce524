/*
 * Stands between the platform's window and the application. Requests from the page arrive through
 * the delegate methods, are checked, and go to a handler or to the shell's own plugin commands;
 * events and answers leave masked, on the main thread. The shell gives itself to the platform as
 * the delegate, so it must outlive the event loop.
 */
#include "shell/shell.h"

#include "manifest/access.h"
#include "shell/page_bridge.h"

namespace orvana {

Shell::Shell(const AppContext& context, Platform& platform, Opener& opener, FileSystem& files,
             const SecretFilter& secrets)
    : context_(context), platform_(platform), opener_(opener), files_(files), secrets_(secrets) {}

Result<> Shell::create_main_window(MenuBar menu_bar, std::string initialization_script,
                                   WindowHandlers handlers) {
  // Stored before the window opens, because the delegate methods call into these handlers, and an
  // empty std::function throws when called.
  handlers_ = std::move(handlers);
  return platform_.open_main_window({.context = context_,
                                     .menu_bar = std::move(menu_bar),
                                     .initialization_script = std::move(initialization_script),
                                     .bridge_script = bridge_script()},
                                    *this);
}

void Shell::emit(std::string name, RawJson payload) {
  payload.text = secrets_.mask_json(payload.text);
  run_on_main_thread([this, event = PageEvent{std::move(name), std::move(payload)}]() mutable {
    // Looked up inside the task, since listeners_ belongs to the main thread and may change before
    // the task runs. With 1 and 3 subscribed to "a" and 2 to "b", an event "a" carries 1 and 3.
    for (const auto& [id, subscribed] : listeners_) {
      if (subscribed == event.name) event.listeners.push_back(id);
    }
    platform_.deliver_event(event);
  });
}

void Shell::restart() {
  // Posted even from the main thread, so that tasks queued earlier get their turn before the loop
  // is told to quit.
  post([this] {
    wants_restart_ = true;
    platform_.quit();
  });
}

bool Shell::allow_navigation(std::string_view text, NavigationCause cause) {
  const auto url = Url::parse(text);
  // Text that does not parse as a URL is refused without asking the handler.
  return url && handlers_.navigation(*url, cause);
}

void Shell::new_window_requested(std::string_view text, NavigationCause cause) {
  if (const auto url = Url::parse(text)) handlers_.new_window(*url, cause);
}

void Shell::call(std::optional<Url> page, CommandCall call) {
  // Wrapped before the access check, so that refusals are masked and brought to the main thread
  // like other answers.
  call.reply = [this, reply = std::move(call.reply)](CommandOutcome outcome) {
    if (outcome) {
      outcome->text = secrets_.mask_json(outcome->text);
    } else {
      outcome = std::unexpected(secrets_.mask(outcome.error()));
    }
    run_on_main_thread(
        [reply, outcome = std::move(outcome)]() mutable { reply(std::move(outcome)); });
  };

  const Caller caller{context_.main_window.label, std::move(page)};
  if (const auto allowed = check_command_access(call.command, caller); !allowed) {
    return call.reply(to_outcome(allowed));
  }
  if (call.command.starts_with(kPluginPrefix)) {
    // A command handler that returns true has taken over the call, and the reply with it. One that
    // returns false leaves the call intact, so the reply below still works; an unknown plugin
    // command gets there as well.
    if (auto outcome = run_plugin_command(call)) return call.reply(std::move(*outcome));
  } else if (handlers_.command(call)) {
    return;
  }
  call.reply(fail("Command {} not found", call.command));
}

void Shell::run_on_main_thread(std::function<void()> task) {
  // On the main thread the task runs before this returns, so a reply can arrive while Shell::call
  // is still on the stack.
  std::this_thread::get_id() == main_thread_ ? task() : post(std::move(task));
}

}  // namespace orvana
