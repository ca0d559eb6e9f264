#include "CloseRequest.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/window.h>
// Last: its names are macros.
#include <X11/Xlib.h>

namespace kova::test {

bool AskToCloseAsItsCloseBoxDoes(wxWindow* top) {
  GtkWidget* widget = top ? top->GetHandle() : nullptr;
  GdkWindow* own = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!own) return false;
  const Window window = gdk_x11_window_get_xid(own);
  // A connection of its own, as the window manager's is.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
  // Closing flushes the request to the server.
  XCloseDisplay(display);
  return sent;
}

}  // namespace kova::test
