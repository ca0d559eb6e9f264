#include "gui/QZModalWindows.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/window.h>

#include <algorithm>
#include <vector>

namespace {

struct Watch {
  bool installed = false;
  // The modal windows shown, in the order they came, each held (a reference of its own) until
  // it has gone: a window is unmapped before the toolkit destroys it.
  std::vector<GtkWindow*> shown;
  std::vector<ModalWindowsListener> listeners;
};

Watch& TheWatch() {
  static Watch watch;
  return watch;
}

void Tell() {
  // A listener may show or hide windows, which comes back here.
  const std::vector<ModalWindowsListener> listeners = TheWatch().listeners;
  for (const ModalWindowsListener& listener : listeners) listener();
}

// Takes in or lets go of window after the toolkit mapped or unmapped it (a dialog's loop may
// make it modal no more before it hides it); tells the listeners when that changed anything.
void TakeNoticeOf(GtkWindow* window) {
  std::vector<GtkWindow*>& shown = TheWatch().shown;
  const auto found = std::find(shown.begin(), shown.end(), window);
  const bool modalShown = gtk_window_get_modal(window) && gtk_widget_get_mapped(GTK_WIDGET(window));
  if (modalShown == (found != shown.end())) return;
  if (modalShown) {
    shown.push_back(GTK_WINDOW(g_object_ref(window)));
  } else {
    shown.erase(found);
    g_object_unref(window);
  }
  Tell();
}

// Whether window is a modal window that shows and that the window manager has minimised.
bool MinimisedModal(GtkWindow* window) {
  if (!gtk_window_get_modal(window) || !gtk_widget_get_visible(GTK_WIDGET(window))) return false;
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
  return shown && (gdk_window_get_state(shown) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

// A widget was mapped or unmapped.
gboolean OnWindowChanged(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (GTK_IS_WINDOW(object)) TakeNoticeOf(GTK_WINDOW(object));
  return TRUE;
}

// Not inside the window's report of its new state: the window manager is still at its
// minimise, and would take the window away again.
gboolean ShowAgain(gpointer data) {
  GtkWindow* window = GTK_WINDOW(data);
  if (MinimisedModal(window)) gtk_window_deiconify(window);
  return G_SOURCE_REMOVE;
}

// Every window's report of a new state (minimised, maximised, focused, ...).
gboolean OnWindowState(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  GObject* object = count > 0 ? static_cast<GObject*>(g_value_get_object(&values[0])) : nullptr;
  if (GTK_IS_WINDOW(object) && MinimisedModal(GTK_WINDOW(object))) {
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, ShowAgain, g_object_ref(object), g_object_unref);
  }
  return TRUE;
}

// The window manager shows the window made again: the modal windows that stand on it tell it
// so again, now that it manages the window, and the last one comes up with the keyboard.
gboolean StandOverOnceShown(GtkWidget* widget, GdkEvent*, gpointer) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&StandOverOnceShown),
                                       nullptr);
  GdkWindow* shown = gtk_widget_get_window(widget);
  if (!shown) return FALSE;
  for (GtkWindow* modal : TheWatch().shown) {
    GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(modal));
    GtkWindow* under = gtk_window_get_transient_for(modal);
    if (own && under && GTK_WIDGET(under) == widget) gdk_window_set_transient_for(own, shown);
  }
  if (GtkWindow* top = TopModalWindow()) gtk_window_present(top);
  return FALSE;
}

}  // namespace

void StandTheModalWindowsOver(wxWindow* window) {
  if (!window || !window->GetHandle() || !AModalWindowShows()) return;
  GtkWidget* widget = window->GetHandle();
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&StandOverOnceShown),
                                       nullptr);
  g_signal_connect(widget, "map-event", G_CALLBACK(StandOverOnceShown), nullptr);
}

void KeepModalWindowsInSight() {
  static bool installed = false;
  if (installed || !wxTheApp) return;
  installed = true;
  g_signal_add_emission_hook(g_signal_lookup("window-state-event", GTK_TYPE_WIDGET), 0,
                             OnWindowState, nullptr, nullptr);
}

void WatchModalWindows(ModalWindowsListener listener) {
  Watch& watch = TheWatch();
  if (listener) watch.listeners.push_back(std::move(listener));
  if (watch.installed || !wxTheApp) return;
  watch.installed = true;
  // Hooks on every widget's map and unmap run after the toolkit's own handling: a window is
  // mapped (the request on its way to the display server) when they run.
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0,
                             OnWindowChanged, nullptr, nullptr);
  g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0,
                             OnWindowChanged, nullptr, nullptr);
}

bool AModalWindowShows() {
  return !TheWatch().shown.empty();
}

_GtkWindow* TopModalWindow() {
  const std::vector<GtkWindow*>& shown = TheWatch().shown;
  return shown.empty() ? nullptr : shown.back();
}

bool StandsOverTheModalWindows(_GtkWindow* window) {
  GtkWindow* top = TopModalWindow();
  if (!top) return true;
  // A window stands on another through the toolkit's transient relation (a dialog's popup,
  // a hint on one of its controls), however many steps up.
  for (int steps = 0; window && steps < 64; ++steps) {
    if (window == top) return true;
    window = gtk_window_get_transient_for(window);
  }
  return false;
}
