// Fonts, colours, alignment, text output and the dialogs of the skinned interface.
#include "gui/QZGuiCore.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

#include <cmath>
#include <cstring>
#include <string>

#include "common/QZLanguages.h"
#include "fixtures/RecordingAppServices.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAppServices.h"
#include "platform/UiHooks.h"

namespace {

using kova::platform::UiButtonLabels;
using kova::test::ScriptedUiHooks;
using kova::test::ToolkitReady;

// Language texts for the standard buttons while a test runs.
class LanguageButtons {
 public:
  // Saves the current texts before replacing them. The loop relies on the ids from kQZTextOk to
  // kQZTextNo being consecutive, with Cancel and Yes between them.
  LanguageButtons() {
    for (int id = kQZTextOk; id <= kQZTextNo; ++id) saved_[id] = CSTRING_TEXTS[id];
    CSTRING_TEXTS[kQZTextOk] = "Gut";
    CSTRING_TEXTS[kQZTextCancel] = "Lieber nicht";
    CSTRING_TEXTS[kQZTextYes] = "Ja";
    CSTRING_TEXTS[kQZTextNo] = "Nein";
  }
  // Restoring in the destructor also covers a test that leaves early through a failed ASSERT, so
  // later tests do not see the German texts.
  ~LanguageButtons() {
    for (int id = kQZTextOk; id <= kQZTextNo; ++id) CSTRING_TEXTS[id] = saved_[id];
  }

 private:
  // Indexed by the text id itself, hence the size of kQZTextNo + 1; slots below kQZTextOk are not
  // used.
  wxString saved_[kQZTextNo + 1];
};

// Records the button labels a message box was asked to show.
class LabelRecordingHooks : public ScriptedUiHooks {
 public:
  // Keeps the labels and then forwards the call, so that queued answers and the list of recorded
  // calls go on working as in the base class.
  int ShowLabelledMessageBox(const wxString& message, const wxString& caption, long style,
                             wxWindow* parent, const UiButtonLabels& l) override {
    labels = l;
    return ScriptedUiHooks::ShowLabelledMessageBox(message, caption, style, parent, l);
  }
  // Holds the labels of the latest message box only, as each call overwrites them.
  UiButtonLabels labels;
};

TEST(QZFonts, SizeTableByNameAndIndex) {
  // Rows are found by name regardless of case. A null or unknown name falls back to the Arial row,
  // whose index 0 is 11; that is why "nothing" and "courier new" with its space expect 11, while
  // "couriernew" has a row.
  struct Case {
    const char* name;
    int index;
    int size;
  } cases[] = {
      {"Times", 4, 12},      {"TIMES", 4, 12},      {"times", 6, 16},   {"times", 7, 1},
      {"nothing", 0, 11},    {nullptr, 0, 11},      {"arial", 14, 53},  {"Small", 2, 8},
      {"small", 4, 10},      {"couriernew", 6, 16}, {"Courier", 3, 10}, {"symbol", 5, 14},
      {"courier new", 0, 11},  // not a row name: the Arial row
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getActualFontSizeInPoints(c.name, c.index), c.size)
        << (c.name ? c.name : "null") << " " << c.index;
  }
}

TEST(QZFonts, AbsentSizeIsIndexThreeAndOthersAreClamped) {
  // Only -1 stands for a missing size. Other negative values go to index 0 and values above 14 to
  // index 14, so -1 and -7 give different sizes.
  EXPECT_EQ(getActualFontSizeInPoints("arial", -1), 14);  // index 3
  EXPECT_EQ(getActualFontSizeInPoints("times", -1), 10);
  EXPECT_EQ(getActualFontSizeInPoints("arial", -7), 11);  // index 0
  EXPECT_EQ(getActualFontSizeInPoints("arial", 15), 53);  // index 14
  EXPECT_EQ(getActualFontSizeInPoints("arial", 1000000), 53);
}

TEST(QZFonts, NamesAndAlignTextsAreReadWithoutBeingChanged) {
  // A writable array, so that lower-casing done in place would show up in the comparison
  // afterwards.
  char name[] = "TiMeS";
  EXPECT_EQ(getActualFontSizeInPoints(name, 4), 12);
  EXPECT_STREQ(name, "TiMeS");
  // A literal is fine too: nothing writes into it.
  EXPECT_EQ(GetFontRow("SMALL"), kQZFontSmall);
  char align[] = "Center";
  EXPECT_EQ(GetAlignMode(align), 1);
  EXPECT_STREQ(align, "Center");
}

