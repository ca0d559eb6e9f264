#include "gui/QZMenuBarHeight.h"

#include <gtk/gtk.h>
#include <wx/menu.h>

#include <algorithm>

int MenuBarHeightInItsWindow(const wxMenuBar* bar) {
  if (!bar) return 0;
  auto* widget = static_cast<GtkWidget*>(bar->GetHandle());
  if (!widget) return bar->GetSize().y;
  // Its natural height: the height the window's box allots it as the window shows. A bar that
  // full screen hid keeps the height it was given.
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height(widget, &minimum, &natural);
  return std::max(bar->GetSize().y, natural);
}
