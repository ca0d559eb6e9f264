#include "gui/QZFloatingWindows.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>
#include <vector>

#include "gui/QZDesktopWindow.h"
#include "gui/QZModalWindows.h"

namespace {

struct FloatingWindow {
  wxWeakRef<wxTopLevelWindow> window;
  // It was minimised because the main window was: it comes back with it.
  bool minimisedWithParent = false;
};

// The windows that float, and the main windows whose minimise is watched for them.
struct Floating {
  std::vector<FloatingWindow> windows;
  std::vector<wxWeakRef<wxWindow>> watchedParents;
};

Floating& TheFloating() {
  static Floating floating;
  return floating;
}

// The windows gone since are let go.
std::vector<FloatingWindow>& LiveWindows() {
  std::vector<FloatingWindow>& windows = TheFloating().windows;
  windows.erase(std::remove_if(windows.begin(), windows.end(),
                               [](const FloatingWindow& each) { return !each.window; }),
                windows.end());
  return windows;
}

void FloatAsTheModalWindowsAllow(wxTopLevelWindow* window) {
  // A window that floats over one window is taken by a window manager for a part of it and
  // minimised together with it (openbox minimises the whole chain of windows a window floats
  // over): floating over the whole program, the window is minimised alone. A window that floats
  // over the whole program also floats over its modal dialogs, which must stand over everything
  // of the program's while they show: then it floats over the main window alone.
  FloatOver(window, AModalWindowShows() ? window->GetParent() : nullptr);
}

void FollowTheModalWindows() {
  // A hidden window takes the relation too: a window manager reads it as the window shows.
  for (const FloatingWindow& each : LiveWindows()) FloatAsTheModalWindowsAllow(each.window.get());
  // The window manager took the modal window in before it heard that these windows float over
  // the main window alone, and may have stacked them over it: it stacks them again.
  if (GtkWindow* modal = TopModalWindow()) {
    if (GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(modal))) gdk_window_raise(shown);
  }
}

void OnParentIconized(wxIconizeEvent& event) {
  event.Skip();
  const wxObject* parent = event.GetEventObject();
  for (FloatingWindow& each : LiveWindows()) {
    wxTopLevelWindow* window = each.window.get();
    if (window->GetParent() != parent) continue;
    if (event.IsIconized()) {
      // Floating over the whole program, the window stays on the desktop when the main window
      // is minimised; it goes with it, as a part of the program.
      if (window->IsShown() && !window->IsIconized()) {
        each.minimisedWithParent = true;
        window->Iconize(true);
      }
      continue;
    }
    if (!each.minimisedWithParent) continue;
    each.minimisedWithParent = false;
    // Most window managers bring it back with the main window themselves.
    window->CallAfter([kept = each.window] {
      if (kept && kept->IsShown() && kept->IsIconized()) kept->Iconize(false);
    });
  }
}

void WatchTheMinimiseOf(wxWindow* parent) {
  std::vector<wxWeakRef<wxWindow>>& watched = TheFloating().watchedParents;
  watched.erase(std::remove_if(watched.begin(), watched.end(),
                               [](const wxWeakRef<wxWindow>& each) { return !each; }),
                watched.end());
  if (std::find(watched.begin(), watched.end(), parent) != watched.end()) return;
  watched.emplace_back(parent);
  parent->Bind(wxEVT_ICONIZE, &OnParentIconized);
}

}  // namespace

void FloatOverTheProgram(wxTopLevelWindow* window) {
  if (!window || !window->GetParent()) return;
  static const bool watching = [] {
    WatchModalWindows(FollowTheModalWindows);
    return true;
  }();
  (void)watching;
  LiveWindows().push_back(FloatingWindow{window});
  WatchTheMinimiseOf(window->GetParent());
  FloatAsTheModalWindowsAllow(window);
}
