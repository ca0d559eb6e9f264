// The toolkit's menu bar above a skin smaller than the screen, as the display server shows
// it: the bar in the skin's colour and its "Help" entry readable on it, also under a theme
// that gives menu entries a text colour of its own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/image.h>
#include <wx/menu.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "DefaultSkinLayout.h"
#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "gui/QZGuiCore.h"
#include "platform/DisplayModes.h"

namespace {

using kova::platform::DisplayMode;
using kova::test::ScreenPixels;

// The contrast of two colours as screen readers' guidelines measure it: 1 (none) to 21.
double Contrast(const wxColour& a, const wxColour& b) {
  const auto luminance = [](const wxColour& c) {
    const auto channel = [](int v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.Red()) + 0.7152 * channel(c.Green()) + 0.0722 * channel(c.Blue());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

wxColour FromRgba(const GdkRGBA& c) {
  return wxColour(static_cast<unsigned char>(std::lround(c.red * 255)),
                  static_cast<unsigned char>(std::lround(c.green * 255)),
                  static_cast<unsigned char>(std::lround(c.blue * 255)));
}

GtkWidget* MenuBarWidget(wxMenuBar* bar) {
  GtkWidget* widget = static_cast<GtkWidget*>(bar->GetHandle());
  if (!widget || GTK_IS_MENU_BAR(widget) || !GTK_IS_CONTAINER(widget)) return widget;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child; child = child->next) {
    if (GTK_IS_MENU_BAR(child->data)) widget = GTK_WIDGET(child->data);
  }
  g_list_free(children);
  return widget;
}

class MenuBarScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    // A theme that writes the menu entries' names dark on a light bar, as many themes do.
    theme_ = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        theme_,
        "menubar { background-color: #f6f5f4; } "
        "menubar > menuitem, menubar > menuitem > label { color: #2e3436; }",
        -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(theme_),
                                              GTK_STYLE_PROVIDER_PRIORITY_THEME);
    // A screen mode no skin size matches: the program takes its smallest skin, which the
    // virtual display (1440 x 900) holds whole with the menu bar above it, not full screen.
    ASSERT_TRUE(StartTheProgram(DisplayMode{1400, 900, 24, 60}));
  }
  void TearDown() override {
    StartedProgramFixtureWith::TearDown();
    if (theme_) {
      gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(),
                                                   GTK_STYLE_PROVIDER(theme_));
      g_object_unref(theme_);
    }
  }

  GtkCssProvider* theme_ = nullptr;
};

TEST_F(MenuBarScreen, TheHelpEntryReadsOnABarOfTheSkinsColour) {
  ASSERT_NE(MainFrame->menuBar, nullptr);
  ASSERT_FALSE(MainFrame->IsFullScreen());
  wxImage picture;
  ASSERT_TRUE(picture.LoadFile(
      wxString::FromUTF8(env_.appDir() + "/Resources/" +
                         kova::defaultskin::BaseName(kova::defaultskin::kSmall) + ".png"),
      wxBITMAP_TYPE_PNG));
  const wxColour skin(picture.GetRed(0, 0), picture.GetGreen(0, 0), picture.GetBlue(0, 0));

  // The colours the toolkit resolves for the bar and for its entry's name.
  GtkWidget* bar = MenuBarWidget(MainFrame->menuBar);
  ASSERT_TRUE(bar && GTK_IS_MENU_BAR(bar));
  GList* entries = gtk_container_get_children(GTK_CONTAINER(bar));
  ASSERT_NE(entries, nullptr);
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(entries->data));
  g_list_free(entries);
  ASSERT_TRUE(label && GTK_IS_LABEL(label));
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(label))), "Help");
  GdkRGBA text{};
  gtk_style_context_get_color(gtk_widget_get_style_context(label),
                              gtk_widget_get_state_flags(label), &text);
  GdkRGBA* back = nullptr;
  gtk_style_context_get(gtk_widget_get_style_context(bar), gtk_widget_get_state_flags(bar),
                        GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &back, nullptr);
  ASSERT_NE(back, nullptr);
  const wxColour barColour = FromRgba(*back);
  gdk_rgba_free(back);
  EXPECT_TRUE(kova::test::SameColour(barColour, skin, 1))
      << barColour.GetAsString(wxC2S_HTML_SYNTAX) << " vs " << skin.GetAsString(wxC2S_HTML_SYNTAX);
  EXPECT_GE(Contrast(FromRgba(text), barColour), 7.0)
      << FromRgba(text).GetAsString(wxC2S_HTML_SYNTAX);

  // What the display server shows there: the bar's colour, and the entry's name standing out
  // from it as clearly.
  const wxRect area = MainFrame->menuBar->GetScreenRect();
  SCOPED_TRACE(testing::Message() << "menu bar at " << area.x << "," << area.y << " "
                                  << area.width << " x " << area.height);
  ASSERT_TRUE(wxRect(0, 0, 1440, 900).Contains(area));
  ASSERT_GT(area.width, 40);
  ASSERT_GT(area.height, 10);
  kova::test::PumpUntil([&] {
    const wxImage shot = ScreenPixels(wxRect(area.x, area.y, 4, 4));
    return shot.IsOk() && kova::test::SameColour(kova::test::ImagePixel(shot, 2, 2), skin, 1);
  });
  // The entry lies at the bar's left end.
  const wxImage shot = ScreenPixels(wxRect(area.x, area.y, std::min(area.width, 120), area.height));
  ASSERT_TRUE(shot.IsOk());
  EXPECT_TRUE(kova::test::SameColour(kova::test::ImagePixel(shot, 1, 1), skin, 1))
      << kova::test::ImagePixel(shot, 1, 1).GetAsString(wxC2S_HTML_SYNTAX);
  double best = 1.0;
  int strokes = 0;
  for (int y = 0; y < shot.GetHeight(); ++y) {
    for (int x = 0; x < shot.GetWidth(); ++x) {
      const double c = Contrast(kova::test::ImagePixel(shot, x, y), skin);
      best = std::max(best, c);
      if (c >= 4.5) ++strokes;
    }
  }
  EXPECT_GE(best, 7.0) << "the name's strongest stroke";
  EXPECT_GE(strokes, 30) << "pixels of the name that read on the bar";
}

}  // namespace
