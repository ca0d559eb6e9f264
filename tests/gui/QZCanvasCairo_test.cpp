// Texts kept as pictures and laid-out texts: on a canvas they give exactly the pixels and
// sizes the DC's own text drawing and measuring give, wherever and over whatever they are drawn.
#include "gui/QZCanvasCairo.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/settings.h>

#include <memory>
#include <vector>

#include "fixtures/WxToolkit.h"
#include "gui/QZGraphicsSystem.h"
#include "gui/QZGuiCore.h"

namespace {

constexpr int kW = 160;
constexpr int kH = 48;

// A canvas whose every pixel differs from its neighbours, so a blend with the wrong
// background or at the wrong place shows.
struct Canvas {
  Canvas() : bitmap(kW, kH, 24), dc(bitmap) {
    std::vector<uint8_t> rgb(3 * kW * kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        uint8_t* p = &rgb[3 * (y * kW + x)];
        p[0] = static_cast<uint8_t>(x * 7 + y * 3);
        p[1] = static_cast<uint8_t>(x * 2 + y * 11);
        p[2] = static_cast<uint8_t>((x ^ y) * 5);
      }
    }
    WriteDCPixels(&dc, 0, 0, kW, kH, rgb);
  }
  std::vector<uint8_t> Pixels() { return ReadDCPixels(&dc, 0, 0, kW, kH); }
  wxBitmap bitmap;
  wxMemoryDC dc;
};

void DrawDirectly(wxDC& dc, const wxFont& font, const wxString& text, const wxColour& colour,
                  int x, int y) {
  dc.SetFont(font);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(colour);
  dc.DrawText(text, x, y);
}

int DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int n = 0;
  for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
    n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
  }
  return n + static_cast<int>(a.size() != b.size());
}

TEST(TextPicturesTest, KeptTextsGiveTheDirectDrawingsPixels) {
  KOVA_REQUIRE_DISPLAY();
  std::unique_ptr<wxFont> skinFont(GetFontNameAndPointSizeAntiAliased("Arial", 2, 0, false, 1));
  const wxFont fonts[] = {wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT), *skinFont};
  const struct {
    const char* text;
    wxColour colour;
  } texts[] = {{"1", *wxWHITE}, {"3", wxColour(255, 40, 0)}, {"Loading 42 %", wxColour(0, 200, 90)},
               {"Wg", wxColour(20, 20, 20)}};
  // Each text is drawn at a first place, where it is kept, and then at others.
  const wxPoint places[] = {{10, 4}, {10, 4}, {33, 17}, {71, 9}};
  for (const wxFont& font : fonts) {
    ASSERT_TRUE(font.IsOk());
    for (const auto& t : texts) {
      Canvas direct, kept;
      QZTextPictures pictures;
      for (const wxPoint& at : places) {
        DrawDirectly(direct.dc, font, t.text, t.colour, at.x, at.y);
        pictures.Draw(kept.dc, font, t.text, t.colour, at.x, at.y);
        const std::vector<uint8_t> want = direct.Pixels();
        EXPECT_EQ(DifferingPixels(kept.Pixels(), want), 0)
            << t.text << " at " << at.x << "," << at.y << " in " << font.GetNativeFontInfoDesc();
        EXPECT_NE(DifferingPixels(want, Canvas().Pixels()), 0) << "the text drew nothing";
      }
      EXPECT_EQ(pictures.Count(), 1u) << t.text;
    }
  }
}

TEST(TextPicturesTest, EachTextIsKeptPerColourAndTheOldestGoFirst) {
  KOVA_REQUIRE_DISPLAY();
  const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  Canvas canvas;
  QZTextPictures pictures;
  pictures.Draw(canvas.dc, font, "1", *wxWHITE, 4, 4);
  pictures.Draw(canvas.dc, font, "1", *wxRED, 4, 4);
  pictures.Draw(canvas.dc, font, "1", *wxWHITE, 20, 4);
  EXPECT_EQ(pictures.Count(), 2u);
  for (int n = 0; n < 40; ++n) pictures.Draw(canvas.dc, font, wxString::Format("%d", n), *wxWHITE, 4, 4);
  EXPECT_EQ(pictures.Count(), QZTextPictures::kMaxKept);
  pictures.Clear();
  EXPECT_EQ(pictures.Count(), 0u);
}

