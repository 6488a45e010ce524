// The baseline for start-up: the least that shows one line of Chinese in a WebKitGTK window.

#include <webkit2/webkit2.h>

int main() {
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1120, 700);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* view = webkit_web_view_new();
  // As in Orvana. Starting OpenGL would make the baseline an easy one to beat.
  webkit_settings_set_hardware_acceleration_policy(
      webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(
      WEBKIT_WEB_VIEW(view),
      "<meta charset=utf-8><body style='display:grid;place-content:center;height:100vh;margin:0'>"
      "正在初始化工作台",
      nullptr);
  gtk_widget_show_all(window);
  gtk_main();
}
