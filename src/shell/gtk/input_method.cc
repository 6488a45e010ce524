#include "shell/gtk/input_method.h"

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "os/environment.h"
#include "shell/gtk/gobject.h"

namespace orvana {
namespace {

constexpr std::string_view kXInputMethod = "xim";
constexpr char kBuiltInInputMethod[] = "gtk-im-context-simple";

// The method that a new text field would use.
std::string chosen_method() {
  const Owned<GtkIMContext> probe(gtk_im_multicontext_new());
  // A context picks its method when it is first used.
  gtk_im_context_reset(probe.get());
  const char* id = gtk_im_multicontext_get_context_id(GTK_IM_MULTICONTEXT(probe.get()));
  return id ? id : "";
}

// The server that XMODIFIERS names, as "fcitx" in "@im=fcitx". Empty when it names none, and Xlib
// takes whichever server runs.
std::string_view named_server() {
  const char* modifiers = std::getenv("XMODIFIERS");
  if (!modifiers) return {};
  constexpr std::string_view kKey = "@im=";
  std::string_view text(modifiers);
  const size_t key = text.find(kKey);
  if (key == std::string_view::npos) return {};
  text.remove_prefix(key + kKey.size());
  return text.substr(0, text.find('@'));
}

// Whether the server that Xlib would connect to holds its selection on the display. Each server
// lists its selection in the root window's XIM_SERVERS; "none" names Xlib's own method, which has
// no server.
bool server_runs(Display* display) {
  const std::string_view name = named_server();
  if (name == "none") return false;
  const Atom servers = XInternAtom(display, "XIM_SERVERS", True);
  if (servers == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), servers, 0, 1024, False, XA_ATOM,
                         &type, &format, &count, &remaining, &data) != Success) {
    return false;
  }
  const Handle<unsigned char, XFree> owned(data);
  if (!data || type != XA_ATOM || format != 32) return false;
  const std::string wanted = "@server=" + std::string(name);
  for (const Atom selection : std::span(reinterpret_cast<const Atom*>(data), count)) {
    if (XGetSelectionOwner(display, selection) == None) continue;
    if (name.empty()) return true;
    const Handle<char, XFree> selection_name(XGetAtomName(display, selection));
    if (selection_name && wanted == selection_name.get()) return true;
  }
  return false;
}

}  // namespace

void choose_input_method(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display) || chosen_method() != kXInputMethod) return;
  if (server_runs(gdk_x11_display_get_xdisplay(display))) return;
  // A method that the user names in GTK_IM_MODULE outweighs the setting. GTK reads the name again
  // when the first field gets its window; what this program starts gets the user's.
  if (std::getenv("GTK_IM_MODULE")) set_own_variable("GTK_IM_MODULE", kBuiltInInputMethod);
  g_object_set(gtk_settings_get_for_screen(gdk_display_get_default_screen(display)),
               "gtk-im-module", kBuiltInInputMethod, nullptr);
}

}  // namespace orvana
