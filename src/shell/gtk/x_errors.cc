#include "shell/gtk/x_errors.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace orvana {
namespace {

// GDK's own, which is set once the display is open.
XErrorHandler gdk_handler = nullptr;

int handle_error(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow) return 0;
  return gdk_handler ? gdk_handler(display, error) : 0;
}

}  // namespace

void tolerate_destroyed_windows(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display)) return;
  gdk_handler = XSetErrorHandler(handle_error);
}

}  // namespace orvana
