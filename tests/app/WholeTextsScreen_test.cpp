// Texts of the started program that must show whole, or show that they go on: the tag
// editor's labels, the About box's title, a track name longer than its column, and the
// numbers of the track list in every size of the default skin (under openbox). Each is reached
// as the user reaches it: the skin's own buttons pressed through the display server.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZActions.h"
#include "common/QZFileSystem.h"
#include "common/QZLanguages.h"
#include "fixtures/ControlProbes.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SettingsSteps.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/VideoWindowSteps.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::CanvasPixels;
using kova::test::InkRun;
using kova::test::InkRuns;

constexpr int kGlobal = -1;

QZCustomControl* Control(const char* action) {
  return dynamic_cast<QZCustomControl*>(GetActionControl(GetActionIndex(action), kGlobal));
}

CQZPlaylist* MainView() {
  return dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
}

// The width a window's text takes in the window's own font.
int TextWidth(const wxWindow& window, const wxString& text) {
  return window.GetTextExtent(text).x;
}

class WholeTextsScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    ASSERT_TRUE(StartTheProgram());
    kova::test::WaitUntilTheMainWindowStaysPut();
  }
  // A left click of the display server's pointer in the middle of a placed control.
  static void ClickOn(QZCustomControl* control) {
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->IsShownOnScreen());
    const wxSize size = control->GetClientSize();
    kova::test::RealClick(control, size.x / 2, size.y / 2);
  }
  // A generated track in the main list, under the main cursor.
  void TrackAtTheCursor(const std::string& name) {
    CQZPlaylist* view = MainView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetCurrentList(), nullptr);
    const std::string path = dir_.file(name);
    ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(440.0, 1.0, 0.3)));
    view->GetCurrentList()->AddFile(wxString::FromUTF8(path.c_str()), 0);
    const int count = view->GetCurrentList()->GetCount();
    ASSERT_GT(count, 0);
    view->SetMainCursor(count - 1);
  }

  kova::test::TempDir dir_;
};

// ---- The tag editor -------------------------------------------------------------------------