TEST(QZFonts, AlignModes) {
  EXPECT_EQ(GetAlignMode(nullptr), 0);
  EXPECT_EQ(GetAlignMode("left"), 0);
  EXPECT_EQ(GetAlignMode("CENTER"), 1);
  EXPECT_EQ(GetAlignMode("center"), 1);
  EXPECT_EQ(GetAlignMode("Right"), 2);
  // The whole word has to match, so the other spelling falls back to 0, the value for left, just
  // as null and the empty text do.
  EXPECT_EQ(GetAlignMode("centre"), 0);
  EXPECT_EQ(GetAlignMode(""), 0);
}

TEST(QZColours, DecodeColourTexts) {
  const wxColour green = decodeColorStr("#00ff00");
  ASSERT_TRUE(green.IsOk());
  EXPECT_EQ(green.Red(), 0);
  EXPECT_EQ(green.Green(), 255);
  EXPECT_EQ(green.Blue(), 0);
  EXPECT_EQ(green.Alpha(), 255);
  const wxColour mixed = decodeColorStr("#1A2b3C");
  EXPECT_EQ(mixed, wxColour(0x1A, 0x2B, 0x3C));
  // A valid text is "#" followed by exactly six digits. The last case has the right length of
  // seven but its "#" at the wrong end, so checking the length alone would not reject it.
  for (const char* bad : {"00ff00", "#00ff0", "#00ff000", "", "#", "00ff00#"}) {
    EXPECT_FALSE(decodeColorStr(bad).IsOk()) << bad;
  }
  EXPECT_FALSE(decodeColorStr(nullptr).IsOk());
}

