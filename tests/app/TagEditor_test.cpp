// The tag editor on the main playlist view's cursor line: what an edit writes into the line,
// the song database and an MP3's tags, and what each failure leaves untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZLanguages.h"
#include "dsp/QZDataBase.h"
#include "fixtures/PlaylistViews.h"
#include "fixtures/RecordingAppServices.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TaggedFiles.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "platform/UiHooks.h"
#include "tags/QZTags.h"

namespace {

using kova::test::ScriptedUiHooks;
using namespace kova::test;

wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// What the user does in the dialog: field id to typed text, the key entry chosen (-1 none),
// and the button that ends it.
struct Edit {
  // Fields left out of the map stay as the dialog filled them, so a test names just what the user
  // types over.
  std::map<int, std::string> fields;
  // -1 has to stand for "not touched", because 0 is a real choice: the "--" entry.
  int keyEntry = -1;
  int answer = wxID_OK;
};

class TagEditorTest : public ::testing::Test {
 protected:
  // The order matters: the language texts and the database come before any window, and the view is
  // registered as the main playlist control before it is given a list. Either of the first two
  // lines may end the set-up early, and then view_ is still null when TearDown runs.
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    ASSERT_EQ(LoadLanguage(W(KOVA_SOURCE_DIR "/resources/languages/english.xml")), 1);
    InitSongDatabase(W(dir_.file("db.twx")));
    frame_ = std::make_unique<ShownSkinnedFrame>();
    hooks_ = std::make_unique<ScriptedUiHooks>();
    view_ = new CQZPlaylist(frame_->window(), kQZControlPlaylist, -1);
    QZBaseWindow::Controls[kQZControlPlaylist] = view_;
    PlacePlaylist(view_, 10, 10, 300, 200);
    list_ = MakeList(0);
    other_ = MakeList(2, "other");
    view_->ChangeCurrentList(list_.get(), 1);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a set-up that stopped early, hence the null check. The
    // view lets go of its list first, since the lists are owned by the fixture and not by the
    // window.
    if (view_) view_->ChangeCurrentList(nullptr, 0);
    QZBaseWindow::Controls[kQZControlPlaylist] = nullptr;
    frame_.reset();
    hooks_.reset();
    // Puts the recording services back, because the menu test installs others around the frame's
    // window, which is gone by now.
    kova::test::InstallRecordingAppServices();
    DeinitSongDatabase(W(dir_.file("db.twx")));
  }