TEST_F(WholeTextsScreen, TheTagEditorsLabelsShowTheirWholeTexts) {
  TrackAtTheCursor("tone.wav");
  const std::map<int, const char*> labels = {
      {ID_TAG_TITLE_LABEL, "txt_tag_title"}, {ID_TAG_ARTIST_LABEL, "txt_tag_artist"},
      {ID_TAG_ALBUM_LABEL, "txt_tag_album"}, {ID_TAG_KEY_LABEL, "txt_tag_key"},
      {ID_TAG_TRACK_LABEL, "txt_tag_track"}, {ID_TAG_YEAR_LABEL, "txt_tag_year"},
      {ID_TAG_GENRE_LABEL, "txt_tag_genre"}, {ID_TAG_COMMENT_LABEL, "txt_tag_comment"}};
  const std::vector<int> firstColumn = {ID_TAG_TITLE_LABEL, ID_TAG_ARTIST_LABEL,
                                        ID_TAG_ALBUM_LABEL, ID_TAG_TRACK_LABEL,
                                        ID_TAG_COMMENT_LABEL};
  bool opened = false;
  hooks_.QueueDialogAction([&](wxDialog* dialog) {
    opened = true;
    dialog->Show();
    EXPECT_TRUE(kova::test::PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
    kova::test::WaitForTheNextFrame(dialog);
    for (const auto& [id, textId] : labels) {
      auto* label = dynamic_cast<wxStaticText*>(dialog->FindWindow(id));
      if (!label) {
        ADD_FAILURE() << textId << " has no label";
        continue;
      }
      EXPECT_EQ(label->GetLabelText(), GetTextByName(textId));
      EXPECT_GE(label->GetSize().x, TextWidth(*label, label->GetLabelText()))
          << textId << " \"" << label->GetLabelText() << "\" is cut";
      EXPECT_TRUE(kova::test::WhollyInside(label, dialog)) << textId;
    }
    // The fields of the first column still start at one place.
    std::vector<int> fieldLefts;
    for (int id : firstColumn) {
      if (auto* label = dialog->FindWindow(id)) fieldLefts.push_back(label->GetRect().GetRight());
    }
    EXPECT_EQ(std::count(fieldLefts.begin(), fieldLefts.end(), fieldLefts.front()),
              static_cast<long>(fieldLefts.size()));
    kova::test::CaptureWindowWhenAsked(dialog, "tag_editor");
    dialog->Hide();
    return static_cast<int>(wxID_CANCEL);
  });
  ClickOn(Control("list_tag_edit"));
  EXPECT_TRUE(opened) << "the tag editor did not open";
}

TEST_F(WholeTextsScreen, TheTagEditorsKeyBoxIsWideEnoughForEveryKey) {
  TrackAtTheCursor("tone.wav");
  bool opened = false;
  hooks_.QueueDialogAction([&](wxDialog* dialog) {
    opened = true;
    dialog->Show();
    EXPECT_TRUE(kova::test::PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
    auto* key = dynamic_cast<wxComboBox*>(dialog->FindWindow(ID_TAG_KEY));
    EXPECT_NE(key, nullptr);
    if (key) {
      EXPECT_GT(key->GetCount(), 1u);
      for (unsigned i = 0; i < key->GetCount(); ++i) {
        // The room the toolkit says the box needs to show the text beside its button.
        const wxSize needed = key->GetSizeFromTextSize(TextWidth(*key, key->GetString(i)));
        EXPECT_GE(key->GetSize().x, needed.x) << "\"" << key->GetString(i) << "\" is cut";
      }
      EXPECT_TRUE(kova::test::WhollyInside(key, dialog));
    }
    kova::test::CaptureWindowWhenAsked(dialog, "tag_editor_key");
    dialog->Hide();
    return static_cast<int>(wxID_CANCEL);
  });
  ClickOn(Control("list_tag_edit"));
  EXPECT_TRUE(opened) << "the tag editor did not open";
}

TEST_F(WholeTextsScreen, TheTagEditorShowsANameThatIsNotUtf8WithItsBytesAsLatin1) {
  // "café.wav" as a Latin-1 system wrote it: the é is the single byte E9.
  const std::string bytes = dir_.file("caf\xe9.wav");
  ASSERT_TRUE(kova::test::WriteWav(bytes, kova::test::MakeSine(440.0, 1.0, 0.3)));
  CQZPlaylist* view = MainView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetCurrentList(), nullptr);
  view->GetCurrentList()->AddFile(PathFromFileSystemBytes(bytes), 0);
  ASSERT_EQ(view->GetCurrentList()->GetCount(), 1);
  view->SetMainCursor(0);

  wxString shown;
  hooks_.QueueDialogAction([&](wxDialog* dialog) {
    if (auto* name = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(ID_TAG_FILENAME)))
      shown = name->GetValue();
    return static_cast<int>(wxID_CANCEL);
  });
  ClickOn(Control("list_tag_edit"));
  EXPECT_EQ(shown,
            wxString::FromUTF8(dir_.path().c_str()) + wxString::FromUTF8("/caf\xc3\xa9.wav"));
}

// ---- The About box --------------------------------------------------------------------------

