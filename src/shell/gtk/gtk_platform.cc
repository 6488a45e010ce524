#include "shell/gtk/gtk_platform.h"

#include <clocale>

#include "manifest/embedded_page.h"
#include "shell/gtk/fonts.h"
#include "shell/gtk/input_method.h"
#include "shell/gtk/menu_bar.h"
#include "shell/gtk/web_view.h"
#include "shell/gtk/x_errors.h"

namespace orvana {
namespace {

Result<> connect_to_display(const AppContext& context) {
  // Also names the web view's data and cache directories, and the window's class.
  g_set_prgname(context.product.identifier.c_str());
  g_set_application_name(context.package.name.c_str());
  use_own_fonts(context.product.identifier);
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open a display");
  // GTK has adopted the user's locale, but numbers in files keep their decimal point.
  std::setlocale(LC_NUMERIC, "C");
  choose_input_method(gdk_display_get_default());
  tolerate_destroyed_windows(gdk_display_get_default());

  const Owned<GdkPixbuf> icon(gdk_pixbuf_new_from_data(kIconPixels.data(), GDK_COLORSPACE_RGB, true,
                                                       8, kIconSize, kIconSize, 4 * kIconSize,
                                                       nullptr, nullptr));
  gtk_window_set_default_icon(icon.get());
  return {};
}

// The page sees a key before the menu does. The web view takes every key at first, and sends those
// that the page did not handle through here again.
gboolean route_key(GtkWindow* window, GdkEventKey* key) {
  if (!gtk_window_propagate_key_event(window, key)) gtk_window_activate_key(window, key);
  return true;
}

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(Automation automation) : automation_(automation) {}

  ~GtkPlatform() override {
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  }

  Result<> connect_to_window_system(const AppContext& context) override {
    return connect_to_display(context);
  }
  TitleBar title_bar() const override { return TitleBar::kNative; }

  Result<> open_main_window(const WindowSetup& setup, WindowDelegate& delegate) override {
    const WindowDefinition& definition = setup.context.main_window;
    view_.emplace(setup, delegate, automation_);
    // The web process starts while the window is being put together.
    TRY(view_->navigate(definition.url));

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, definition.title.c_str());
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    GtkWidget* page = GTK_WIDGET(view_->get());
    GtkWidget* menu_bar = build_menu_bar(setup, window_, view_->get(), delegate);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), menu_bar, false, false, 0);
    gtk_box_pack_start(GTK_BOX(column), page, true, true, 0);
    gtk_container_add(GTK_CONTAINER(window_), column);
    gtk_widget_show_all(column);

    // The sizes are the page's; the menu bar comes on top of them.
    int menu_height = 0;
    gtk_widget_get_preferred_height(menu_bar, nullptr, &menu_height);
    gtk_widget_set_size_request(page, definition.min_width, definition.min_height);
    gtk_window_set_default_size(window_, definition.width, definition.height + menu_height);

    connect(window_, "key-press-event",
            [](GtkWindow* window, GdkEventKey* key) { return route_key(window, key); });
    connect(window_, "delete-event", [this](GtkWindow*, GdkEvent*) -> gboolean {
      quit();
      return true;
    });
    // Also when another program has destroyed it.
    connect(window_, "destroy", [this](GtkWindow*) {
      window_ = nullptr;
      quit();
    });
    gtk_widget_grab_focus(page);
    gtk_window_present(window_);
    return {};
  }

  Window* main_window() override { return view_ ? &*view_ : nullptr; }

  void deliver_event(const PageEvent& event) override {
    if (view_) view_->deliver_event(event);
  }

  void run() override {
    g_main_loop_run(loop_.get());
    if (!window_) return;
    // Background tasks may take a moment to end; the window need not wait for them.
    gtk_widget_hide(GTK_WIDGET(window_));
    gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window_)));
  }

  void quit() override { g_main_loop_quit(loop_.get()); }

  void post(std::function<void()> task) override {
    const Owned<GSource, g_source_unref> idle(g_idle_source_new());
    g_source_set_priority(idle.get(), G_PRIORITY_DEFAULT);
    run_from(idle.get(), std::move(task));
  }

 private:
  const Automation automation_;
  const Owned<GMainLoop, g_main_loop_unref> loop_{g_main_loop_new(nullptr, false)};
  std::optional<WebView> view_;
  GtkWindow* window_ = nullptr;
};

}  // namespace

std::unique_ptr<Platform> make_gtk_platform(Automation automation) {
  return std::make_unique<GtkPlatform>(automation);
}

}  // namespace orvana
