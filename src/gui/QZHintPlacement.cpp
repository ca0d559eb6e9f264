/*
 * One emission hook on GTK's "map" signal runs for widgets of all kinds as they are shown, and
 * passes on only windows typed as tooltips. Such a hint is first checked against the modal windows
 * and hidden if it belongs under them; otherwise it is moved onto the screen and followed through
 * its later size changes. A second path starts from the modal window watcher, which sweeps the
 * hints already showing.
 */
#include "gui/QZHintPlacement.h"

#include <gtk/gtk.h>
#include <wx/app.h>

#include "gui/QZModalWindows.h"

namespace {

bool IsHintWindow(GtkWidget* widget) {
  return GTK_IS_WINDOW(widget) &&
         gtk_window_get_type_hint(GTK_WINDOW(widget)) == GDK_WINDOW_TYPE_HINT_TOOLTIP;
}

// Moves a shown hint window that reaches past its screen's edges back onto the screen.
void PullOntoScreen(GtkWidget* hint) {
  GdkWindow* window = gtk_widget_get_window(hint);
  // A size can be allocated before the window is mapped; nothing moves then, and the map hook
  // places the hint once it shows.
  if (!window || !gtk_widget_get_mapped(hint)) return;
  GdkDisplay* display = gdk_window_get_display(window);
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, window);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int x = 0, y = 0;
  gdk_window_get_root_origin(window, &x, &y);
  const int width = gdk_window_get_width(window);
  const int height = gdk_window_get_height(window);
  int placedX = x, placedY = y;
  // The far edge is corrected before the near one, so a hint larger than the work area keeps its
  // start visible. With a work area from 0 to 1920, a hint 200 wide at x 1800 goes to 1720; one
  // 2000 wide would go to -80 and is then set to 0.
  if (placedX + width > area.x + area.width) placedX = area.x + area.width - width;
  if (placedX < area.x) placedX = area.x;
  if (placedY + height > area.y + area.height) placedY = area.y + area.height - height;
  if (placedY < area.y) placedY = area.y;
  if (placedX != x || placedY != y) gdk_window_move(window, placedX, placedY);
}

// Hides a shown hint window that belongs under the modal window on top. The toolkit shows the
// hint again when the pointer asks for it anew, once it may.
bool HideUnderAModalWindow(GtkWidget* hint) {
  if (!gtk_widget_get_mapped(hint) || StandsOverTheModalWindows(GTK_WINDOW(hint))) return false;
  gtk_widget_hide(hint);
  return true;
}

void OnHintSized(GtkWidget* hint, GdkRectangle*, gpointer) {
  PullOntoScreen(hint);
}

// Returns TRUE on every path because GLib removes an emission hook that returns FALSE, which would
// end the watch for all later hints.
gboolean OnWidgetMapped(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GtkWidget* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
  if (!IsHintWindow(widget)) return TRUE;
  if (HideUnderAModalWindow(widget)) return TRUE;
  GObject* object = G_OBJECT(widget);
  // A hint window can be mapped many times; the mark on the object keeps the size handler
  // connected once instead of once more per showing.
  if (!g_object_get_data(object, "kova-hint-kept-on-screen")) {
    g_object_set_data(object, "kova-hint-kept-on-screen", GINT_TO_POINTER(1));
    g_signal_connect(object, "size-allocate", G_CALLBACK(OnHintSized), nullptr);
  }
  PullOntoScreen(widget);
  return TRUE;
}

void HideHintsUnderTheModalWindows() {
  if (!AModalWindowShows()) return;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    if (IsHintWindow(widget)) HideUnderAModalWindow(widget);
  }
  // Frees only the list's own cells; the windows in it still belong to the toolkit.
  g_list_free(windows);
}

}  // namespace

void WatchHintWindows() {
  static bool installed = false;
  // The flag is set only once the application object exists, so a call made too early leaves a
  // later one free to install the hook.
  if (installed || !wxTheApp) return;
  installed = true;
  const guint mapped = g_signal_lookup("map", GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(mapped, 0, OnWidgetMapped, nullptr, nullptr);
  WatchModalWindows(HideHintsUnderTheModalWindows);
}
