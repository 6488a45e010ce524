#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "manifest/app_context.h"
#include "shell/command_call.h"
#include "shell/menu.h"

// All that a window system has to supply. It translates and decides nothing: every question goes
// to the `WindowDelegate`. Everything here runs on the main thread, except `Platform::post`.

namespace orvana {

// What a navigation is, as the web view tells it.
enum class NavigationKind { kLink, kForm, kBackForward, kReload, kOther };

// Who started a navigation or a request for a new window.
struct NavigationCause {
  NavigationKind kind = NavigationKind::kOther;
  // It came while the user's click or key press was being handled. A page's markup, its frames and
  // its scripts on their own never have one.
  bool user_gesture = false;
  // It asks for a window of its own, which no frame does.
  bool new_window = false;
};

class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;

  virtual bool allow_navigation(std::string_view url, NavigationCause cause) = 0;
  // The window itself is always refused.
  virtual void new_window_requested(std::string_view url, NavigationCause cause) = 0;
  virtual void menu_item_chosen(std::string_view id) = 0;
  // Another document has taken the place of the one shown.
  virtual void page_replaced() = 0;
  // The page's process ended without being asked to, and left the window blank.
  virtual void page_crashed() = 0;
  // `page` is the caller's address as the web view knows it. The reply comes on the main thread.
  virtual void call(std::optional<Url> page, CommandCall call) = 0;
};

struct WindowSetup {
  const AppContext& context;
  MenuBar menu_bar;
  // Both run in the top frame of every page, before its own scripts: this one among them, ...
  std::string initialization_script;
  // ... and this one in a script world of its own, which alone can reach the native side. See
  // shell/page_bridge.h.
  std::string bridge_script;
};

// Shows one web view, which loads the local scheme's URLs through `serve_asset`.
class Window {
 public:
  virtual ~Window() = default;

  virtual std::optional<Url> url() const = 0;
  // Returns before the page has loaded.
  virtual Result<> navigate(const Url& url) = 0;
};

struct PageEvent {
  std::string name;
  RawJson payload;
  // The page's subscriptions to it.
  std::vector<uint64_t> listeners;

  static void fields(auto& self, auto&& field) {
    field("event", self.name);
    field("payload", self.payload);
    field("listeners", self.listeners);
  }
};

// Who draws the window's title bar and its buttons.
enum class TitleBar {
  // The window system, above the page.
  kNative,
  // The page's own top: the page keeps its corner clear of the buttons, and lets the window be
  // dragged by its top edge.
  kOverlay,
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Called first, before the application starts a thread of its own.
  virtual Result<> connect_to_window_system(const AppContext& context) = 0;
  virtual TitleBar title_bar() const = 0;

  // The delegate is used until `run` returns.
  virtual Result<> open_main_window(const WindowSetup& setup, WindowDelegate& delegate) = 0;
  // Null when there is none.
  virtual Window* main_window() = 0;
  virtual void deliver_event(const PageEvent& event) = 0;

  // Runs the event loop until `quit`, or until the main window is closed or destroyed.
  virtual void run() = 0;
  virtual void quit() = 0;
  // Queues a task for the event loop. One that the loop's end overtakes never runs.
  virtual void post(std::function<void()> task) = 0;
};

}  // namespace orvana
