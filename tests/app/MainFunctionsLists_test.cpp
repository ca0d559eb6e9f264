// The list actions: saving and loading lists, clearing and removing, filters by media type,
// pre-listening with the preview player, the search field, and the analysis entries.
#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "dsp/QZPreviewPlayer.h"
#include "fixtures/PlaylistViews.h"
#include "fixtures/RecordingAppServices.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAnalysisQueue.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZEditText.h"
#include "gui/QZSlider.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::ScriptedUiHooks;
using namespace kova::test;

// Runs the list actions on a shown skinned frame that holds a playlist view and a browser, and
// checks what they leave in the lists, the buttons and the search field. Scripted hooks stand in
// for file choosers and message boxes, so a test queues the DJ's answer first, calls the action
// next and reads the recorded calls last. The actions and the tests meet in global state: the
// table of controls, the playlists folder, the preview player and the analysis queues. Songs added
// through a list's worker show up once the test pumps events and calls that list's timer callback.
wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// The frame and the hooks are owned here; the browser is a raw pointer that TearDown deletes. The
// view and the list are borrowed, and the list belongs to a slot of the browser, so it must not be
// used once the browser is gone.
class ListActionsTest : public ::testing::Test {
 protected:
  // The order matters: the view must exist before the browser that takes it, and the browser
  // before its list can be picked out and shown in the view. An assertion that fails here leaves
  // the later members null.
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    // Expected messages are looked up with GetTextByName, so the language has to be loaded before
    // any test compares a text.
    ASSERT_EQ(LoadLanguage(W(KOVA_SOURCE_DIR "/resources/languages/english.xml")), 1);
    frame_ = std::make_unique<ShownSkinnedFrame>();
    hooks_ = std::make_unique<ScriptedUiHooks>();
    view_ = new CQZPlaylist(frame_->window(), kQZControlPlaylist, -1);
    QZBaseWindow::Controls[kQZControlPlaylist] = view_;
    PlacePlaylist(view_, 10, 10, 300, 200);
    browser_ = new CQZBrowser(frame_->window(), kQZControlBrowser, -1, view_, nullptr);
    QZBaseWindow::Controls[kQZControlBrowser] = browser_;
    // The tests work on the browser's own database list rather than a separate one, so that
    // filters and searches that go over the browser's lists reach it too.
    list_ = browser_->lists[browser_->databaseSlot].list;
    SetTestColumns(*list_);
    view_->ChangeCurrentList(list_, 0);
    InstallListActions();
    kova::test::InstallAppServicesAround(frame_->window());
    thePlaylistsDir = W(dir_.path() + "/");
  }
  // Googletest calls this even when SetUp stopped at a failed assertion; the browser pointer is
  // then still null and deleting it does nothing. The browser goes before the frame whose window
  // it was built on.
  void TearDown() override {
    delete browser_;
    // The control table is static and outlives the test, so an entry left behind would point into
    // a destroyed frame. These are the action numbers the tests fill in; a test that places a
    // control under a new number has to add it here.
    for (int action : {24, 43, 44, 45, 46, 196, 367}) QZBaseWindow::Controls[action] = nullptr;
    frame_.reset();
    hooks_.reset();
    kova::test::InstallRecordingAppServices();
    theAnalysisResultApplier = nullptr;
  }

  // Appends one line per title with a made-up path: "b" becomes "/music/b.mp3" with the default
  // folder. The files need not exist as long as a test does not open them.
  void AddTitles(CQZAbstractList* list, const std::vector<std::string>& titles,
                 const std::string& folder = "/music/") {
    for (const std::string& title : titles) {
      TQZListElement line;
      line.columns[kColumnTitle] = W(title);
      line.columns[kColumnFileName] = W(folder + title + ".mp3");
      list->AddLine(&line, -1);
    }
  }
  // Makes a 40 x 20 button at height 250 and enters it in the control table, replacing what stood
  // under that action. Callers space x by 50 so the buttons do not overlap. Without isSwitch the
  // button keeps no lit state, which the end of the filter test relies on.
  CQZButton* PlaceButton(int action, int x, bool isSwitch) {
    auto* button = new CQZButton(frame_->window(), action, -1);
    CQZParameterList params;
    params.SetStr("posx", std::to_string(x).c_str());
    params.SetStr("posy", "250");
    params.SetStr("width", "40");
    params.SetStr("height", "20");
    if (isSwitch) params.SetStr("isswitch", "yes");
    button->RefreshCoordinates(&params);
    QZBaseWindow::Controls[action] = button;
    return button;
  }
  // Both halves of a click, at a point inside the 40 x 20 button, handed straight to the control
  // without the display server.
  void Press(CQZButton* button) {
    button->EmulateAction(kQZInputPress, 0, 3, 3, 1, -1, 0, -1, -1, -1, L' ', -1);
    button->EmulateAction(kQZInputRelease, 0, 3, 3, 1, -1, 0, -1, -1, -1, L' ', -1);
  }
  // Counts the boxes since the test began, not since the last action, so an unchanged number means
  // that nothing was asked.
  size_t Questions() const { return hooks_->MessageBoxCalls().size(); }

  TempDir dir_;
  std::unique_ptr<ShownSkinnedFrame> frame_;
  std::unique_ptr<ScriptedUiHooks> hooks_;
  CQZPlaylist* view_ = nullptr;
  CQZBrowser* browser_ = nullptr;
  CQZAbstractList* list_ = nullptr;
};

