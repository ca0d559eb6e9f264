// Texts of the started program that must show whole, or show that they go on: the tag
// editor's labels, the About box's title, and a track name longer than its column. Each is
// reached as the user reaches it: the skin's own buttons pressed through the display server.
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
#include "app/Tarnvale_wdr.h"
#include "common/QZActions.h"
#include "common/QZFileSystem.h"
#include "common/QZLanguages.h"
#include "fixtures/ControlProbes.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/ServerInput.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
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

}  // namespace