TEST(QZFonts, FacesStylesAndPixelSizes) {
  KOVA_REQUIRE_DISPLAY();
  struct Case {
    const char* name;
    const char* face;
  } cases[] = {{"arial", "Liberation Sans"},
               {"small", "Liberation Sans"},
               {"times", "Liberation Serif"},
               {"courier", "Liberation Mono"},
               {"couriernew", "Liberation Mono"}};
  for (const Case& c : cases) {
    const wxFont font = GetFontNameAndPointSize(c.name, 4, 0, false, 0);
    ASSERT_TRUE(font.IsOk()) << c.name;
    EXPECT_EQ(font.GetFaceName(), c.face) << c.name;
    EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_FALSE(font.GetUnderlined());
  }
  // This variant returns a font on the heap which the caller owns, unlike the one above that
  // returns by value; hence the delete further down.
  wxFont* styled = GetFontNameAndPointSizeAntiAliased("times", 5, 1, true, 1);
  EXPECT_EQ(styled->GetStyle(), wxFONTSTYLE_ITALIC);
  EXPECT_EQ(styled->GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_TRUE(styled->GetUnderlined());
  EXPECT_EQ(styled->GetFaceName(), "Liberation Serif");
  delete styled;

  // The table's sizes are pixel sizes: a bigger index gives taller text, in proportion.
  wxBitmap bitmap(200, 100, 24);
  wxMemoryDC dc(bitmap);
  dc.SetFont(GetFontNameAndPointSize("arial", 0, 0, false, 0));  // 11 px
  const int small = dc.GetCharHeight();
  dc.SetFont(GetFontNameAndPointSize("arial", 14, 0, false, 0));  // 53 px
  const int big = dc.GetCharHeight();
  // 53 / 11 is about 4.8, so the limits of 4 and 6 leave room for the rounding of font metrics
  // while still tying the height to the table.
  EXPECT_GT(big, 4 * small);
  EXPECT_LT(big, 6 * small);
}

TEST(QZTextOutput, ExtentHeightIsThreeQuartersOfTheDcHeight) {
  KOVA_REQUIRE_DISPLAY();
  wxBitmap bitmap(300, 80, 24);
  wxMemoryDC dc(bitmap);
  dc.SetFont(GetFontNameAndPointSize("arial", 6, 0, false, 0));
  // Deliberately not null, so the checks below prove that the init call sets both handles rather
  // than leaving them as they were.
  void* h1 = reinterpret_cast<void*>(1);
  void* h2 = reinterpret_cast<void*>(1);
  InitTextOutputGDIplusOnWin(&dc, &h1, &h2);
  EXPECT_EQ(h1, nullptr);
  EXPECT_EQ(h2, nullptr);
  const wxString text = "Deck A 128.00";
  // Starting from -1, an output that is never written cannot pass for a measured size.
  int width = -1;
  int height = -1;
  GetTextExtentGDIplusOnWin(&dc, h1, h2, text, &width, &height);
  wxCoord dcWidth = 0;
  wxCoord dcHeight = 0;
  dc.GetTextExtent(text, &dcWidth, &dcHeight);
  EXPECT_EQ(width, dcWidth);
  // The width is passed through and only the height is scaled, rounded to nearest: a DC height of
  // 18 gives 13.5 and so 14.
  EXPECT_EQ(height, std::lround(0.75 * dcHeight));
  EXPECT_GT(width, 0);
  const wxString empty;
  // Width and height still hold the previous result here, so zeros show that the empty text writes
  // both outputs instead of returning early.
  GetTextExtentGDIplusOnWin(&dc, h1, h2, empty, &width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  DeInitTextOutputGDIplusOnWin(h1, h2);
}

TEST(QZTextOutput, DrawsWithTheDcsFontAndColourAtThePoint) {
  KOVA_REQUIRE_DISPLAY();
  wxBitmap bitmap(200, 60, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  dc.SetFont(GetFontNameAndPointSize("arial", 6, 0, false, 1));
  dc.SetTextForeground(wxColour(255, 0, 0));
  const wxString text = "MIX";
  // The colour argument is not used: the DC's text colour is.
  DrawText_GdiPlusWin_CairoLinux(&dc, nullptr, nullptr, 30, 10, text, *wxGREEN, 0, 0);
  // The bitmap is taken out of the DC before it is converted, as a bitmap should not be read while
  // it is still selected.
  dc.SelectObject(wxNullBitmap);
  const wxImage image = bitmap.ConvertToImage();
  // Start values outside the 200 x 60 image, so the first red pixel replaces all four; right stays
  // at -1 if nothing was drawn.
  int left = 1000, top = 1000, right = -1, bottom = -1;
  bool green = false;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      if (image.GetGreen(x, y) > 100) green = true;
      // Skips the background and the faint pixels of smoothed edges, so the box encloses only
      // clearly red ones.
      if (image.GetRed(x, y) < 128) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  wxMemoryDC measure;
  // The font must be created with the same arguments as the one drawn with, or the measured extent
  // would not bound the ink.
  measure.SetFont(GetFontNameAndPointSize("arial", 6, 0, false, 1));
  const wxSize extent = measure.GetTextExtent(text);
  EXPECT_FALSE(green);
  ASSERT_GE(right, 0) << "no text drawn";
  EXPECT_GE(left, 30);
  EXPECT_GE(top, 10);
  EXPECT_LE(right, 30 + extent.x);
  EXPECT_LE(bottom, 10 + extent.y);
  // Guards against only part of the text appearing, for example a single letter, which the limits
  // above would let through.
  EXPECT_GT(right - left, extent.x / 2);
}

TEST(QZDialogs, ConfirmationWithoutTitleNamesTheApplicationAndYesGivesOne) {
  LanguageButtons language;
  LabelRecordingHooks hooks;
  // Answers are used up in order: yes for the first dialog, no for the second, and none left for
  // the third call at the end.
  hooks.QueueAnswer(wxYES);
  hooks.QueueAnswer(wxNO);
  EXPECT_EQ(showConfirmationDialog("Quit now?", ""), 1);
  EXPECT_EQ(showConfirmationDialog("Quit now?", "Leaving"), 0);
  // A copy taken after two calls, so the third one below does not affect it.
  const auto calls = hooks.MessageBoxCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].caption, "KOVA Sornet 2");
  EXPECT_EQ(calls[0].message, "Quit now?");
  EXPECT_TRUE(calls[0].style & wxYES_NO);
  EXPECT_EQ(calls[1].caption, "Leaving");
  EXPECT_EQ(hooks.labels.yes, "Ja");
  EXPECT_EQ(hooks.labels.no, "Nein");
  // Without an answer nothing is agreed to.
  EXPECT_EQ(showConfirmationDialog("Quit now?", ""), 0);
}

TEST(QZDialogs, ConfirmationIsShownOverTheMainWindow) {
  ScriptedUiHooks hooks;
  // A made-up address that only serves to be recognised. It must not be dereferenced anywhere on
  // the way, which works because the scripted hook records the parent instead of opening a real
  // window.
  QZMainWindow* fakeMain = reinterpret_cast<QZMainWindow*>(0x1000);
  GetAppServices().getApplicationMainWindow = [fakeMain] { return fakeMain; };
  showConfirmationDialog("?", "");
  // The recording services are put back before the assertions, because a failing ASSERT would
  // return and leave the fake window installed for later tests.
  kova::test::InstallRecordingAppServices();
  ASSERT_EQ(hooks.MessageBoxCalls().size(), 1u);
  EXPECT_EQ(hooks.MessageBoxCalls()[0].parent, static_cast<wxWindow*>(fakeMain));
}

TEST(QZDialogs, MessageKeepsItsTitleAndHasOnlyOk) {
  ScriptedUiHooks hooks;
  showMessageDialog("Skin loaded", "");
  showMessageDialog("Disk full", "Recorder");
  const auto calls = hooks.MessageBoxCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].caption, "");
  EXPECT_EQ(calls[1].caption, "Recorder");
  EXPECT_EQ(calls[1].message, "Disk full");
  EXPECT_TRUE(calls[0].style & wxOK);
  // wxYES_NO combines the yes and no flags, so this rules out either of them as well as cancel.
  EXPECT_FALSE(calls[0].style & (wxYES_NO | wxCANCEL));
  EXPECT_EQ(calls[0].parent, nullptr);
}