// ---- Lists ----------------------------------------------------------------------------------

TEST_F(ListActionsTest, SaveNames) {
  AddTitles(list_, {"one", "two"});
  // The extension is added when the name has none. The second row shows that ".twl" counts in
  // capitals and in the middle of a name; the third that it is not doubled.
  struct Row {
    std::string chosen, written;
  } rows[] = {
      {"set", "set.twl"},
      {"keep.TWL.old", "keep.TWL.old"},
      {"mix.twl", "mix.twl"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.chosen);
    hooks_->QueueFileChoice(true, {W(dir_.file(row.chosen))});
    FSaveList(-1, -1, -1);
    EXPECT_TRUE(wxFileName::FileExists(W(dir_.file(row.written))));
  }
  const auto calls = hooks_->FileChooserCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].title, GetTextByName("txt_saveas_list_title"));
  EXPECT_EQ(calls[0].wildcard, "List (*.twl)|*.twl");
  EXPECT_EQ(calls[0].folder, thePlaylistsDir);
  EXPECT_TRUE(calls[0].style & wxFD_OVERWRITE_PROMPT);

  // A cancelled chooser writes nothing; a folder that does not exist is reported.
  FSaveList(-1, -1, -1);
  // The folder "missing" is never made, so the write itself fails after the chooser has returned a
  // path.
  const std::string bad = dir_.file("missing/list.twl");
  hooks_->QueueFileChoice(true, {W(bad)});
  FSaveList(-1, -1, -1);
  ASSERT_FALSE(hooks_->MessageBoxCalls().empty());
  EXPECT_EQ(hooks_->MessageBoxCalls().back().message,
            GetTextByName("txt_cant_save_database") + " - " + W(bad));

  // Saving a searching list asks first; no stops before the chooser.
  view_->Search("one");
  hooks_->QueueAnswer(wxNO);
  // Taken just before the call, so an equal count afterwards proves that the refusal came before a
  // chooser opened.
  const size_t choosers = hooks_->FileChooserCalls().size();
  FSaveList(-1, -1, -1);
  EXPECT_EQ(hooks_->MessageBoxCalls().back().message, GetTextByName("txt_confirm_save_searching"));
  EXPECT_EQ(hooks_->FileChooserCalls().size(), choosers);
}