TEST_F(WholeTextsScreen, TheAboutBoxIsWideEnoughForItsTitle) {
  const wxString title = GetTextByName("txt_about");
  ASSERT_FALSE(title.empty());
  bool opened = false;
  hooks_.QueueDialogAction([&](wxDialog* dialog) {
    opened = true;
    EXPECT_EQ(dialog->GetTitle(), title) << "the title is whole, not shortened";
    EXPECT_EQ(dialog->GetParent(), MainFrame) << "the box stands over the main window";
    dialog->Show();
    EXPECT_TRUE(kova::test::PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
    kova::test::WaitForTheNextFrame(dialog);
    // A window manager's title bar: the title in bold, beside the window's buttons.
    const wxFont bold = dialog->GetFont().Bold();
    int titleWidth = 0, titleHeight = 0;
    dialog->GetTextExtent(title, &titleWidth, &titleHeight, nullptr, nullptr, &bold);
    EXPECT_GE(dialog->GetSize().x, titleWidth + 3 * titleHeight);
    // The message shows whole, and OK speaks the user's language.
    const wxString message = wxString(kQZApplicationTitle) + " - " + kQZProductVersion;
    bool messageShown = false;
    for (wxWindow* child : dialog->GetChildren()) {
      auto* text = dynamic_cast<wxStaticText*>(child);
      if (!text || text->GetLabelText() != message) continue;
      messageShown = true;
      EXPECT_GE(text->GetSize().x, TextWidth(*text, message));
      EXPECT_TRUE(kova::test::WhollyInside(text, dialog));
    }
    EXPECT_TRUE(messageShown);
    wxWindow* ok = dialog->FindWindow(wxID_OK);
    EXPECT_NE(ok, nullptr);
    if (ok) {
      EXPECT_EQ(ok->GetLabel(), GetTextByName("txt_ok"));
    }
    kova::test::CaptureWindowWhenAsked(dialog, "about");
    dialog->Hide();
    return static_cast<int>(wxID_OK);
  });
  ClickOn(Control("about"));
  EXPECT_TRUE(opened) << "no About box";
}

// ---- Names in the track list -----------------------------------------------------------------

TEST_F(WholeTextsScreen, ANameLongerThanItsColumnEndsInDots) {
  // Capitals and no descenders: every letter reaches from the baseline to the top, the dots
  // sit on the baseline only.
  TrackAtTheCursor("SHORT.wav");
  TrackAtTheCursor("A VERY LONG TRACK NAME THAT RUNS ON AND ON WELL PAST THE END OF ITS COLUMN.wav");
  CQZPlaylist* view = MainView();
  view->SetMainCursor(-1);
  CQZAbstractList* list = view->GetCurrentList();
  ASSERT_EQ(list->GetCount(), 2);
  // The column that shows the names.
  int column = -1;
  for (int i = 0; i < list->columnCount; ++i) {
    if (list->columns[i].visible && list->GetLineStrings(1)->columns[i].StartsWith("A VERY LONG"))
      column = i;
  }
  ASSERT_GE(column, 0) << "no column shows the name";
  view->UpdateCanvas();
  view->Refresh(false);
  kova::test::WaitForTheNextFrame(view);
  kova::test::CaptureWindowWhenAsked(view, "track_list");
  const TListColumn& c = list->columns[column];
  const CanvasPixels canvas = kova::test::ReadCanvas(view);
  const auto runsOfRow = [&](int row) {
    const int top = view->GetRowsTop() + row * view->GetRowHeight();
    return InkRuns(canvas, wxRect(c.x + 3, top + 1, c.width - 6, view->GetRowHeight() - 2));
  };

  const std::vector<InkRun> longName = runsOfRow(1);
  ASSERT_GE(longName.size(), 3u);
  int textTop = longName.front().top, textBottom = longName.front().bottom;
  for (const InkRun& run : longName) {
    textTop = std::min(textTop, run.top);
    textBottom = std::max(textBottom, run.bottom);
  }
  const int textHeight = textBottom - textTop + 1;
  ASSERT_GE(textHeight, 6);
  // The last two marks are dots on the baseline, not the cut pieces of letters (the first
  // dot may touch the letter before it).
  for (size_t i = longName.size() - 2; i < longName.size(); ++i) {
    const InkRun& dot = longName[i];
    EXPECT_GT(dot.top - textTop, textHeight / 2)
        << "mark " << i << " reaches up to row " << dot.top << " of " << textTop << ".."
        << textBottom;
    EXPECT_LE(dot.right - dot.left + 1, textHeight / 2) << "mark " << i;
  }
  // A name that fits is drawn whole: it ends in its last letter.
  const std::vector<InkRun> shortName = runsOfRow(0);
  ASSERT_FALSE(shortName.empty());
  EXPECT_LE(shortName.back().top - textTop, 1) << "the short name ends in a capital";
}

// ---- Numbers in the track list ---------------------------------------------------------------

// The marks one cell of a drawn row shows on the screen: the runs of ink of its text; none
// while the cell shows no text (the skin's background alone, whose shades are no text).
std::vector<InkRun> CellInk(const CanvasPixels& screen, CQZPlaylist* view, int column, int row) {
  const TListColumn& c = view->GetCurrentList()->columns[column];
  const int top = view->GetRowsTop() + row * view->GetRowHeight();
  const wxRect cell(c.x + 1, top, c.width - 2, view->GetRowHeight());
  const wxColour background = screen.At(cell.GetLeft(), cell.GetTop());
  int strongest = 0;
  for (int y = cell.GetTop(); y <= cell.GetBottom(); ++y) {
    for (int x = cell.GetLeft(); x <= cell.GetRight(); ++x) {
      const wxColour c = screen.At(x, y);
      strongest = std::max(strongest, std::abs(c.Red() - background.Red()) +
                                          std::abs(c.Green() - background.Green()) +
                                          std::abs(c.Blue() - background.Blue()));
    }
  }
  if (strongest < 150) return {};
  return InkRuns(screen, cell);
}

std::string Told(const std::vector<InkRun>& runs) {
  std::string told;
  for (const InkRun& run : runs) {
    told += "[x " + std::to_string(run.left) + ".." + std::to_string(run.right) + ", y " +
            std::to_string(run.top) + ".." + std::to_string(run.bottom) + "] ";
  }
  return told;
}

// A number in a right-aligned cell shows the same marks, reaching the same rows, as the same
// number in the left-aligned title cell of its row, which shows its text whole: every digit down
// to its baseline, the decimal point and both dots of a colon.
void ExpectTheSameMarks(const std::vector<InkRun>& cell, const std::vector<InkRun>& whole,
                        const std::string& what) {
  SCOPED_TRACE(what + ": the cell shows " + Told(cell) + "; whole: " + Told(whole));
  ASSERT_FALSE(whole.empty());
  ASSERT_EQ(cell.size(), whole.size()) << "marks are missing";
  for (size_t i = 0; i < cell.size(); ++i) {
    EXPECT_EQ(cell[i].right - cell[i].left, whole[i].right - whole[i].left) << "mark " << i;
    EXPECT_EQ(cell[i].top, whole[i].top) << "mark " << i;
    EXPECT_EQ(cell[i].bottom, whole[i].bottom) << "mark " << i << " is cut at its bottom";
  }
}

// The program on a desktop: openbox runs before it starts.
class WholeTextsOnADesktopScreen : public WholeTextsScreen {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    WholeTextsScreen::SetUpTheProgram();
  }
};

