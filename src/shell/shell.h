#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include "base/file_system.h"
#include "base/secret_filter.h"
#include "manifest/app_context.h"
#include "os/opener.h"
#include "shell/platform.h"

namespace orvana {

// What the application decides for its window. Each is called on the main thread.
struct WindowHandlers {
  // Whether the window may go to the URL.
  std::function<bool(const Url&, NavigationCause)> navigation;
  // The page asked for a new window, which it does not get.
  std::function<void(const Url&, NavigationCause)> new_window;
  std::function<void(std::string_view id)> menu;
  // The page's process has ended by itself, and the window is blank.
  std::function<void()> crashed;
  // False, with the call left as it is, when there is no such command.
  std::function<bool(CommandCall&)> command;
};

// The application's handle on its window and page, on whatever platform. Every call from the page
// passes the access table here. Made and used on the main thread, except where a method says so.
class Shell final : private WindowDelegate {
 public:
  // Every event and every answer to the page passes `secrets` on its way out.
  Shell(const AppContext& context, Platform& platform, Opener& opener, FileSystem& files,
        const SecretFilter& secrets);

  Result<> create_main_window(MenuBar menu_bar, std::string initialization_script,
                              WindowHandlers handlers);
  // Null when there is none.
  Window* main_window() { return platform_.main_window(); }
  TitleBar title_bar() const { return platform_.title_bar(); }

  // From any thread: queues a task for the main thread, even when called there.
  void post(std::function<void()> task) { platform_.post(std::move(task)); }
  // From any thread: sends an event to the page.
  void emit(std::string event, RawJson payload);
  // From any thread: quits as usual, after the replies and events that are on their way, and has
  // the application started again.
  void restart();
  bool wants_restart() const { return wants_restart_; }
  // From any thread.
  Opener& opener() { return opener_; }

 private:
  bool allow_navigation(std::string_view url, NavigationCause cause) override;
  void new_window_requested(std::string_view url, NavigationCause cause) override;
  void menu_item_chosen(std::string_view id) override { handlers_.menu(id); }
  void page_replaced() override { listeners_.clear(); }
  void page_crashed() override { handlers_.crashed(); }
  void call(std::optional<Url> page, CommandCall call) override;

  void run_on_main_thread(std::function<void()> task);

  // The shell's own commands. Nothing when it has no facility for this one.
  std::optional<CommandOutcome> run_plugin_command(const CommandCall& call);
  Result<uint64_t> listen(const CommandCall& call);
  Result<> unlisten(const CommandCall& call);
  Result<> emit_from_page(const CommandCall& call, std::string_view target);
  Result<> emit_to(const CommandCall& call);
  Result<> open_url(const CommandCall& call);
  Result<> reveal_item_in_dir(const CommandCall& call);

  const AppContext& context_;
  Platform& platform_;
  Opener& opener_;
  FileSystem& files_;
  const SecretFilter& secrets_;
  const std::thread::id main_thread_ = std::this_thread::get_id();
  WindowHandlers handlers_;
  // The event that each of the page's subscriptions is to, by its id.
  std::map<uint64_t, std::string> listeners_;
  uint64_t next_listener_ = 1;
  bool wants_restart_ = false;
};

}  // namespace orvana