  // A line for the file at path, with texts to edit, at the main cursor.
  void AddCursorLine(const std::string& path, const std::string& key = "C") {
    // Every column the dialog edits gets a known old value, so a test can tell "kept" from
    // "written": for example track "1" and year "1990" come back when a typed number is refused.
    TQZListElement line;
    line.columns[kColumnTitle] = "Old Title";
    line.columns[kColumnArtist] = "Old Artist";
    line.columns[kColumnAlbum] = "Old Album";
    line.columns[kColumnTrack] = "1";
    line.columns[kColumnYear] = "1990";
    line.columns[kColumnGenre] = "Pop";
    line.columns[kColumnComment] = "old";
    line.columns[kColumnKey] = W(key);
    line.columns[kColumnBpm] = "120.0";
    line.columns[kColumnFileName] = W(path);
    list_->AddLine(&line, -1);
    // The new line goes to the end and becomes the cursor line, so after several calls the cursor
    // is on the last one; a test that edits another line has to move it back.
    list_->SetMainCursor(list_->GetCount() - 1);
  }
  std::string Mp3(const std::string& name) {
    const std::string path = dir_.file(name);
    // A failure is returned as an empty path, because GoogleTest's ASSERT macros cannot be used in
    // a function that returns a value. Callers check for it where the file's content matters.
    if (!MakeUntaggedAudio(path)) return std::string();
    return path;
  }
  // Queues the user's part; shown collects what the dialog showed when it opened.
  void QueueEdit(const Edit& edit, std::function<void()> meanwhile = nullptr) {
    // The edit is captured by value, so a temporary may be passed in; the action runs later,
    // inside the editor's call. It first notes what the dialog showed, then types, then chooses
    // the key, then runs meanwhile while the dialog is still open, and last gives the answer that
    // ends it.
    hooks_->QueueDialogAction([this, edit, meanwhile](wxDialog* dialog) {
      shownTitle_ = dialog->GetTitle();
      if (auto* key = dynamic_cast<wxComboBox*>(dialog->FindWindow(ID_TAG_KEY)))
        shownKey_ = key->GetSelection();
      if (auto* title = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(ID_TAG_TITLE)))
        shownTitleField_ = title->GetValue();
      for (const auto& [id, text] : edit.fields) {
        // A field id that the dialog does not have is passed over in silence, so a wrong id shows
        // up later as an edit that did not arrive.
        if (auto* field = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id)))
          field->ChangeValue(W(text));
      }
      if (edit.keyEntry >= 0) {
        if (auto* key = dynamic_cast<wxComboBox*>(dialog->FindWindow(ID_TAG_KEY)))
          key->SetSelection(edit.keyEntry);
      }
      if (meanwhile) meanwhile();
      return edit.answer;
    });
  }
  std::string Column(int line, int column) {
    return list_->GetLineStrings(line)->columns[column].utf8_string();
  }
  // The database's key of the file, or -1 when it has no song of that name.
  int DatabaseKey(const std::string& fileName) {
    TQZDatabaseItem item;
    // Songs are looked up by bare file name, without the folder. A stored key of 0 is the "--"
    // entry, which is why a missing song is -1.
    return FindSongInDatabase(W(fileName), item) ? item.pitch_key : -1;
  }
  std::vector<wxString> Messages() {
    std::vector<wxString> messages;
    for (const auto& call : hooks_->MessageBoxCalls()) messages.push_back(call.message);
    return messages;
  }
  wxString Tag(const std::string& path, int field) {
    QZTag tag;
    wxString value;
    // Opens the file anew, so the value comes from the disk and not from anything the editor still
    // holds.
    tag.Open(W(path), 1, 0);
    tag.GetField(field, value);
    return value;
  }

  // Declared first so that it is destroyed last: the database and the audio files live in this
  // folder, and TearDown still needs the path.
  TempDir dir_;
  std::unique_ptr<ShownSkinnedFrame> frame_;
  std::unique_ptr<ScriptedUiHooks> hooks_;
  CQZPlaylist* view_ = nullptr;
  std::unique_ptr<CQZAbstractList> list_;
  std::unique_ptr<CQZAbstractList> other_;
  wxString shownTitle_;
  wxString shownTitleField_;
  // Starts at -2 because -1 is what a combo box reports with nothing selected; a dialog that did
  // not open therefore cannot pass for one without a key.
  int shownKey_ = -2;
};

const wxString kSavingError = "The song information could not be saved to the file.";

TEST_F(TagEditorTest, AnMp3EditReachesTheFileTheLineAndTheKeyTheDatabase) {
  const std::string path = Mp3("song.mp3");
  ASSERT_FALSE(path.empty());
  AddCursorLine(path);
  Edit edit;
  edit.fields = {{ID_TAG_TITLE, "New Title"}, {ID_TAG_ARTIST, "New Artist"},
                 {ID_TAG_ALBUM, "New Album"}, {ID_TAG_TRACK, "7"},
                 {ID_TAG_YEAR, "2001"},       {ID_TAG_GENRE, "House"},
                 {ID_TAG_COMMENT, "late"}};
  // The entries are "--" at 0, the major keys from 1 and the minor keys from 13, so "A" is 1 and
  // "Am" is 1 + 12 = 13. The same number is what the database is expected to hold.
  edit.keyEntry = 13;  // "Am"
  QueueEdit(edit);
  FEditFileInfo(-1, -1, -1);

  EXPECT_EQ(shownTitle_, "Song information");
  EXPECT_EQ(shownTitleField_, "Old Title");
  EXPECT_EQ(shownKey_, 4);  // "C"
  EXPECT_TRUE(Messages().empty());
  struct Expected {
    int column;
    const char* text;
  } expected[] = {{kColumnTitle, "New Title"}, {kColumnArtist, "New Artist"},
                  {kColumnAlbum, "New Album"}, {kColumnTrack, "7"},
                  {kColumnYear, "2001"},       {kColumnGenre, "House"},
                  {kColumnComment, "late"}};
  // One column number serves both reads: the line's columns and the tag's fields are numbered
  // alike.
  for (const Expected& e : expected) {
    EXPECT_EQ(Column(0, e.column), e.text) << e.column;
    EXPECT_EQ(Tag(path, e.column), e.text) << e.column;
  }
  EXPECT_EQ(Column(0, kColumnKey), "Am");
  EXPECT_EQ(Column(0, kColumnBpm), "120.0");
  EXPECT_EQ(DatabaseKey("song.mp3"), 13);
  EXPECT_EQ(Tag(path, kColumnKey), "");  // the key stays out of the file
}

