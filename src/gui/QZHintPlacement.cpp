#include "gui/QZHintPlacement.h"

#include <gtk/gtk.h>
#include <wx/app.h>

namespace {

// Moves a shown hint window that reaches past its screen's edges back onto the screen.
void PullOntoScreen(GtkWidget* hint) {
  GdkWindow* window = gtk_widget_get_window(hint);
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
  if (placedX + width > area.x + area.width) placedX = area.x + area.width - width;
  if (placedX < area.x) placedX = area.x;
  if (placedY + height > area.y + area.height) placedY = area.y + area.height - height;
  if (placedY < area.y) placedY = area.y;
  if (placedX != x || placedY != y) gdk_window_move(window, placedX, placedY);
}

void OnHintSized(GtkWidget* hint, GdkRectangle*, gpointer) {
  PullOntoScreen(hint);
}

gboolean OnWidgetMapped(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (!GTK_IS_WINDOW(object)) return TRUE;
  GtkWindow* window = GTK_WINDOW(object);
  if (gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_TOOLTIP) return TRUE;
  if (!g_object_get_data(object, "kova-hint-kept-on-screen")) {
    g_object_set_data(object, "kova-hint-kept-on-screen", GINT_TO_POINTER(1));
    g_signal_connect(object, "size-allocate", G_CALLBACK(OnHintSized), nullptr);
  }
  PullOntoScreen(GTK_WIDGET(window));
  return TRUE;
}

}  // namespace

void KeepHintsOnScreen() {
  static bool installed = false;
  if (installed || !wxTheApp) return;
  installed = true;
  const guint mapped = g_signal_lookup("map", GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(mapped, 0, OnWidgetMapped, nullptr, nullptr);
}