TEST(QZDialogs, TextEntryAnswersTheTextOnOkAndNothingOnCancel) {
  LanguageButtons language;
  ScriptedUiHooks hooks;
  hooks.QueueTextAnswer(true, "My list");
  // The cancelled answer carries a text on purpose: the result must be empty because of the
  // cancel, not because there was nothing to return.
  hooks.QueueTextAnswer(false, "ignored");
  EXPECT_EQ(wxGetTextFromUser2("Name:", "New list", "list 1", nullptr, 40, 50, true), "My list");
  EXPECT_EQ(wxGetTextFromUser2("Name:", "New list", "list 1", nullptr, 40, 50, false), "");
  const auto calls = hooks.TextEntryCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].message, "Name:");
  EXPECT_EQ(calls[0].caption, "New list");
  EXPECT_EQ(calls[0].defaultValue, "list 1");
  EXPECT_EQ(calls[0].x, 40);
  EXPECT_EQ(calls[0].y, 50);
  EXPECT_TRUE(calls[0].centre);
  EXPECT_FALSE(calls[1].centre);
  EXPECT_EQ(calls[0].labels.ok, "Gut");
  EXPECT_EQ(calls[0].labels.cancel, "Lieber nicht");
}

TEST(QZDialogs, StandardButtonsTakeTheLanguageTexts) {
  KOVA_REQUIRE_DISPLAY();
  LanguageButtons language;
  wxDialog* dialog = new wxDialog(nullptr, wxID_ANY, "Buttons");
  // The standard sizer creates the OK and Cancel buttons itself, so they are looked up by id
  // below; the other three are added by hand and kept as pointers.
  wxSizer* sizer = dialog->CreateStdDialogButtonSizer(wxOK | wxCANCEL);
  auto* yes = new wxButton(dialog, wxID_YES, "Yes");
  auto* no = new wxButton(dialog, wxID_NO, "No");
  auto* other = new wxButton(dialog, wxID_APPLY, "Apply");
  sizer->Add(yes);
  sizer->Add(no);
  sizer->Add(other);
  dialog->SetSizer(sizer);
  // Buttons are matched by their window id. Apply is not one of the four ids with a language text,
  // so it must keep its label.
  translateStandardDialogButtons(dialog);
  EXPECT_EQ(dialog->FindWindow(wxID_OK)->GetLabel(), "Gut");
  EXPECT_EQ(dialog->FindWindow(wxID_CANCEL)->GetLabel(), "Lieber nicht");
  EXPECT_EQ(yes->GetLabel(), "Ja");
  EXPECT_EQ(no->GetLabel(), "Nein");
  EXPECT_EQ(other->GetLabel(), "Apply");
  // Top-level windows are closed with Destroy rather than delete, which lets the toolkit finish
  // their pending events; the buttons go with their parent.
  dialog->Destroy();
}

}  // namespace
