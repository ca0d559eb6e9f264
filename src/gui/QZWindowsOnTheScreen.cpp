#include "gui/QZWindowsOnTheScreen.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/window.h>

#include <vector>

#include "gui/QZVideoPreviewFrame.h"
#include "platform/DialogPlace.h"

void KeepTheProgramsWindowsInsideTheWorkArea(const wxWindow* mainWindow,
                                             QZVideoPreviewFrame* videoWindow) {
  const void* main = mainWindow ? mainWindow->GetHandle() : nullptr;
  const void* video = videoWindow ? videoWindow->GetHandle() : nullptr;
  // The toolkit's own list holds its message boxes too, which the program's toolkit layer does
  // not list. Each is held while the others move: a move may run handlers that close one.
  std::vector<GtkWindow*> shown;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    // Menus, lists and hints are no windows the window manager frames or the DJ moves.
    if (window == main || gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
        !gtk_widget_get_mapped(GTK_WIDGET(window))) {
      continue;
    }
    g_object_ref(window);
    shown.push_back(window);
  }
  g_list_free(windows);
  for (GtkWindow* window : shown) {
    GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window));
    const bool inAWindow =
        own && GDK_IS_X11_WINDOW(own) && gtk_widget_get_mapped(GTK_WIDGET(window)) &&
        !(gdk_window_get_state(own) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_FULLSCREEN |
                                       GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_WITHDRAWN));
    if (inAWindow && video && window == video) {
      // It keeps the DJ's place apart from its own, and the size it fits the work area with.
      videoWindow->KeepInsideTheWorkArea();
    } else if (inAWindow) {
      // Where the display server shows the frame now (the toolkit's own account may lag behind
      // a window manager's move with the screen).
      GdkRectangle frame{};
      gdk_window_get_frame_extents(own, &frame);
      const wxRect place(frame.x, frame.y, frame.width, frame.height);
      const wxPoint kept =
          kova::platform::PlaceKeptInside(place, kova::platform::WorkAreaAround(place));
      // The frame's corner, as the window manager takes a move of a window of the usual
      // gravity.
      if (kept != place.GetPosition()) gtk_window_move(window, kept.x, kept.y);
    }
    g_object_unref(window);
  }
}