TEST_F(TagEditorTest, TheLayoutGivesEveryControlItsSize) {
  wxDialog dialog(frame_->window(), wxID_ANY, "tags");
  // Builds the layout alone, without the editor around it, so this test needs neither a line nor a
  // queued answer.
  wxSizer* top = EditTagDialogFunc(&dialog, true, true);
  EXPECT_EQ(dialog.GetSizer(), top);
  struct Expected {
    int id;
    int width;
    int height;  // -1: the control's own
  } expected[] = {
      {ID_TAG_FILENAME, 410, -1},   {ID_TAG_TITLE, 340, -1},      {ID_TAG_ARTIST, 340, -1},
      {ID_TAG_ALBUM, 230, -1},      {ID_TAG_KEY, 50, -1},         {ID_TAG_TRACK, 50, -1},
      {ID_TAG_YEAR, 50, -1},        {ID_TAG_GENRE, 120, -1},      {ID_TAG_COMMENT, 340, 60},
      {ID_TAG_TITLE_LABEL, 60, -1}, {ID_TAG_ARTIST_LABEL, 60, -1}, {ID_TAG_ALBUM_LABEL, 60, -1},
      {ID_TAG_TRACK_LABEL, 60, -1}, {ID_TAG_COMMENT_LABEL, 60, -1}, {ID_TAG_KEY_LABEL, 40, -1},
      {ID_TAG_YEAR_LABEL, 40, -1},  {ID_TAG_GENRE_LABEL, 40, -1},
  };
  for (const Expected& e : expected) {
    wxWindow* control = dialog.FindWindow(e.id);
    ASSERT_NE(control, nullptr) << e.id;
    EXPECT_EQ(control->GetMinSize().x, e.width) << e.id;
    // Only the comment box has a fixed height, 60; the rows with -1 leave the height to the
    // control and are not checked.
    if (e.height > 0) {
      EXPECT_EQ(control->GetMinSize().y, e.height) << e.id;
    }
  }
  for (int id : {ID_TAG_KEY_LABEL, ID_TAG_YEAR_LABEL, ID_TAG_GENRE_LABEL})
    EXPECT_TRUE(dialog.FindWindow(id)->HasFlag(wxALIGN_RIGHT)) << id;
  EXPECT_TRUE(dynamic_cast<wxTextCtrl*>(dialog.FindWindow(ID_TAG_COMMENT))->IsMultiLine());
  auto* update = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(dialog.GetDefaultItem(), update);
  EXPECT_NE(dialog.FindWindow(wxID_CANCEL), nullptr);
  // These are the layout's own labels. Opened through the editor, the same boxes read "File name"
  // and "Song information", as the next test shows, because the language's texts replace them.
  EXPECT_EQ(FILE_SIZER->GetStaticBox()->GetLabel(), "Filename");
  EXPECT_EQ(TAG_SIZER->GetStaticBox()->GetLabel(), "Tag info");
}