// A text that runs over the canvas's edge is drawn as the DC draws it, never from a picture
// cut off at that edge.
TEST(TextPicturesTest, TextsCutByTheEdgeAreDrawnDirectly) {
  KOVA_REQUIRE_DISPLAY();
  const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  Canvas direct, kept;
  QZTextPictures pictures;
  const wxPoint places[] = {{kW - 12, 4}, {20, 10}, {-6, kH - 8}};
  for (const wxPoint& at : places) {
    DrawDirectly(direct.dc, font, "Wide text", *wxWHITE, at.x, at.y);
    pictures.Draw(kept.dc, font, "Wide text", *wxWHITE, at.x, at.y);
    EXPECT_EQ(DifferingPixels(kept.Pixels(), direct.Pixels()), 0) << at.x << "," << at.y;
  }
}

// A laid-out text measures as the DC measures it and draws the DC's pixels, at any place, in
// any colour, as often as it is drawn.
TEST(TextLayoutTest, ALaidOutTextMeasuresAndDrawsAsTheDc) {
  KOVA_REQUIRE_DISPLAY();
  std::unique_ptr<wxFont> bold(GetFontNameAndPointSizeAntiAliased("Arial", 5, 0, false, 1));
  std::unique_ptr<wxFont> underlined(GetFontNameAndPointSizeAntiAliased("Arial", 3, 1, true, 0));
  const wxFont fonts[] = {wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT), *bold, *underlined};
  const wxString texts[] = {"Elapsed  01:23.45", "-04:12.6", "BPM  124.00",
                            wxString::FromUTF8("\xC3\x84rger \xE2\x80\x93 \xC3\x9F"), "W"};
  for (const wxFont& font : fonts) {
    ASSERT_TRUE(font.IsOk());
    for (const wxString& text : texts) {
      Canvas direct, laid;
      QZTextLayout layout;
      ASSERT_TRUE(layout.Set(laid.dc, font, text));
      EXPECT_TRUE(layout.Holds(laid.dc, text));
      EXPECT_FALSE(layout.Holds(direct.dc, text)) << "laid out for the other canvas";
      direct.dc.SetFont(font);
      wxCoord w = 0, h = 0;
      direct.dc.GetTextExtent(text, &w, &h);
      EXPECT_EQ(layout.Width(), w) << text;
      EXPECT_EQ(layout.Height(), h) << text;
      const struct {
        wxPoint at;
        wxColour colour;
      } draws[] = {{{4, 3}, *wxWHITE}, {{30, 20}, wxColour(255, 40, 0)}, {{4, 3}, *wxBLACK}};
      for (const auto& d : draws) {
        DrawDirectly(direct.dc, font, text, d.colour, d.at.x, d.at.y);
        layout.Draw(laid.dc, d.colour, d.at.x, d.at.y);
        EXPECT_EQ(DifferingPixels(laid.Pixels(), direct.Pixels()), 0)
            << text << " at " << d.at.x << "," << d.at.y << " in "
            << font.GetNativeFontInfoDesc();
      }
    }
  }
}

// A read-out's layout is kept and given each new text: every text measures and draws as the
// DC draws it, also a shorter one after a longer one and the same one again.
TEST(TextLayoutTest, OneLayoutGivenTextAfterTextMatchesTheDcEachTime) {
  KOVA_REQUIRE_DISPLAY();
  std::unique_ptr<wxFont> underlined(GetFontNameAndPointSizeAntiAliased("Arial", 3, 0, true, 0));
  for (const wxFont& font : {wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT), *underlined}) {
    Canvas direct, laid;
    direct.dc.SetFont(font);
    QZTextLayout layout;
    const wxString texts[] = {"Elapsed  00:01.37", "-4.2", "Elapsed  00:01.37", "", "BPM  99.10"};
    int row = 0;
    for (const wxString& text : texts) {
      ASSERT_TRUE(layout.Set(laid.dc, font, text));
      wxCoord w = 0, h = 0;
      direct.dc.GetTextExtent(text, &w, &h);
      EXPECT_EQ(layout.Width(), text.empty() ? 0 : w) << text;
      EXPECT_EQ(layout.Height(), text.empty() ? 0 : h) << text;
      const int x = 3 + 7 * row, y = 2 + 8 * row;
      if (!text.empty()) DrawDirectly(direct.dc, font, text, *wxWHITE, x, y);
      layout.Draw(laid.dc, *wxWHITE, x, y);
      EXPECT_EQ(DifferingPixels(laid.Pixels(), direct.Pixels()), 0) << text;
      ++row;
    }
  }
}

