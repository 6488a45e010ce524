#pragma once

#include <gtk/gtk.h>

namespace orvana {

// Keeps the web view drawing while its text fields take keys. The X input method draws nothing in
// it once a field has focus, so where GTK would choose that method, by the locale or because the
// user names it, and no server of it runs on the display, the fields take keys through GTK's
// built-in method instead; any other method, and one whose server runs, stays. Called after GTK has
// been initialised and before a window is made or a thread started.
void choose_input_method(GdkDisplay* display);

}  // namespace orvana