TEST_F(TagEditorTest, TheDialogShowsTheLineAndTheLanguagesTexts) {
  AddCursorLine(dir_.file("any.mp3"), "am");
  wxString boxFile, boxTags, update, titleLabel;
  // The texts are copied out while the dialog is up, into locals that outlive it; the lambda may
  // hold them by reference because it runs within the editor's call below.
  hooks_->QueueDialogAction([&](wxDialog* dialog) {
    boxFile = FILE_SIZER->GetStaticBox()->GetLabel();
    boxTags = TAG_SIZER->GetStaticBox()->GetLabel();
    update = dialog->FindWindow(wxID_OK)->GetLabel();
    titleLabel = dialog->FindWindow(ID_TAG_TITLE_LABEL)->GetLabel();
    auto* key = dynamic_cast<wxComboBox*>(dialog->FindWindow(ID_TAG_KEY));
    EXPECT_EQ(key->GetCount(), 25u);
    EXPECT_EQ(key->GetString(0), "--");
    EXPECT_EQ(key->GetString(24), "G#m/Abm");
    EXPECT_EQ(key->GetSelection(), 13);  // a lower-case "am" shows "Am"
    auto* name = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(ID_TAG_FILENAME));
    EXPECT_FALSE(name->IsEditable());
    EXPECT_EQ(name->GetValue(), W(dir_.file("any.mp3")));
    return static_cast<int>(wxID_OK);  // nothing changed
  });
  FEditFileInfo(-1, -1, -1);
  EXPECT_EQ(boxFile, "File name");
  EXPECT_EQ(boxTags, "Song information");
  EXPECT_EQ(update, "Update");
  EXPECT_EQ(titleLabel, "Title");
  // The key left alone keeps the line's own spelling; nothing was written anywhere.
  EXPECT_EQ(Column(0, kColumnKey), "am");
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(DatabaseKey("any.mp3"), -1);
}

