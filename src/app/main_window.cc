#include "app/main_window.h"

#include <cstdio>
#include <memory>

#include "app/crash_reloads.h"
#include "app/navigation_guard.h"
#include "manifest/assets.h"
#include "shell/page_bridge.h"

namespace orvana {

extern const std::string_view kInitializationScript;

namespace {

constexpr std::string_view kDiagnosticsItemId = "open-diagnostics";

MenuBar application_menu() {
  using enum StandardItem;
  const CustomItem diagnostics{.id = std::string(kDiagnosticsItemId),
                               .label = "线路诊断与切换",
                               .accelerator = "CmdOrCtrl+Shift+L"};
  return {
      {std::string(kProductName),
       {kAbout, kSeparator, kHide, kHideOthers, kShowAll, kSeparator, kQuit}},
      {"编辑", {kUndo, kRedo, kSeparator, kCut, kCopy, kPaste, kSelectAll}},
      {"线路", {diagnostics}},
      {"窗口", {kMinimize, kFullscreen, kSeparator, kCloseWindow}},
  };
}

// Under a title bar of the window system's own, the page has no buttons to keep clear of and needs
// no handles to drag the window by.
std::string initialization_script(TitleBar title_bar) {
  const bool overlay = title_bar == TitleBar::kOverlay;
  return bind_script(kInitializationScript, {{"insetLeft", overlay ? "78px" : "0px"},
                                             {"insetTop", overlay ? "36px" : "0px"},
                                             {"diagnosticsPath", kDiagnosticsPath},
                                             {"addDragStrips", overlay},
                                             {"localScheme", kLocalScheme},
                                             {"localHostName", kLocalHostName},
                                             {"dragAttribute", kDragRegionAttribute}});
}

// The local page's address and the active origin, copied so that the lock is not held while
// anything is opened.
auto allowed_addresses(Services& services) {
  const auto state = services.launcher.lock_or_stop();
  return std::pair(state->launcher_url, state->active_origin);
}

void navigate_main_window(Services& services, const Url& url) {
  if (Window* window = services.shell.main_window()) window->navigate(url).ignore();
}

// What the window refuses goes to the browser only when the user asked for it; the rest is dropped
// without a word to the page, which may be a stranger's.
void open_in_browser(Services& services, const Url& url, NavigationCause cause) {
  if (should_open_in_browser(url, cause)) return services.shell.opener().open_url(url).ignore();
  // Only where it would have gone: the rest of the address may carry what the site put there.
  const std::string place = url.is_http_or_https() ? url.origin() : url.scheme() + ":";
  fmt::print(stderr, "refused a navigation to {}, which the user did not follow: opened nothing\n",
             place);
}

bool handle_navigation(Services& services, const Url& url, NavigationCause cause) {
  if (url.path() == kDiagnosticsPath) {
    navigate_to_diagnostics(services);
    return false;
  }
  const auto [launcher_url, active_origin] = allowed_addresses(services);
  if (should_allow_navigation(url, launcher_url, active_origin)) return true;
  open_in_browser(services, url, cause);
  return false;
}

void handle_new_window(Services& services, const Url& url, NavigationCause cause) {
  const auto [launcher_url, active_origin] = allowed_addresses(services);
  if (is_local_launcher_url(url, launcher_url) || matches_active_origin(url, active_origin)) {
    services.shell.post([&services, url] { navigate_main_window(services, url); });
  } else {
    open_in_browser(services, url, cause);
  }
}

Url stopped_page_url() {
  Url url = local_scheme_url();
  url.set_path(kStoppedPagePath);
  return url;
}

// Whatever was shown, the local page is what can be drawn again at once; and when it cannot, the
// notice says so.
void handle_crash(Services& services, CrashReloads& reloads) {
  const Window* window = services.shell.main_window();
  const auto shown = window ? window->url() : std::nullopt;
  const bool notice_crashed =
      shown && shown->scheme() == kLocalScheme && shown->path() == kStoppedPagePath;
  switch (reloads.after_crash(std::chrono::steady_clock::now(), notice_crashed)) {
    case AfterCrash::kReload:
      return services.shell.post([&services] {
        const auto [launcher_url, active_origin] = allowed_addresses(services);
        navigate_main_window(services, launcher_url.value_or(local_scheme_url()));
      });
    case AfterCrash::kStoppedPage:
      return services.shell.post(
          [&services] { navigate_main_window(services, stopped_page_url()); });
    case AfterCrash::kNothing:
      return;
  }
}

void handle_menu_item(Services& services, std::string_view id) {
  if (id == kDiagnosticsItemId) navigate_to_diagnostics(services);
}

Url leave_active_origin(Services& services) {
  const auto state = services.launcher.lock_or_stop();
  state->active_origin.reset();
  return build_diagnostics_url(state->launcher_url);
}

}  // namespace

Result<> create_main_window(Services& services, const Dispatcher& dispatcher) {
  TRY(services.shell.create_main_window(
      application_menu(), initialization_script(services.shell.title_bar()),
      {.navigation = std::bind_front(handle_navigation, std::ref(services)),
       .new_window = std::bind_front(handle_new_window, std::ref(services)),
       .menu = std::bind_front(handle_menu_item, std::ref(services)),
       .crashed = [&services,
                   reloads =
                       std::make_shared<CrashReloads>()] { handle_crash(services, *reloads); },
       .command = std::bind_front(&Dispatcher::dispatch, &dispatcher)}));

  const Window* window = services.shell.main_window();
  const auto url = window ? window->url() : std::nullopt;
  if (url && (url->is_http_or_https() || url->scheme() == kLocalScheme)) {
    services.launcher.lock_or_stop()->launcher_url = url;
  }
  return {};
}

void navigate_to_diagnostics(Services& services) {
  services.shell.post(
      [&services] { navigate_main_window(services, leave_active_origin(services)); });
}

}  // namespace orvana