// Where and in which colour the texts of a sequence are drawn, one after the other.
struct Place {
  wxPoint at;
  wxColour colour;
};
const Place kPlaces[] = {{{2, 1}, *wxWHITE},
                         {{37, 14}, wxColour(255, 40, 0)},
                         {{0, 25}, wxColour(20, 20, 20)},
                         {{81, 5}, wxColour(0, 200, 90)},
                         {{19, 30}, wxColour(223, 227, 234)}};

// Sets the text on the layout and checks it against the DC: its extent, and the pixels both
// draw at the place (the canvases keep what was drawn before, so a stray pixel stays seen).
void ExpectLaidOutAsTheDc(QZTextLayout& layout, Canvas& direct, Canvas& laid, const wxFont& font,
                          const wxString& text, const Place& place) {
  const wxPoint& at = place.at;
  SCOPED_TRACE(testing::Message() << "\"" << text.utf8_str().data() << "\" in "
                                  << font.GetNativeFontInfoDesc().utf8_str().data());
  ASSERT_TRUE(layout.Set(laid.dc, font, text));
  EXPECT_TRUE(layout.Holds(laid.dc, text));
  direct.dc.SetFont(font);
  wxCoord w = 0, h = 0;
  direct.dc.GetTextExtent(text, &w, &h);
  EXPECT_EQ(layout.Width(), w);
  EXPECT_EQ(layout.Height(), h);
  DrawDirectly(direct.dc, font, text, place.colour, at.x, at.y);
  layout.Draw(laid.dc, place.colour, at.x, at.y);
  EXPECT_EQ(DifferingPixels(laid.Pixels(), direct.Pixels()), 0) << " at " << at.x << "," << at.y;
}

// One layout fed a sequence of texts in one font, each checked against the DC at the next of
// the places in turn.
struct TextSequence {
  explicit TextSequence(const wxFont& f) : font(f) {}
  void Next(const wxString& text) {
    ExpectLaidOutAsTheDc(layout, direct, laid, font, text, kPlaces[place++ % 5]);
  }
  wxFont font;
  Canvas direct, laid;
  QZTextLayout layout;
  int place = 0;
};

// The fonts a read-out may have: the toolkit's, bold, larger, a skin's pixel-sized one, and
// proportional and monospace families.
std::vector<wxFont> ReadOutFonts() {
  const wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  return {gui,
          gui.Bold(),
          gui.Scaled(2.0f),
          GetFontNameAndPointSize("Arial", 5, 0, false, 1),
          wxFont(wxFontInfo(10).FaceName("Liberation Serif")),
          wxFont(wxFontInfo(13).FaceName("DejaVu Sans Mono")),
          wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE).Italic())};
}

// A read-out's texts after the first of each kind (digits and signs; with letters) are only
// shaped, never laid out in full, also when the kinds take turns, and each measures and draws
// exactly as the DC: another number of full layouts, or a pixel or an extent off, fails.
TEST(TextLayoutTest, ReadOutTextsAreShapedAloneWithTheDcsSizesAndPixels) {
  KOVA_REQUIRE_DISPLAY();
  const wxString numbers[] = {"00:00.0", "-02:31.7", "+1.25",   "11:11.1",  "-88:88.8",
                              "12 / 34", " 7.5",     "00:00.0 ", "-0:00.0", "99.9%"};
  const wxString labelled[] = {"Elapsed  02:31.7", "-Left  00:12.3", "BPM  124.00",
                               "Track A",          "fi ffl AV To Wa", "Elapsed  02:31.8"};
  for (const wxFont& font : ReadOutFonts()) {
    ASSERT_TRUE(font.IsOk());
    TextSequence texts(font);
    for (const wxString& text : numbers) texts.Next(text);
    EXPECT_EQ(texts.layout.FullLayouts(), 1) << font.GetNativeFontInfoDesc();
    for (const wxString& text : labelled) texts.Next(text);
    EXPECT_EQ(texts.layout.FullLayouts(), 2) << font.GetNativeFontInfoDesc();
    for (size_t i = 0; i < 3; ++i) {
      texts.Next(numbers[i + 1]);
      texts.Next(labelled[i]);
    }
    EXPECT_EQ(texts.layout.FullLayouts(), 2) << font.GetNativeFontInfoDesc();
  }
}

