#include "gui/QZScrollBarLook.h"

#include <gtk/gtk.h>
#include <wx/colour.h>
#include <wx/scrolbar.h>

#include <string>

namespace {

// The provider a bar was given, kept on its widget with the text it was made from.
constexpr char kProviderKey[] = "kova-scroll-bar-look";
constexpr char kTextKey[] = "kova-scroll-bar-look-text";

std::string Css(const wxColour& colour) {
  return colour.IsOk() ? colour.GetAsString(wxC2S_HTML_SYNTAX).ToStdString() : "transparent";
}

}  // namespace

void DrawScrollBarInColours(wxScrollBar* bar, const wxColour& back, const wxColour& thumb,
                            const wxColour& thumbOver) {
  GtkWidget* widget = bar ? bar->GetHandle() : nullptr;
  if (!widget) return;
  // The theme's pictures and borders go too: a colour alone would be drawn under them.
  const std::string text =
      "scrollbar, scrollbar contents, scrollbar trough, scrollbar button {"
      " background-color: " + Css(back) + "; background-image: none; border-color: " + Css(back) +
      "; box-shadow: none; color: " + Css(thumb) + "; }\n"
      "scrollbar slider { background-color: " + Css(thumb) +
      "; background-image: none; border: 1px solid " + Css(back) + "; border-radius: 4px; }\n"
      "scrollbar slider:hover, scrollbar slider:active { background-color: " + Css(thumbOver) +
      "; }\n";
  auto* kept = static_cast<std::string*>(g_object_get_data(G_OBJECT(widget), kTextKey));
  if (kept && *kept == text) return;
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  if (auto* old = static_cast<GtkStyleProvider*>(g_object_get_data(G_OBJECT(widget), kProviderKey))) {
    gtk_style_context_remove_provider(context, old);
  }
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, text.c_str(), -1, nullptr);
  // Over the theme's, and over a user's own settings of the theme.
  gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_USER + 1);
  // The widget holds the provider and the text until it goes.
  g_object_set_data_full(G_OBJECT(widget), kProviderKey, provider, g_object_unref);
  g_object_set_data_full(G_OBJECT(widget), kTextKey, new std::string(text),
                         [](gpointer data) { delete static_cast<std::string*>(data); });
}
