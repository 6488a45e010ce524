/*
 * Turns the setup's menus into a GTK menu bar whose items act on the window, the web view or the
 * delegate. Custom and standard items are reduced to an Action, from which one overload makes the
 * widget, its handler and its key; separators skip that step. The keys gather in one accelerator
 * group that is attached to the window. Handlers run after the builder is gone, so they capture
 * the window, the view, the package or the delegate rather than the builder, and those must
 * outlive the items.
 */
#include "shell/gtk/menu_bar.h"

#include "base/text.h"
#include "shell/gtk/gobject.h"

namespace orvana {
namespace {

struct Action {
  std::string label;
  std::string accelerator;
  std::function<void()> run;
};

// "CmdOrCtrl+Shift+L" becomes "<Primary><Shift>L".
std::string to_gtk_accelerator(std::string_view accelerator) {
  // The last part is the key and stays bare; whatever precedes it is a modifier. "F11" has nothing
  // before it and comes out unchanged.
  auto keys = split(accelerator, '+');
  const std::string_view last = keys.back();
  keys.pop_back();
  std::string text;
  for (const std::string_view key : keys) {
    text += fmt::format("<{}>", key == "CmdOrCtrl" ? "Primary" : key);
  }
  return text.append(last);
}

void show_about(GtkWindow* window, const PackageInfo& package) {
  // The arguments are pairs of property and value: the first null is the logo's value, for which
  // GTK shows the default window icon, and the second ends the list.
  gtk_show_about_dialog(window, "program-name", package.name.c_str(), "version",
                        package.version.c_str(), "comments", package.description.c_str(),
                        "copyright", package.authors.c_str(), "logo", nullptr, nullptr);
}

void toggle_fullscreen(GtkWindow* window) {
  const GdkWindowState state = gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window)));
  state& GDK_WINDOW_STATE_FULLSCREEN ? gtk_window_unfullscreen(window)
                                     : gtk_window_fullscreen(window);
}

class MenuBuilder {
 public:
  MenuBuilder(const PackageInfo& package, GtkWindow* window, WebKitWebView* view,
              WindowDelegate& delegate)
      : package_(package), window_(window), view_(view), delegate_(delegate) {
    // The window keeps its own reference to the group, so the keys go on working after the builder
    // has released its one.
    gtk_window_add_accel_group(window, accelerators_.get());
  }

  GtkWidget* build(const Menu& menu) {
    GtkWidget* items = gtk_menu_new();
    for (const auto& definition : menu.items) {
      GtkWidget* item = std::visit([&](const auto& kind) { return build(kind); }, definition);
      if (item) gtk_menu_shell_append(GTK_MENU_SHELL(items), item);
    }
    GtkWidget* title = gtk_menu_item_new_with_label(menu.title.c_str());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), items);
    return title;
  }

 private:
  GtkWidget* build(const CustomItem& item) {
    // The id is copied, so the handler does not depend on the menu definition; the delegate is
    // only referred to.
    return build(Action{item.label, item.accelerator,
                        [&delegate = delegate_, id = item.id] { delegate.menu_item_chosen(id); }});
  }

  GtkWidget* build(StandardItem item) {
    const auto edit = [view = view_](const char* command) {
      return [=] { webkit_web_view_execute_editing_command(view, command); };
    };
    const auto on_window = [window = window_](void (*act)(GtkWindow*)) {
      return [=] { act(window); };
    };
    switch (item) {
      using enum StandardItem;
      case kSeparator:
        return gtk_separator_menu_item_new();
      case kAbout:
        return build({"关于 " + package_.name, "",
                      [window = window_, &package = package_] { show_about(window, package); }});
      case kHide:
        return build({"隐藏 " + package_.name, "CmdOrCtrl+H", on_window(gtk_window_iconify)});
      case kHideOthers:
      case kShowAll:
        return nullptr;  // Other programs' windows are the window manager's business.
      case kQuit:
        // Closing raises delete-event, which the platform answers by ending its loop, so this item
        // and kCloseWindow both quit.
        return build({"退出", "CmdOrCtrl+Q", on_window(gtk_window_close)});
      case kUndo:
        return build({"撤销", "CmdOrCtrl+Z", edit(WEBKIT_EDITING_COMMAND_UNDO)});
      case kRedo:
        return build({"重做", "CmdOrCtrl+Shift+Z", edit(WEBKIT_EDITING_COMMAND_REDO)});
      case kCut:
        return build({"剪切", "CmdOrCtrl+X", edit(WEBKIT_EDITING_COMMAND_CUT)});
      case kCopy:
        return build({"复制", "CmdOrCtrl+C", edit(WEBKIT_EDITING_COMMAND_COPY)});
      case kPaste:
        return build({"粘贴", "CmdOrCtrl+V", edit(WEBKIT_EDITING_COMMAND_PASTE)});
      case kSelectAll:
        return build({"全选", "CmdOrCtrl+A", edit(WEBKIT_EDITING_COMMAND_SELECT_ALL)});
      case kMinimize:
        return build({"最小化", "CmdOrCtrl+M", on_window(gtk_window_iconify)});
      case kFullscreen:
        return build({"全屏", "F11", on_window(toggle_fullscreen)});
      case kCloseWindow:
        return build({"关闭窗口", "CmdOrCtrl+W", on_window(gtk_window_close)});
    }
    // Each case returns, so a new kind of item needs a case of its own: running past the switch is
    // undefined behaviour.
    std::unreachable();
  }

  GtkWidget* build(Action action) {
    GtkWidget* item = gtk_menu_item_new_with_label(action.label.c_str());
    connect(item, "activate", [run = std::move(action.run)](GtkMenuItem*) { run(); });
    guint key = 0;
    GdkModifierType modifiers{};
    // A text that is empty or does not parse leaves the key at 0, and the item then gets no
    // accelerator.
    gtk_accelerator_parse(to_gtk_accelerator(action.accelerator).c_str(), &key, &modifiers);
    if (key != 0) {
      // The key emits the same signal as a click, so both run one handler.
      gtk_widget_add_accelerator(item, "activate", accelerators_.get(), key, modifiers,
                                 GTK_ACCEL_VISIBLE);
    }
    return item;
  }

  const PackageInfo& package_;
  GtkWindow* const window_;
  WebKitWebView* const view_;
  WindowDelegate& delegate_;
  const Owned<GtkAccelGroup> accelerators_{gtk_accel_group_new()};
};

}  // namespace

GtkWidget* build_menu_bar(const WindowSetup& setup, GtkWindow* window, WebKitWebView* view,
                          WindowDelegate& delegate) {
  MenuBuilder builder(setup.context.package, window, view, delegate);
  GtkWidget* bar = gtk_menu_bar_new();
  for (const Menu& menu : setup.menu_bar) {
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), builder.build(menu));
  }
  return bar;
}

}  // namespace orvana
