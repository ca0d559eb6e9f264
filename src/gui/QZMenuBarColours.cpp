#include "gui/QZMenuBarColours.h"

#include <gtk/gtk.h>
#include <wx/colour.h>
#include <wx/menu.h>

#include <string>

namespace {

// The class that ties the bar to its style sheet.
constexpr const char* kSkinMenuBarClass = "kova-skin-menu-bar";

// GTK 3 draws a menu bar and its entries from the theme: the colours a wx window is given
// reach the bar's own background but not its entries, whose names keep the theme's text
// colour (dark on a dark skin). One style sheet for the screen, above the theme's and the
// toolkit's own, gives the bar and everything in it the skin's colours; loading it again
// restyles the bar for the next skin.
GtkCssProvider* SkinMenuBarStyles() {
  static GtkCssProvider* provider = nullptr;
  if (!provider) {
    provider = gtk_css_provider_new();
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  return provider;
}

std::string CssColour(const wxColour& colour) {
  return colour.GetAsString(wxC2S_CSS_SYNTAX).ToStdString();
}

// The widget that draws the bar: the wx window itself, or the menu bar inside it.
GtkWidget* MenuBarWidget(wxMenuBar* bar) {
  GtkWidget* widget = static_cast<GtkWidget*>(bar->GetHandle());
  if (!widget || GTK_IS_MENU_BAR(widget) || !GTK_IS_CONTAINER(widget)) return widget;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = widget;
  for (GList* child = children; child; child = child->next) {
    if (GTK_IS_MENU_BAR(child->data)) found = GTK_WIDGET(child->data);
  }
  g_list_free(children);
  return found;
}

}  // namespace

void ColourMenuBar(wxMenuBar* bar, const wxColour& background, const wxColour& text) {
  if (!bar || !background.IsOk() || !text.IsOk()) return;
  bar->SetBackgroundColour(background);
  bar->SetForegroundColour(text);
  GtkWidget* widget = MenuBarWidget(bar);
  if (!widget || !gdk_screen_get_default()) return;
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), kSkinMenuBarClass);
  // A lit entry is a shade lighter than the bar, so the open menu's name still reads.
  const wxColour lit = background.ChangeLightness(130);
  const std::string selector = std::string("menubar.") + kSkinMenuBarClass;
  const std::string back = CssColour(background), name = CssColour(text);
  const std::string css =
      selector + " { background-color: " + back + "; background-image: none; box-shadow: none;"
      " border: none; color: " + name + "; }\n" +
      selector + " > menuitem, " + selector + " > menuitem > label { color: " + name +
      "; background-color: transparent; background-image: none; }\n" +
      selector + " > menuitem:hover { background-color: " + CssColour(lit) +
      "; box-shadow: none; color: " + name + "; }\n" +
      selector + " > menuitem:hover > label { color: " + name + "; }\n";
  gtk_css_provider_load_from_data(SkinMenuBarStyles(), css.c_str(), -1, nullptr);
  gtk_widget_queue_draw(widget);
}
