#include "gui/QZDesktopWindow.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/window.h>

// Last: the display server's headers define short names (None, Status) the toolkit's use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

GdkWindow* ServerWindowOf(const wxWindow* window) {
  auto* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
  GdkWindow* own = widget ? gtk_widget_get_window(widget) : nullptr;
  return own && GDK_IS_X11_WINDOW(own) ? own : nullptr;
}

}  // namespace

bool ReadFrameExtents(const wxWindow* window, QZFrameExtents& extents) {
  GdkWindow* own = ServerWindowOf(window);
  if (!own) return false;
  GdkDisplay* gdkDisplay = gdk_window_get_display(own);
  Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(gdkDisplay);
  const int read = XGetWindowProperty(
      display, GDK_WINDOW_XID(own), XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4,
      False, XA_CARDINAL, &type, &format, &count, &after, &data);
  const bool trapped = gdk_x11_display_error_trap_pop(gdkDisplay) != 0;
  const bool told = !trapped && read == Success && type == XA_CARDINAL && format == 32 &&
                    count == 4 && data;
  if (told) {
    const long* sides = reinterpret_cast<const long*>(data);
    extents.left = static_cast<int>(sides[0]);
    extents.right = static_cast<int>(sides[1]);
    extents.top = static_cast<int>(sides[2]);
    extents.bottom = static_cast<int>(sides[3]);
  }
  if (data) XFree(data);
  return told;
}

void AskForFrameExtents(wxWindow* window) {
  GdkWindow* own = ServerWindowOf(window);
  if (!own) return;
  Display* display = GDK_WINDOW_XDISPLAY(own);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = GDK_WINDOW_XID(own);
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);
}

bool ReadDesktopPlace(const wxWindow* window, wxPoint& place) {
  GdkWindow* own = ServerWindowOf(window);
  if (!own) return false;
  GdkDisplay* gdkDisplay = gdk_window_get_display(own);
  Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
  // A window manager's frame can go while it is read (the manager quits).
  gdk_x11_display_error_trap_push(gdkDisplay);
  Window shown = GDK_WINDOW_XID(own);
  XWindowAttributes attributes;
  bool read = XGetWindowAttributes(display, shown, &attributes) &&
              attributes.map_state == IsViewable;
  // The window's own ancestor right below the root is what the desktop shows.
  while (read) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    read = XQueryTree(display, shown, &root, &parent, &children, &count) != 0;
    if (children) XFree(children);
    if (!read || parent == root || parent == 0) break;
    shown = parent;
  }
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  read = read && XGetGeometry(display, shown, &root, &x, &y, &width, &height, &border, &depth);
  if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0 || !read) return false;
  place = wxPoint(x, y);
  return true;
}

void FloatOver(wxWindow* window, wxWindow* owner) {
  auto* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
  if (!widget || !GTK_IS_WINDOW(widget)) return;
  GtkWindow* own = GTK_WINDOW(widget);
  auto* ownerWidget = owner ? static_cast<GtkWidget*>(owner->GetHandle()) : nullptr;
  // Taking the relation away first tells the window manager anew, also when the toolkit
  // believes the window floats over owner already: a window manager forgets the relation to a
  // window that was hidden meanwhile (as a skin load hides the main window).
  gtk_window_set_transient_for(own, nullptr);
  // One FloatOverNothing took out of the program's group comes back into it.
  if (GdkWindow* shown = gtk_widget_get_window(widget)) {
    if (!gdk_window_is_destroyed(shown) && gdk_window_get_group(shown) == shown) {
      gdk_window_set_group(shown, nullptr);
    }
  }
  if (ownerWidget && GTK_IS_WINDOW(ownerWidget)) {
    gtk_window_set_transient_for(own, GTK_WINDOW(ownerWidget));
    return;
  }
  // A window that stands over the root window stands over its whole group (every window the
  // program shows, which the toolkit puts in one group): it floats over them all, and a window
  // manager minimises it alone. The toolkit has no word for that: the display server is told.
  gtk_widget_realize(widget);
  GdkWindow* shown = gtk_widget_get_window(widget);
  // Another program may have destroyed the window on the screen (the window waits hidden to be
  // made again): the display server would answer with an error that ends the program.
  if (!shown || gdk_window_is_destroyed(shown) || !GDK_IS_X11_WINDOW(shown)) return;
  Display* display = GDK_WINDOW_XDISPLAY(shown);
  XSetTransientForHint(display, GDK_WINDOW_XID(shown), DefaultRootWindow(display));
  XFlush(display);
}

void FloatOverNothing(wxWindow* window) {
  auto* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
  if (!widget || !GTK_IS_WINDOW(widget)) return;
  gtk_window_set_transient_for(GTK_WINDOW(widget), nullptr);
  GdkWindow* shown = gtk_widget_get_window(widget);
  if (!shown || gdk_window_is_destroyed(shown) || !GDK_IS_X11_WINDOW(shown)) return;
  // The toolkit takes away only a relation it made itself, not one to the root window.
  Display* display = GDK_WINDOW_XDISPLAY(shown);
  XDeleteProperty(display, GDK_WINDOW_XID(shown), XA_WM_TRANSIENT_FOR);
  // A window manager takes a dialog or a tool window without the relation for one that floats
  // over its whole group (openbox does): the window leaves the program's group for one of its
  // own until it floats again.
  gdk_window_set_group(shown, shown);
  XFlush(display);
}