// The list's right-aligned numbers (the row number, the tempo, the time) show whole in every
// size of the default skin the DJ can choose in the settings, as the screen shows them.
TEST_F(WholeTextsOnADesktopScreen, TheListsNumbersShowWholeInEverySkin) {
  // The video window a start opens would stand over the list.
  ASSERT_NO_FATAL_FAILURE(kova::test::CloseTheVideoWindowWithItsCloseBox());
  for (const kova::defaultskin::SkinSize size : kova::defaultskin::kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    if (currentSkinWidth != size.width || currentSkinHeight != size.height) {
      ASSERT_NO_FATAL_FAILURE(
          kova::test::ChooseDefaultSkinInSettings(hooks_, size.width, size.height));
    }
    CQZPlaylist* view = MainView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(kova::test::BringUpTheViewOf(view)) << "the track list does not show";
    CQZAbstractList* list = view->GetCurrentList();
    ASSERT_NE(list, nullptr);
    list->Clear();
    // Each line's title repeats the number the line shows right-aligned: a tempo, a time, and
    // the line's own number (the third line's).
    // marks: the least number of marks the whole text shows (digits side by side may touch).
    const struct {
      const char* title;
      int column;
      size_t marks;
    } lines[] = {{"126.0", kColumnBpm, 3}, {"02:50", kColumnTime, 3}, {"3", kColumnNumber, 1}};
    for (const auto& each : lines) {
      TQZListElement line;
      line.columns[kColumnTitle] = each.title;
      line.columns[each.column] = each.title;
      line.columns[kColumnFileName] = wxString("/music/") + each.title + ".mp3";
      list->AddLine(&line, -1);
    }
    ASSERT_EQ(list->GetCount(), 3);
    view->SetMainCursor(-1);
    view->UpdateCanvas();
    view->Refresh(false);
    for (const auto& each : lines) {
      const TListColumn& c = list->columns[each.column];
      ASSERT_TRUE(c.visible && c.alignment == kColumnAlignRight) << each.title;
      ASSERT_LE(c.x + c.width, view->GetClientSize().x) << each.title << "'s column shows";
    }
    // What the display server shows, once the list's last line is drawn there.
    const wxRect onScreen(view->ClientToScreen(wxPoint(0, 0)), view->GetClientSize());
    const wxImage shown =
        kova::test::ScreenPixelsOnceShowing(onScreen, [&](const wxImage& image) {
          const CanvasPixels pixels = kova::test::PixelsOfImage(image);
          return !CellInk(pixels, view, kColumnTitle, 2).empty() &&
                 !CellInk(pixels, view, kColumnNumber, 2).empty();
        });
    const CanvasPixels screen = kova::test::PixelsOfImage(shown);
    kova::test::CaptureWindowWhenAsked(
        view, ("list_numbers_" + std::to_string(size.width) + "x" + std::to_string(size.height))
                  .c_str());
    for (int row = 0; row < 3; ++row) {
      const std::vector<InkRun> whole = CellInk(screen, view, kColumnTitle, row);
      // The title shows the decimal point and the colon apart from the digits.
      EXPECT_GE(whole.size(), lines[row].marks) << lines[row].title << ": " << Told(whole);
      ExpectTheSameMarks(CellInk(screen, view, lines[row].column, row), whole, lines[row].title);
    }
  }
}

