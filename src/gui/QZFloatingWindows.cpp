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
  // It was minimised because the main window was and has not come back since: it comes back
  // with the main window.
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

FloatingWindow* Find(const wxObject* window) {
  for (FloatingWindow& each : LiveWindows()) {
    if (each.window.get() == window) return &each;
  }
  return nullptr;
}

void FloatAsTheModalWindowsAllow(wxTopLevelWindow* window) {
  // A window that floats over one window is taken by a window manager for a part of it and
  // minimised together with it (openbox minimises the whole chain of windows a window floats
  // over): floating over the whole program, the window is minimised alone. A window that floats
  // over the whole program also floats over its modal dialogs, which must stand over everything
  // of the program's while they show: then it floats over the main window alone.
  FloatOver(window, AModalWindowShows() ? window->GetParent() : nullptr);
}

void RaiseTheModalWindow() {
  if (GtkWindow* modal = TopModalWindow()) {
    if (GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(modal))) gdk_window_raise(shown);
  }
}

void FollowTheModalWindows() {
  // A hidden window takes the relation too: a window manager reads it as the window shows. The
  // keyboard stays where it is: a modal window has it, and the main window gets it back when
  // the last one goes.
  bool oneShows = false;
  for (const FloatingWindow& each : LiveWindows()) {
    FloatAsTheModalWindowsAllow(each.window.get());
    oneShows = oneShows || each.window->IsShown();
  }
  // The window manager took the modal window in before it heard that these windows float over
  // the main window alone, and may have stacked a shown one over it: it stacks them again.
  if (oneShows) RaiseTheModalWindow();
}

void OnIconized(wxIconizeEvent& event) {
  event.Skip();
  if (event.IsIconized()) return;
  if (FloatingWindow* floating = Find(event.GetEventObject())) {
    floating->minimisedWithParent = false;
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
    // Most window managers bring it back with the main window themselves. Until it is back, a
    // report of its minimise that comes late is still taken for the main window's.
    window->CallAfter([kept = each.window] {
      FloatingWindow* floating = kept ? Find(kept.get()) : nullptr;
      if (!floating || !floating->minimisedWithParent) return;
      floating->minimisedWithParent = false;
      if (kept->IsShown() && kept->IsIconized()) kept->Iconize(false);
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
  window->Bind(wxEVT_ICONIZE, &OnIconized);
  WatchTheMinimiseOf(window->GetParent());
  FloatAsTheModalWindowsAllow(window);
}

void FloatOverTheProgramAgain(wxTopLevelWindow* window) {
  if (!window || !window->IsShown() || !Find(window)) return;
  FloatAsTheModalWindowsAllow(window);
  window->Raise();
  // The window manager may stack the window over the modal window as it hears the relation.
  RaiseTheModalWindow();
}

bool MinimisedWithTheProgram(const wxTopLevelWindow* window) {
  const FloatingWindow* floating = Find(window);
  return floating && floating->minimisedWithParent;
}