TEST_F(TagEditorTest, EndingWithoutAnEditWritesNothing) {
  const std::string path = Mp3("kept.mp3");
  ASSERT_FALSE(path.empty());
  const std::string before = ReadFileBytes(path);
  struct Case {
    const char* what;
    Edit edit;
  } cases[] = {
      {"Cancel", {{{ID_TAG_TITLE, "X"}}, 1, wxID_CANCEL}},
      {"No", {{{ID_TAG_TITLE, "X"}}, 1, wxID_NO}},
      {"Update without a change", {{{ID_TAG_TITLE, "Old Title"}}, -1, wxID_OK}},
      {"the same key chosen again", {{}, 4, wxID_OK}},
  };
  // All four cases share one file and one database name, so anything written by one case would
  // also be seen by those after it. The last case chooses entry 4, which is the "C" the line
  // already has, and so counts as no change.
  for (const Case& c : cases) {
    list_->Clear();
    AddCursorLine(path);
    QueueEdit(c.edit);
    FEditFileInfo(-1, -1, -1);
    EXPECT_EQ(Column(0, kColumnTitle), "Old Title") << c.what;
    EXPECT_EQ(Column(0, kColumnKey), "C") << c.what;
    EXPECT_EQ(DatabaseKey("kept.mp3"), -1) << c.what;
    EXPECT_EQ(ReadFileBytes(path), before) << c.what;
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(TagEditorTest, NumbersOnlyForTrackAndYear) {
  const std::string path = Mp3("numbers.mp3");
  ASSERT_FALSE(path.empty());
  struct Case {
    const char* track;
    const char* year;
    const char* lineTrack;
    const char* lineYear;
  } cases[] = {
      {"3/12", "1999", "1", "1999"},  // the slash drops the track, the year is still taken
      {"+4", "-", "+4", "1990"},
      {"", "2x", "", "1990"},
  };
  // Each number is judged by itself, and a refused one leaves the rest of the edit standing. An
  // empty track is accepted and clears the column, and "+4" passes with its sign, while a lone "-"
  // and "2x" are refused and the year stays "1990".
  for (const Case& c : cases) {
    list_->Clear();
    AddCursorLine(path);
    Edit edit;
    edit.fields = {{ID_TAG_TRACK, c.track}, {ID_TAG_YEAR, c.year}, {ID_TAG_TITLE, "Renamed"}};
    QueueEdit(edit);
    FEditFileInfo(-1, -1, -1);
    EXPECT_EQ(Column(0, kColumnTrack), c.lineTrack) << c.track;
    EXPECT_EQ(Column(0, kColumnYear), c.lineYear) << c.year;
    EXPECT_EQ(Column(0, kColumnTitle), "Renamed") << c.track;
  }
  EXPECT_EQ(Tag(path, kColumnTitle), "Renamed");
}

TEST_F(TagEditorTest, NoKeyAndTheBlankKeyEntry) {
  AddCursorLine(Mp3("keys.mp3"), "not a key");
  Edit choose;
  // The line's text matches no entry, so the dialog opens with nothing selected. Going from -1 to
  // 0 is therefore a change: the line gets "--" and the song enters the database with key 0.
  choose.keyEntry = 0;  // "--"
  QueueEdit(choose);
  FEditFileInfo(-1, -1, -1);
  EXPECT_EQ(shownKey_, -1);
  EXPECT_EQ(Column(0, kColumnKey), "--");
  EXPECT_EQ(DatabaseKey("keys.mp3"), 0);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(TagEditorTest, OtherFilesTakeTheLineAndTheKeyButNotTheTags) {
  const std::string path = dir_.file("tune.m4a");
  ASSERT_TRUE(MakeUntaggedAudio(path));
  const std::string before = ReadFileBytes(path);
  AddCursorLine(path);
  Edit edit;
  edit.fields = {{ID_TAG_TITLE, "Tune"}};
  edit.keyEntry = 1;  // "A"
  QueueEdit(edit);
  FEditFileInfo(-1, -1, -1);
  // One message, yet the line and the database keep the edit. An MP3 that cannot be written
  // behaves differently: there the line stays as it was.
  EXPECT_EQ(Messages(), std::vector<wxString>{kSavingError});
  EXPECT_EQ(Column(0, kColumnTitle), "Tune");
  EXPECT_EQ(Column(0, kColumnKey), "A");
  EXPECT_EQ(DatabaseKey("tune.m4a"), 1);
  EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(TagEditorTest, AnMp3ThatCannotBeWrittenKeepsFileAndLine) {
  struct Case {
    const char* what;
    bool readOnly;
    bool sizeLimit;
  } cases[] = {{"a read-only file", true, false}, {"a full disk", false, true}};
  for (const Case& c : cases) {
    // Each case has hooks of its own, so its message list starts empty. QueueEdit would queue on
    // the fixture's hooks, which is why the action is queued by hand here.
    auto hooks = std::make_unique<ScriptedUiHooks>();
    // The names differ because the database outlives a case: with a shared name, the key stored by
    // the first case would satisfy the check in the second.
    const std::string name = std::string(c.readOnly ? "locked" : "full") + ".mp3";
    const std::string path = Mp3(name);
    ASSERT_FALSE(path.empty());
    if (c.readOnly) chmod(path.c_str(), 0444);
    const std::string before = ReadFileBytes(path);
    list_->Clear();
    AddCursorLine(path);
    Edit edit;
    edit.fields = {{ID_TAG_TITLE, "A much longer title than the file could hold " +
                                      std::string(4000, 'x')}};
    edit.keyEntry = 2;  // "A#/Bb"
    hooks->QueueDialogAction([&](wxDialog* dialog) {
      dynamic_cast<wxTextCtrl*>(dialog->FindWindow(ID_TAG_TITLE))
          ->ChangeValue(W(edit.fields[ID_TAG_TITLE]));
      dynamic_cast<wxComboBox*>(dialog->FindWindow(ID_TAG_KEY))->SetSelection(edit.keyEntry);
      return static_cast<int>(wxID_OK);
    });
    {
      std::unique_ptr<ScopedFileSizeLimit> limit;
      if (c.sizeLimit) {
        // The limit is the file's present size, so it cannot grow by a single byte, and a title of
        // over 4000 characters cannot fit. It is lifted at the end of the block, before the
        // checks.
        limit = std::make_unique<ScopedFileSizeLimit>(before.size());
        if (!limit->active()) GTEST_SKIP() << "no file size limit here";
      }
      FEditFileInfo(-1, -1, -1);
    }
    std::vector<wxString> messages;
    for (const auto& call : hooks->MessageBoxCalls()) messages.push_back(call.message);
    EXPECT_EQ(messages, std::vector<wxString>{kSavingError}) << c.what;
    EXPECT_EQ(ReadFileBytes(path), before) << c.what;
    EXPECT_EQ(Column(0, kColumnTitle), "Old Title") << c.what;
    EXPECT_EQ(Column(0, kColumnKey), "C") << c.what;
    // The key goes to the database even though the file and the line keep their old state.
    EXPECT_EQ(DatabaseKey(name), 2) << c.what;
  }
}

TEST_F(TagEditorTest, AMissingFileChangesNothing) {
  AddCursorLine(dir_.file("gone.mp3"));
  Edit edit;
  edit.fields = {{ID_TAG_TITLE, "New"}};
  edit.keyEntry = 1;
  QueueEdit(edit);
  FEditFileInfo(-1, -1, -1);
  EXPECT_EQ(Messages(), std::vector<wxString>{kSavingError});
  EXPECT_EQ(Column(0, kColumnTitle), "Old Title");
  // Unlike a file that exists but cannot be written, a missing one does not get its key into the
  // database either.
  EXPECT_EQ(DatabaseKey("gone.mp3"), -1);
}

TEST_F(TagEditorTest, AListChangedUnderTheOpenDialogKeepsItsLines) {
  const std::string path = Mp3("edited.mp3");
  ASSERT_FALSE(path.empty());
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    CQZAbstractList* shownAfter;
  } cases[] = {
      {"another list shown", [this] { view_->ChangeCurrentList(other_.get(), 1); }, other_.get()},
      {"the edited line removed", [this] { list_->Remove(1, 0); }, list_.get()},
  };
  for (const Case& c : cases) {
    // The first case leaves the other list on show, so each case begins by bringing the edited one
    // back.
    view_->ChangeCurrentList(list_.get(), 1);
    list_->Clear();
    AddCursorLine(dir_.file("first.mp3"));
    AddCursorLine(path);
    AddCursorLine(dir_.file("third.mp3"));
    list_->SetMainCursor(1);
    Edit edit;
    edit.fields = {{ID_TAG_TITLE, "Edited"}};
    edit.keyEntry = 3;  // "B"
    QueueEdit(edit, c.meanwhile);
    FEditFileInfo(-1, -1, -1);
    EXPECT_EQ(view_->GetCurrentList(), c.shownAfter) << c.what;
    for (CQZAbstractList* list : {list_.get(), other_.get()}) {
      for (int i = 0; i < list->GetCount(); ++i)
        EXPECT_NE(list->GetLineStrings(i)->columns[kColumnTitle], "Edited") << c.what;
    }
    // The tags and the key belong to the file and not to a place in a list, so they are saved
    // although the line is no longer there to update.
    EXPECT_EQ(Tag(path, kColumnTitle), "Edited") << c.what;
    EXPECT_EQ(DatabaseKey("edited.mp3"), 3) << c.what;
  }
}

TEST_F(TagEditorTest, NothingToEditShowsNothing) {
  // No line at the cursor, then no list at all.
  FEditFileInfo(-1, -1, -1);
  view_->ChangeCurrentList(nullptr, 0);
  FEditFileInfo(-1, -1, -1);
  EXPECT_TRUE(hooks_->ModalDialogCalls().empty());
}

TEST_F(TagEditorTest, ThePlaylistMenuEntryRunsTheEditor) {
  // Goes through the application's service table, as the menu does, instead of calling the editor
  // directly.
  kova::test::InstallAppServicesAround(frame_->window());
  AddCursorLine(Mp3("menu.mp3"));
  QueueEdit(Edit{{{ID_TAG_TITLE, "From the menu"}}, -1, wxID_OK});
  GetAppServices().editFileInfo(-1, -1, -1);
  EXPECT_EQ(Column(0, kColumnTitle), "From the menu");
}

}  // namespace
