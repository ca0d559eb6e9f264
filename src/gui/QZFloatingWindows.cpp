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
  // The user had minimised it alone when the main window was minimised: until the main window
  // is back it floats over nothing, since a window manager brings back every window that floats
  // over a window it brings back (openbox does), and the user left this one minimised.
  bool keptMinimised = false;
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
    if (each.keptMinimised) continue;
    FloatAsTheModalWindowsAllow(each.window.get());
    oneShows = oneShows || each.window->IsShown();
  }
  // The window manager took the modal window in before it heard that these windows float over
  // the main window alone, and may have stacked a shown one over it: it stacks them again.
  if (oneShows) RaiseTheModalWindow();
}

// The window the user clicked (the window manager gave it the keyboard, and raised it): a modal
// window that shows comes back over it with the keyboard, since the program waits on that one.
gboolean OnKeyboardCame(GtkWidget* widget, GdkEvent*, gpointer) {
  GtkWindow* modal = TopModalWindow();
  if (modal && !StandsOverTheModalWindows(GTK_WINDOW(widget))) gtk_window_present(modal);
  return FALSE;
}

void OnIconized(wxIconizeEvent& event) {
  event.Skip();
  if (event.IsIconized()) return;
  FloatingWindow* floating = Find(event.GetEventObject());
  if (!floating) return;
  floating->minimisedWithParent = false;
  // The user brought it back before the main window.
  if (floating->keptMinimised) {
    floating->keptMinimised = false;
    FloatAsTheModalWindowsAllow(floating->window.get());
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
      } else if (window->IsShown() && !each.minimisedWithParent) {
        each.keptMinimised = true;
        FloatOverNothing(window);
      }
      continue;
    }
    if (each.keptMinimised) {
      // The window manager has brought the main window back by now, and what floated over it.
      each.keptMinimised = false;
      FloatAsTheModalWindowsAllow(window);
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
  g_signal_connect(window->GetHandle(), "focus-in-event", G_CALLBACK(OnKeyboardCame), nullptr);
  WatchTheMinimiseOf(window->GetParent());
  FloatAsTheModalWindowsAllow(window);
}

void FloatOverTheProgramAgain() {
  bool oneShows = false;
  for (const FloatingWindow& each : LiveWindows()) {
    wxTopLevelWindow* window = each.window.get();
    if (!window->IsShown() || window->IsIconized() || each.keptMinimised) continue;
    FloatAsTheModalWindowsAllow(window);
    // On top, without the keyboard: the main window or a modal window keeps it.
    if (GdkWindow* shown = gtk_widget_get_window(window->GetHandle())) gdk_window_raise(shown);
    oneShows = true;
  }
  // The window manager may stack a window over the modal window as it hears the relation.
  if (oneShows) RaiseTheModalWindow();
}

bool MinimisedWithTheProgram(const wxTopLevelWindow* window) {
  const FloatingWindow* floating = Find(window);
  return floating && floating->minimisedWithParent;
}
