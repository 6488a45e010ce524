#pragma once

#include <gtk/gtk.h>

namespace orvana {

// Lets the program outlive its window when another program destroys it. Requests about the window
// that were already on their way, a pointer query among them, are then answered with BadWindow,
// which GDK takes for a fault of this program and ends it for, with status 1, before the window's
// own end can quit it cleanly. Every other error still goes to GDK. Called once, after GTK has been
// initialised and before a window is made or a thread started.
void tolerate_destroyed_windows(GdkDisplay* display);

}  // namespace orvana