// The DJ enlarges the list's font as far as it goes with the view's own key ("=", as "+"
// without Shift); the rows grow with it. Each row's number, right-aligned in its narrow column,
// still shows whole: the same marks, reaching the same pixel rows, as the same number in the
// row's wide title column.
TEST_F(WholeTextsOnADesktopScreen, TheListsNumbersShowWholeInTheLargestListFont) {
  ASSERT_NO_FATAL_FAILURE(kova::test::CloseTheVideoWindowWithItsCloseBox());
  CQZPlaylist* view = MainView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(kova::test::BringUpTheViewOf(view)) << "the track list does not show";
  CQZAbstractList* list = view->GetCurrentList();
  ASSERT_NE(list, nullptr);
  list->Clear();
  for (const char* number : {"1", "2", "3"}) {
    TQZListElement line;
    line.columns[kColumnTitle] = number;
    line.columns[kColumnFileName] = wxString("/music/") + number + ".mp3";
    list->AddLine(&line, -1);
  }
  view->SetMainCursor(-1);
  const int rowBefore = view->GetRowHeight();
  // A click on the list gives it the keyboard; then the key, as often as the font grows.
  kova::test::RealClick(view, view->GetClientSize().x / 2, view->GetClientSize().y - 30);
  ASSERT_TRUE(kova::test::PumpUntil([view] { return view->HasFocus(); }));
  for (int i = 0; i < 12; ++i) kova::test::RealChar('=');
  ASSERT_TRUE(kova::test::PumpUntil([view] { return view->fontAdjust == 10; }))
      << "the font grew " << view->fontAdjust << " steps";
  ASSERT_GT(view->GetRowHeight(), 2 * rowBefore) << "the rows grow with the font";
  view->SetMainCursor(-1);
  view->UpdateCanvas();
  view->Refresh(false);
  const TListColumn& numbers = list->columns[kColumnNumber];
  ASSERT_TRUE(numbers.visible && numbers.alignment == kColumnAlignRight);
  ASSERT_GE(view->GetClientSize().y, view->GetRowsTop() + 3 * view->GetRowHeight())
      << "the three rows show";

  const wxRect onScreen(view->ClientToScreen(wxPoint(0, 0)), view->GetClientSize());
  const wxImage shown = kova::test::ScreenPixelsOnceShowing(onScreen, [&](const wxImage& image) {
    const CanvasPixels pixels = kova::test::PixelsOfImage(image);
    return !CellInk(pixels, view, kColumnTitle, 2).empty() &&
           !CellInk(pixels, view, kColumnNumber, 2).empty();
  });
  const CanvasPixels screen = kova::test::PixelsOfImage(shown);
  kova::test::CaptureWindowWhenAsked(view, "list_numbers_largest_font");
  for (int row = 0; row < 3; ++row) {
    const std::vector<InkRun> whole = CellInk(screen, view, kColumnTitle, row);
    ASSERT_FALSE(whole.empty()) << "row " << row;
    // The digit is drawn at the full size of the font: taller than the rows were before.
    EXPECT_GT(whole.front().bottom - whole.front().top + 1, rowBefore) << "row " << row;
    ExpectTheSameMarks(CellInk(screen, view, kColumnNumber, row), whole,
                       "row number " + std::to_string(row + 1));
  }
}

}  // namespace