// A text with anything beyond plain ASCII (another script, a letter with a mark, a tab, a
// character the font lacks), or only spaces, is laid out in full after a shaped one; the plain
// texts after it are again only shaped, and all are what the DC gives.
TEST(TextLayoutTest, TextsBeyondPlainAsciiAreLaidOutInFull) {
  KOVA_REQUIRE_DISPLAY();
  const wxString others[] = {
      wxString::FromUTF8("\xC3\x84\xC3\x96"),                              // ÄÖ
      wxString::FromUTF8("12:00 \xC3\xA4"),                                // a letter with a mark
      wxString::FromUTF8("\xD9\xA1\xD9\xA2:\xD9\xA3\xD9\xA4"),             // Arabic-Indic digits
      wxString::FromUTF8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 12"),   // Arabic letters
      wxString::FromUTF8("\xE6\x9B\xB2 01"),                               // a CJK character
      wxString::FromUTF8("\xE2\x88\x92" "02:31.7"),                        // a minus sign
      "a\tb",
      "   "};
  for (const wxFont& font : ReadOutFonts()) {
    TextSequence texts(font);
    texts.Next("-02:31.7");
    texts.Next("Elapsed  00:00.1");
    ASSERT_EQ(texts.layout.FullLayouts(), 2);
    int expected = 2;
    for (const wxString& text : others) {
      texts.Next(text);
      EXPECT_EQ(texts.layout.FullLayouts(), ++expected) << text.utf8_str().data();
      texts.Next("Elapsed  00:00.2");
      texts.Next("-02:31.6");
      EXPECT_EQ(texts.layout.FullLayouts(), expected) << "after " << text.utf8_str().data();
    }
  }
}

// An underlined or struck-through font draws its line over the whole layout: each new text is
// laid out in full, and matches the DC.
TEST(TextLayoutTest, UnderlinedAndStruckThroughFontsAreLaidOutInFull) {
  KOVA_REQUIRE_DISPLAY();
  const wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  const wxString lines[] = {"00:00.0", "-02:31.7", "11:11.1", "Elapsed  02:31.7"};
  for (const wxFont& font : {gui.Underlined(), gui.Strikethrough()}) {
    TextSequence texts(font);
    for (const wxString& text : lines) texts.Next(text);
    EXPECT_EQ(texts.layout.FullLayouts(), 4) << font.GetNativeFontInfoDesc();
  }
}

TEST(TextLayoutTest, SeveralLinesAndAnEmptyTextAreLeftToTheDc) {
  KOVA_REQUIRE_DISPLAY();
  const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  Canvas canvas;
  QZTextLayout layout;
  EXPECT_FALSE(layout.Set(canvas.dc, font, "two\nlines"));
  EXPECT_FALSE(layout.Holds(canvas.dc, "two\nlines"));
  ASSERT_TRUE(layout.Set(canvas.dc, font, ""));
  EXPECT_EQ(layout.Width(), 0);
  EXPECT_EQ(layout.Height(), 0);
  const std::vector<uint8_t> before = canvas.Pixels();
  layout.Draw(canvas.dc, *wxWHITE, 4, 4);
  EXPECT_EQ(DifferingPixels(canvas.Pixels(), before), 0);
  wxMemoryDC plain;  // no canvas under it
  EXPECT_FALSE(layout.Set(plain, font, "text"));
}

}  // namespace
