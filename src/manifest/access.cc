#include "manifest/access.h"

#include <algorithm>

#include "base/text.h"
#include "manifest/assets.h"

namespace orvana {
namespace {

struct Grant {
  std::string_view plugin;
  // Separated by spaces.
  std::string_view commands;
};

// The shell's commands that the main window's page may call. Most only read the application's or
// the window's state. The others act: `event` and the listeners of `app` pass events between the
// page and the core, `menu` and `tray` make menus and icons, `resources|close` releases one of
// them, `webview|internal_toggle_devtools` and `window|internal_toggle_maximize` change the window,
// and `opener` hands a link in `kOpenerScope`, or the folder that holds an item, to the system's
// opener. None of them writes a file, or starts or ends a process of the page's choosing. A listed
// command that the shell does not implement is answered as not found.
constexpr Grant kGrants[] = {
    {"app",
     "bundle_type identifier name register_listener remove_listener shell_version "
     "supports_multiple_windows version"},
    {"event", "emit emit_to listen unlisten"},
    {"image", "from_bytes from_path new rgba size"},
    {"menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove "
     "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
     "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
    {"opener", "open_url reveal_item_in_dir"},
    {"path",
     "basename dirname extname is_absolute join normalize resolve resolve_directory "
     "resolve_external_bin"},
    {"resources", "close"},
    {"tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_templated "
     "set_icon_with_as_template set_menu set_native_icon set_show_menu_on_left_click "
     "set_show_menu_on_right_click set_temp_dir_path set_title set_tooltip set_visible show_menu"},
    {"webview", "get_all_webviews internal_toggle_devtools webview_position webview_size"},
    {"window",
     "activity_name available_monitors current_monitor cursor_position get_all_windows "
     "inner_position inner_size internal_toggle_maximize is_always_on_top is_closable "
     "is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized "
     "is_minimizable is_minimized is_resizable is_visible monitor_from_point outer_position "
     "outer_size primary_monitor scale_factor scene_identifier theme title"},
};

constexpr std::string_view kOpenerScope[] = {"mailto:", "tel:", "http://", "https://"};

bool is_granted(std::string_view plugin_and_command) {
  const auto names = split(plugin_and_command, '|');
  const auto grant = std::ranges::find(kGrants, names.front(), &Grant::plugin);
  return names.size() == 2 && grant != std::end(kGrants) &&
         std::ranges::count(split(grant->commands, ' '), names.back()) > 0;
}

bool is_allowed(std::string_view command, const Caller& caller) {
  if (!caller.page || !caller.page->has_same_origin(local_scheme_url())) return false;
  if (!command.starts_with(kPluginPrefix)) return true;
  return caller.window_label == kMainWindowLabel &&
         is_granted(command.substr(kPluginPrefix.size()));
}

}  // namespace

Result<> check_command_access(std::string_view command, const Caller& caller) {
  if (!is_allowed(command, caller)) return fail("Command {} not allowed by ACL", command);
  return {};
}

Result<Url> check_opener_scope(std::string_view text) {
  const auto is_prefix = [&](std::string_view prefix) { return text.starts_with(prefix); };
  auto url = Url::parse(text);
  if (!url || std::ranges::none_of(kOpenerScope, is_prefix)) {
    return fail("Not allowed to open url {}", text);
  }
  return url;
}

}  // namespace orvana