TEST_F(ListActionsTest, LoadReplacesAppendsAndReportsFailures) {
  CQZAbstractList saved;
  AddTitles(&saved, {"a", "b"});
  const std::string file = dir_.file("ab.twl");
  ASSERT_EQ(saved.SaveListContents(W(file), 0), 1);
  // Titles that differ from those in the file, so that replacing (a, b) cannot be mistaken for
  // appending (x, y, z, a, b).
  AddTitles(list_, {"x", "y", "z"});

  hooks_->QueueFileChoice(true, {W(file)});
  FLoadList(-1, -1, -1);  // "list_load": replaces
  EXPECT_EQ(ListTitles(*list_), (std::vector<std::string>{"a", "b"}));
  hooks_->QueueFileChoice(true, {W(file)});
  FLoadList(100, -1, -1);  // the add dialog's import: appends
  EXPECT_EQ(ListTitles(*list_), (std::vector<std::string>{"a", "b", "a", "b"}));
  EXPECT_EQ(hooks_->FileChooserCalls()[0].wildcard, "List (*.twl, *.m3u)|*.twl;*.m3u");
  EXPECT_EQ(hooks_->FileChooserCalls()[0].title, GetTextByName("txt_load_list_title"));

  // A playlist is always appended (through the list's worker).
  const std::string wav = dir_.file("tone.wav");
  ASSERT_TRUE(WriteWav(wav, MakeSine(440, 0.5)));
  const std::string m3u = dir_.write("p.m3u", "#EXTM3U\n" + wav + "\n");
  hooks_->QueueFileChoice(true, {W(m3u)});
  FLoadList(-1, -1, -1);
  // The action returns before the song is in the list. The four lines so far plus the playlist's
  // one make five, and the new one has index 4.
  ASSERT_TRUE(PumpUntil([&] {
    list_->UpdateTimerCallback();
    return list_->GetCount() == 5;
  }));
  EXPECT_EQ(list_->GetLineStrings(4)->columns[kColumnFileName], W(wav));

  // A damaged file: the message with the path, and the list as it was.
  const std::string broken = dir_.write("broken.twl", "<list><song");
  // The XML breaks off inside a tag. The same arguments replaced the contents earlier, so a count
  // still at 5 shows that a load that fails does not empty the list first.
  hooks_->QueueFileChoice(true, {W(broken)});
  FLoadList(-1, -1, -1);
  EXPECT_EQ(list_->GetCount(), 5);
  ASSERT_FALSE(hooks_->MessageBoxCalls().empty());
  EXPECT_EQ(hooks_->MessageBoxCalls().back().message,
            GetTextByName("txt_file_not_loaded") + " - " + W(broken));
}

TEST_F(ListActionsTest, AddFilesAndFolderGoThroughTheWorker) {
  const std::string a = dir_.file("in/a.wav"), b = dir_.file("in/sub/b.wav");
  wxFileName::Mkdir(W(dir_.file("in/sub")), 0777, wxPATH_MKDIR_FULL);
  ASSERT_TRUE(WriteWav(a, MakeSine(440, 0.3)));
  ASSERT_TRUE(WriteWav(b, MakeSine(220, 0.3)));
  hooks_->QueueFileChoice(true, {W(a), W(b)});
  FAddFiles(-1, -1, -1);
  ASSERT_TRUE(PumpUntil([&] {
    list_->UpdateTimerCallback();
    return list_->GetCount() == 2;
  }));
  EXPECT_TRUE(hooks_->FileChooserCalls()[0].style & wxFD_MULTIPLE);
  // The folder holds the two songs the list has and two new ones, z.wav the last the scan
  // reaches (subfolders first): only the new ones are added, in the scan's order.
  const std::string c = dir_.file("in/sub/c.wav"), z = dir_.file("in/z.wav");
  ASSERT_TRUE(WriteWav(c, MakeSine(330, 0.3)));
  ASSERT_TRUE(WriteWav(z, MakeSine(550, 0.3)));
  hooks_->QueueFileChoice(true, {W(dir_.file("in"))});
  FAddDir(-1, -1, -1);
  // Tests the count first, because an empty list would otherwise be asked for line -1.
  const auto lastIs = [&](const std::string& file) {
    const int count = list_->GetCount();
    return count > 0 && list_->GetLineStrings(count - 1)->columns[kColumnFileName] == W(file);
  };
  // Waits for the last file of the scan and not for a count of 4: a wait on the count could end
  // while a wrongly repeated song was still on its way. With z.wav in, the count of 4 below shows
  // that a.wav and b.wav were not added twice.
  ASSERT_TRUE(PumpUntil([&] {
    list_->UpdateTimerCallback();
    return lastIs(z);
  }));
  ASSERT_EQ(list_->GetCount(), 4);
  EXPECT_EQ(list_->GetLineStrings(2)->columns[kColumnFileName], W(c));
  EXPECT_EQ(hooks_->FileChooserCalls()[1].style, -1);  // the folder chooser
  EXPECT_EQ(hooks_->FileChooserCalls()[1].title, GetTextByName("txt_addfolder_title"));
}

