#include "gui/QZDesktopWindow.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <thread>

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

namespace {

// The frame extents told on a window of the display server's; the caller traps its errors.
bool ReadFrameExtentsOf(Display* display, Window window, QZFrameExtents& extents) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int read = XGetWindowProperty(
      display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
      XA_CARDINAL, &type, &format, &count, &after, &data);
  const bool told = read == Success && type == XA_CARDINAL && format == 32 && count == 4 && data;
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

void SendFrameExtentsRequest(Display* display, Window window) {
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = window;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);
}

// The first value of a window's property of that type; 0 when it has none.
unsigned long FirstValue(Display* display, Window window, const char* name, Atom kind) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int read = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1,
                                      False, kind, &type, &format, &count, &after, &data);
  unsigned long value = 0;
  if (read == Success && type == kind && format == 32 && count == 1 && data) {
    value = static_cast<unsigned long>(*reinterpret_cast<const long*>(data));
  }
  if (data) XFree(data);
  return value;
}

// The running window manager's own window, when it says it answers a request for frame
// extents; 0 when none runs or it does not. A window manager that quit leaves its window's id
// on the root behind; the window itself is gone then.
Window WindowManagerThatTellsFrames(Display* display) {
  const Window root = DefaultRootWindow(display);
  const Window manager = FirstValue(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (!manager || FirstValue(display, manager, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) != manager)
    return 0;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int read =
      XGetWindowProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), 0, 4096,
                         False, XA_ATOM, &type, &format, &count, &after, &data);
  bool answers = false;
  if (read == Success && type == XA_ATOM && format == 32 && data) {
    const Atom asked = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !answers; ++i) answers = atoms[i] == asked;
  }
  if (data) XFree(data);
  return answers ? manager : 0;
}

// How long a window manager may take to answer on a loaded machine; one that runs answers at
// once.
constexpr auto kFrameAnswerPatience = std::chrono::seconds(2);

}  // namespace

bool ReadFrameExtents(const wxWindow* window, QZFrameExtents& extents) {
  GdkWindow* own = ServerWindowOf(window);
  if (!own) return false;
  GdkDisplay* gdkDisplay = gdk_window_get_display(own);
  gdk_x11_display_error_trap_push(gdkDisplay);
  const bool read = ReadFrameExtentsOf(GDK_DISPLAY_XDISPLAY(gdkDisplay), GDK_WINDOW_XID(own),
                                       extents);
  return gdk_x11_display_error_trap_pop(gdkDisplay) == 0 && read;
}

namespace {

// The window manager last asked for the frame of a titled window, and its answer (none when it
// gave none in time).
Window asked = 0;
bool answered = false;
QZFrameExtents answer;

}  // namespace

void ForgetFrameOfATitledWindow() { asked = 0; }

bool FrameExtentsOfATitledWindow(QZFrameExtents& extents) {
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  if (!gdkDisplay || !GDK_IS_X11_DISPLAY(gdkDisplay)) return false;
  Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
  gdk_x11_display_error_trap_push(gdkDisplay);
  const Window manager = WindowManagerThatTellsFrames(display);
  if (manager && manager != asked) {
    asked = manager;
    answered = false;
    const Window probe =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 64, 0, 0, 0);
    SendFrameExtentsRequest(display, probe);
    const auto until = std::chrono::steady_clock::now() + kFrameAnswerPatience;
    while (!answered && std::chrono::steady_clock::now() < until) {
      XSync(display, False);
      answered = ReadFrameExtentsOf(display, probe, answer);
      if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    XDestroyWindow(display, probe);
    XFlush(display);
  }
  // A window manager that went while it was asked is asked again next time.
  if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0) asked = 0;
  if (!manager || asked != manager || !answered) return false;
  extents = answer;
  return true;
}

bool ReadFrameAsShown(const wxWindow* window, QZFrameExtents& extents) {
  GdkWindow* own = ServerWindowOf(window);
  if (!own) return false;
  GdkDisplay* gdkDisplay = gdk_window_get_display(own);
  Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
  // The frame can go while it is read (the manager quits).
  gdk_x11_display_error_trap_push(gdkDisplay);
  const Window client = GDK_WINDOW_XID(own);
  XWindowAttributes attributes;
  bool read = XGetWindowAttributes(display, client, &attributes) &&
              attributes.map_state == IsViewable;
  // The client's ancestor right below the root is the frame.
  Window frame = client;
  while (read) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    read = XQueryTree(display, frame, &root, &parent, &children, &count) != 0;
    if (children) XFree(children);
    if (!read || parent == root || parent == 0) break;
    frame = parent;
  }
  int x = 0, y = 0;
  Window child = 0, root = 0;
  unsigned frameWidth = 0, frameHeight = 0, border = 0, depth = 0;
  int frameX = 0, frameY = 0;
  read = read && XTranslateCoordinates(display, client, frame, 0, 0, &x, &y, &child) &&
         XGetGeometry(display, frame, &root, &frameX, &frameY, &frameWidth, &frameHeight, &border,
                      &depth);
  if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0 || !read) return false;
  if (frame == client) {
    extents = QZFrameExtents();
    return true;
  }
  // The frame's own border (twm draws one) lies around its inside, where the client's place is
  // counted from.
  const int around = static_cast<int>(border);
  extents.left = x + around;
  extents.top = y + around;
  extents.right = std::max(0, static_cast<int>(frameWidth) + around - x - attributes.width);
  extents.bottom = std::max(0, static_cast<int>(frameHeight) + around - y - attributes.height);
  return true;
}

void AskForFrameExtents(wxWindow* window) {
  GdkWindow* own = ServerWindowOf(window);
  if (!own) return;
  SendFrameExtentsRequest(GDK_WINDOW_XDISPLAY(own), GDK_WINDOW_XID(own));
}

void AskForDesktopPlace(wxWindow* window, const wxPoint& place) {
  auto* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
  if (widget && GTK_IS_WINDOW(widget)) gtk_window_move(GTK_WINDOW(widget), place.x, place.y);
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
  // A frame that does not hold the window is one the window manager draws on its way to or from
  // a minimise (openbox's title bar flying to or from the task bar): no place the window stands.
  if (static_cast<int>(width) < attributes.width || static_cast<int>(height) < attributes.height) {
    return false;
  }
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