// ---- Lines ----------------------------------------------------------------------------------

TEST_F(ListActionsTest, ClearAndRemoveAsk) {
  FClearList(-1, -1, -1);  // empty: nothing asked
  EXPECT_EQ(Questions(), 0u);
  AddTitles(list_, {"a", "b", "c", "d"});
  hooks_->QueueAnswer(wxNO);
  FClearList(-1, -1, -1);
  EXPECT_EQ(list_->GetCount(), 4);
  EXPECT_EQ(hooks_->MessageBoxCalls().back().message, GetTextByName("txt_confirm_clear_list"));
  EXPECT_EQ(hooks_->MessageBoxCalls().back().caption, GetTextByName("txt_confirm_clear"));

  // Nothing selected: the main-cursor line goes without a question.
  view_->SetMainCursor(1);
  FRemoveLine(-1, -1, -1);
  EXPECT_EQ(ListTitles(*list_), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(Questions(), 1u);
  list_->Insert(0, 1);
  list_->Insert(2, 1);
  hooks_->QueueAnswer(wxNO);
  FRemoveLine(-1, -1, -1);
  EXPECT_EQ(list_->GetCount(), 3);
  hooks_->QueueAnswer(wxYES);
  FRemoveLine(-1, -1, -1);
  EXPECT_EQ(ListTitles(*list_), std::vector<std::string>{"c"});

  // Moving and highlighting act on the main-cursor line.
  AddTitles(list_, {"e"});
  view_->SetMainCursor(1);
  FDragLineUp(-1, -1, -1);
  EXPECT_EQ(ListTitles(*list_), (std::vector<std::string>{"e", "c"}));
  FDragLineDown(-1, -1, -1);
  EXPECT_EQ(ListTitles(*list_), (std::vector<std::string>{"c", "e"}));
  // The second argument is the value stored in the line; -1 takes the highlight off again.
  FSetHighlightColor(1, 4, -1);
  EXPECT_EQ(list_->GetLineStrings(1)->highlight, 4);
  FSetHighlightColor(1, -1, -1);
  EXPECT_EQ(list_->GetLineStrings(1)->highlight, -1);

  // While searching the question says so; yes ends the search and empties the list.
  view_->Search("c");
  hooks_->QueueAnswer(wxYES);
  FClearList(-1, -1, -1);
  EXPECT_EQ(hooks_->MessageBoxCalls().back().message,
            GetTextByName("txt_confirm_clear_list_searching"));
  EXPECT_FALSE(list_->IsSearching());
  EXPECT_EQ(list_->GetCount(), 0);
}

// ---- Filters --------------------------------------------------------------------------------

TEST_F(ListActionsTest, FilterButtons) {
  AddTitles(list_, {"audio", "video", "karaoke"});
  // The media types 0, 1 and 2 are the tags the three buttons get below, so a press keeps the
  // lines whose type equals its tag; the tag -1 stands for no filter.
  for (int i = 0; i < 3; ++i) list_->GetLineStrings(i)->mediatype = i;
  CQZAbstractList* other = browser_->lists[browser_->historySlot].list;
  // A second list with a single line of type 1 shows that a filter reaches lists not on view: the
  // line stays under video (1) and disappears under audio (0).
  AddTitles(other, {"v2"});
  other->GetLineStrings(0)->mediatype = 1;
  CQZButton* audio = PlaceButton(44, 10, true);
  CQZButton* video = PlaceButton(45, 60, true);
  CQZButton* karaoke = PlaceButton(46, 110, true);
  CQZButton* all = PlaceButton(43, 160, false);
  int tag = 0;
  for (CQZButton* button : {audio, video, karaoke}) {
    button->SetTag(tag++);
    button->OnLeftClick = FSetFiltering;
  }
  all->SetTag(-1);
  all->OnLeftClick = FSetFiltering;
  QZBaseWindow::Controls[43] = all;

  Press(video);
  EXPECT_EQ(ListTitles(*list_), std::vector<std::string>{"video"});
  EXPECT_EQ(other->GetCount(), 1);
  // The three buttons act as one group: lighting one puts the others out.
  EXPECT_EQ(std::vector<int>({audio->GetSwitched(), video->GetSwitched(), karaoke->GetSwitched()}),
            (std::vector<int>{0, 1, 0}));
  Press(audio);
  EXPECT_EQ(ListTitles(*list_), std::vector<std::string>{"audio"});
  EXPECT_EQ(other->GetCount(), 0);
  EXPECT_EQ(std::vector<int>({audio->GetSwitched(), video->GetSwitched(), karaoke->GetSwitched()}),
            (std::vector<int>{1, 0, 0}));
  Press(audio);  // pressed again, unlit: every filter ends
  EXPECT_EQ(list_->GetCount(), 3);
  EXPECT_EQ(other->GetCount(), 1);
  EXPECT_EQ(audio->GetSwitched(), 0);
  Press(karaoke);
  EXPECT_EQ(ListTitles(*list_), std::vector<std::string>{"karaoke"});
  Press(all);
  EXPECT_EQ(list_->GetCount(), 3);
  EXPECT_EQ(karaoke->GetSwitched(), 0);

  // Without "isswitch" a media button always reads unlit: its press ends the filter.
  CQZButton* plain = PlaceButton(45, 60, false);
  plain->SetTag(1);
  plain->OnLeftClick = FSetFiltering;
  Press(karaoke);
  ASSERT_EQ(list_->GetCount(), 1);
  Press(plain);
  EXPECT_EQ(list_->GetCount(), 3);
}

// ---- Pre-listening --------------------------------------------------------------------------

TEST_F(ListActionsTest, PreListeningWithThePreviewPlayer) {
  // Different lengths make the slider's range tell the files apart. The range is the player's
  // length divided by 100: 441 for one second and 882 for two, which fits 44100 samples a second.
  const std::string first = dir_.file("first.wav"), second = dir_.file("second.wav");
  ASSERT_TRUE(WriteWav(first, MakeSine(440, 1.0)));
  ASSERT_TRUE(WriteWav(second, MakeSine(660, 2.0)));
  for (const std::string& path : {first, second}) {
    TQZListElement line;
    line.columns[kColumnFileName] = W(path);
    list_->AddLine(&line, -1);
  }
  CQZButton* button = PlaceButton(24, 10, true);
  auto* slider = new CQZSlider(frame_->window(), 196, -1);
  QZBaseWindow::Controls[196] = slider;
  CQZPreviewPlayer player(0, 1, 1);
  PreviewPlayer = &player;

  view_->SetMainCursor(0);
  // Called as the button does it: the same call starts and then stops. The menu's form below, with
  // -1 and 10, also compares the cursor line with the file playing.
  FPreview(0, -1, -1);
  EXPECT_EQ(player.GetPlaying(), 1);
  EXPECT_EQ(player.fileName, W(first));
  EXPECT_EQ(button->GetSwitched(), 1);
  EXPECT_EQ(slider->GetMax(), player.GetLength() / 100);
  EXPECT_EQ(slider->GetMax(), 441);
  FPreview(0, -1, -1);  // pressed again: stops
  EXPECT_EQ(player.GetPlaying(), 0);
  EXPECT_EQ(button->GetSwitched(), 0);

  // The menu entry: on the line playing it stops; on another line it switches.
  FPreview(-1, 10, -1);
  EXPECT_EQ(player.GetPlaying(), 1);
  view_->SetMainCursor(1);
  FPreview(-1, 10, -1);
  EXPECT_EQ(player.fileName, W(second));
  EXPECT_EQ(slider->GetMax(), 882);
  FPreview(-1, 10, -1);
  EXPECT_EQ(player.GetPlaying(), 0);
  EXPECT_EQ(button->GetSwitched(), 0);

  // A double click plays the row; the end callback closes and unlights.
  FPlaylist_DClick(0, 370, -1);
  EXPECT_EQ(player.fileName, W(first));
  EXPECT_EQ(button->GetSwitched(), 1);
  FPreviewEnded(0, 0, 0);
  EXPECT_EQ(player.GetPlaying(), 0);
  EXPECT_EQ(button->GetSwitched(), 0);

  // A file the player cannot open leaves the button unlit; no cursor closes the player.
  TQZListElement missing;
  missing.columns[kColumnFileName] = W(dir_.file("gone.wav"));
  list_->AddLine(&missing, -1);
  view_->SetMainCursor(2);
  FPreview(0, -1, -1);
  EXPECT_EQ(button->GetSwitched(), 0);
  view_->SetMainCursor(0);
  FPreview(0, -1, -1);
  ASSERT_EQ(player.GetPlaying(), 1);
  // The cursor is taken away while a song plays, so the next call has no line to play and must
  // still close the player.
  list_->SetMainCursor(-1);
  FPreview(0, -1, -1);
  EXPECT_EQ(player.GetPlaying(), 0);
  // The player lives on this test's stack, so the global pointer has to be cleared before the test
  // returns.
  PreviewPlayer = nullptr;
}

// ---- Search ---------------------------------------------------------------------------------

TEST_F(ListActionsTest, SearchFieldTypingAndEscape) {
  AddTitles(list_, {"red", "green", "blue", "greenish"});
  auto* field = new CQZEditText(frame_->window(), 367, -1);
  CQZParameterList params;
  params.SetStr("posx", "10");
  params.SetStr("posy", "300");
  params.SetStr("width", "100");
  params.SetStr("height", "20");
  field->RefreshCoordinates(&params);
  QZBaseWindow::Controls[367] = field;
  field->SetOnCaptionChange(FSearchCaptionChange);
  field->SetOnFocusChange(FSearchFocusChange);

  // Setting the caption runs the change callback, as typing would, so the search is already on
  // when the call returns.
  field->SetCaption("gree");
  EXPECT_TRUE(list_->IsSearching());
  EXPECT_EQ(ListTitles(*list_), (std::vector<std::string>{"green", "greenish"}));
  field->SetCaption("greenis");
  EXPECT_EQ(ListTitles(*list_), std::vector<std::string>{"greenish"});

  wxKeyEvent escape(wxEVT_CHAR);
  escape.m_keyCode = 27;
  // Escape puts the placeholder in the field while the change callback is still attached. The list
  // must not be searching afterwards: the placeholder is not taken for a search text.
  FSearchCharCallback(escape);
  EXPECT_FALSE(list_->IsSearching());
  EXPECT_EQ(list_->GetCount(), 4);
  EXPECT_EQ(field->GetCaption(), GetTextByName("txt_search_song_msg"));

  // Gaining the focus empties the placeholder; leaving an empty field ends the search.
  FSearchFocusChange(1, 0, -1);
  EXPECT_EQ(field->GetCaption(), "");
  field->SetCaption("blue");
  FSearchFocusChange(0, 0, -1);
  EXPECT_TRUE(list_->IsSearching());  // text kept: the search goes on
  field->SetCaption("");
  FSearchFocusChange(0, 0, -1);
  EXPECT_FALSE(list_->IsSearching());
  EXPECT_EQ(field->GetCaption(), GetTextByName("txt_search_song_msg"));

  // A letter is left to the field; Escape is not.
  wxKeyEvent letter(wxEVT_CHAR);
  letter.m_keyCode = 'q';
  FSearchCharCallback(letter);
  // A skipped event goes on to the toolkit's own handling, which is what types the letter. An
  // event not skipped ends in the callback.
  EXPECT_TRUE(letter.GetSkipped());
  wxKeyEvent again(wxEVT_CHAR);
  again.m_keyCode = 27;
  FSearchCharCallback(again);
  EXPECT_FALSE(again.GetSkipped());
}

TEST_F(ListActionsTest, SearchOverAllListsSkipsTheHistory) {
  AddTitles(list_, {"song one"});
  AddTitles(browser_->lists[browser_->historySlot].list, {"song history"});
  const int other = browser_->AddList("mine", nullptr);
  AddTitles(browser_->lists[other].list, {"song mine"});
  browser_->SetSearchAllLists(1);
  // All three lists hold a match. The list on view comes first, the matches of the others follow
  // it, and the history's is left out.
  view_->Search("song");
  EXPECT_EQ(ListTitles(*list_), (std::vector<std::string>{"song one", "song mine"}));
  view_->EndSearching();
  browser_->SetSearchAllLists(0);
  // Searching again with the switch off also shows that ending the search took the borrowed "song
  // mine" line out of the list.
  view_->Search("song");
  EXPECT_EQ(ListTitles(*list_), std::vector<std::string>{"song one"});
  view_->EndSearching();
}

// ---- Analysis entries -----------------------------------------------------------------------

std::vector<std::string> Queued() {
  std::vector<std::string> paths;
  for (int i = 0; i < analyzeFifoListNext->GetCount(); ++i) {
    void* ptr = nullptr;
    int a = 0, b = 0;
    analyzeFifoListNext->GetElement(i, ptr, a, b);
    paths.push_back(static_cast<wxString*>(ptr)->utf8_string());
  }
  return paths;
}

TEST_F(ListActionsTest, AnalysisEntriesQueueAndResultsReachEveryList) {
  InitAnalysisQueues();
  AddTitles(list_, {"a", "b", "c"});
  view_->SetMainCursor(1);
  FAnalyzeSongFromCursor(-1, -1, -1);
  EXPECT_EQ(Queued(), std::vector<std::string>{"/music/b.mp3"});
  // Once lines are selected they count instead of the cursor: a and c are queued, and b, still
  // under the cursor, is not queued a second time.
  list_->Insert(0, 1);
  list_->Insert(2, 1);
  FAnalyzeSongFromCursor(-1, -1, -1);
  EXPECT_EQ(Queued(), (std::vector<std::string>{"/music/b.mp3", "/music/a.mp3", "/music/c.mp3"}));
  hooks_->QueueAnswer(wxNO);
  FAnalyzeAllSongsFromList(-1, -1, -1);
  EXPECT_EQ(Queued().size(), 3u);
  EXPECT_EQ(hooks_->MessageBoxCalls().back().message, GetTextByName("txt_confirm_analyze_all"));
  // The three songs are queued again although they already wait, 3 + 3 = 6: the queue does not
  // drop duplicates.
  hooks_->QueueAnswer(wxYES);
  FAnalyzeAllSongsFromList(-1, -1, -1);
  EXPECT_EQ(Queued().size(), 6u);

  // A result updates the lines of that file in every list.
  CQZAbstractList* history = browser_->lists[browser_->historySlot].list;
  // The same file name in another folder. The result carries "/music/b.mp3", yet this line is
  // updated too, so lines are matched by file name and not by full path.
  AddTitles(history, {"b"}, "/elsewhere/");
  wxString name = "b.mp3", path = "/music/b.mp3";
  char key[] = "Am";
  // Handing in a result raises the signal but leaves the lists alone; the call that processes one
  // finished item then writes it into them.
  FAnalyzeSongAddToDoneList(name, path, 128.0f, 200000, -1, key);
  ASSERT_EQ(theBackgroundProcessingAnalyzeSignal.load(), 1);
  FAnalyzeSongProcessDoneList1Item();
  for (CQZAbstractList* list : {list_, history}) {
    // The line for "b" is at index 1 in the database list and at index 0 in the history.
    const TQZListElement* line = list == list_ ? list->GetLineStrings(1) : list->GetLineStrings(0);
    EXPECT_EQ(line->columns[kColumnBpm], FormatBpmText(128.0f));
    EXPECT_EQ(line->columns[kColumnTime], FormatDurationText(200000));
    EXPECT_EQ(line->columns[kColumnKey], "Am");
  }
  EXPECT_EQ(list_->GetLineStrings(0)->columns[kColumnBpm], "");
  DeinitAnalysisQueues();
}

TEST_F(ListActionsTest, NowPlayingGoesToTheHistory) {
  CQZAbstractList* history = browser_->lists[browser_->historySlot].list;
  const std::string wav = dir_.file("now.wav");
  ASSERT_TRUE(WriteWav(wav, MakeSine(440, 0.3)));
  AddTitles(list_, {"now"}, dir_.path() + "/");
  browser_->UpdateAllLists("now.wav", W(wav), -1.0f, -1, 1, nullptr);
  // The song comes in through the history's own worker, so it is the history's timer callback, not
  // that of the list on view, that has to be called while waiting.
  ASSERT_TRUE(PumpUntil([&] {
    history->UpdateTimerCallback();
    return history->GetCount() == 1;
  }));
  EXPECT_EQ(history->GetLineStrings(0)->columns[kColumnFileName], W(wav));
}

}  // namespace
