// The browser's model: the fixed tree, folders, playlists and favourites, and the state
// files that keep lists and favourites over a restart.
#include <gtest/gtest.h>
#include <wx/filename.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/QZStore.h"
#include "common/QZDiskUtils.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "common/QZXmlUtils.h"
#include "fixtures/AudioCdToc.h"
#include "fixtures/ControlProbes.h"
#include "fixtures/FatStickRig.h"
#include "fixtures/PlaylistViews.h"
#include "fixtures/RecordingAppServices.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZDragAndDrop.h"
#include "gui/QZiTunes.h"
#include "platform/MountedVolumes.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::ScriptedUiHooks;
namespace fs = std::filesystem;
using namespace kova::test;

// FromUTF8 gives an empty string when the bytes are not valid UTF-8, so a mistyped literal shows
// up as an empty name or path and not as a failure here. The text ends at its first zero byte,
// because it is handed over through c_str().
wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// Runs a real browser over a real playlist view on a shown window, with the data folder in a
// temporary directory. The folder lasts for the whole test while browser_ can be replaced, so a
// test plays a restart as SaveAllLists, Start, LoadAllLists. The fixture deletes browser_ by hand;
// browser_ has to go before frame_, whose window it was built on.
class BrowserTest : public ::testing::Test {
 protected:
  // Start comes last because the browser's constructor takes the frame's window and the view made
  // above it. The Database and Playlists folders are made here because several tests write into
  // them or save without making them. A failed language load ends the set-up, as the expected
  // captions are the English ones.
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    // The machine's own mounts never reach a test: each lists the volumes it sets.
    previousVolumes_ = kova::platform::SetVolumeSource(&volumes_);
    // Nor does the user's iTunes library: by default there is none.
    iTunesResetCache();
    iTunesXMLFilename = W(data_.file("no iTunes library.xml"));
    ASSERT_EQ(LoadLanguage(W(KOVA_SOURCE_DIR "/resources/languages/english.xml")), 1);
    frame_ = std::make_unique<ShownSkinnedFrame>();
    hooks_ = std::make_unique<ScriptedUiHooks>();
    view_ = new CQZPlaylist(frame_->window(), kQZControlPlaylist, -1);
    PlacePlaylist(view_, 10, 10, 300, 200);
    wxFileName::Mkdir(W(data_.file("Database")), 0777, wxPATH_MKDIR_FULL);
    wxFileName::Mkdir(W(data_.file("Playlists")), 0777, wxPATH_MKDIR_FULL);
    Start();
  }
  // Undoes the set-up from the inside out. The volume source is a process-wide pointer to the
  // member volumes_, so it is put back before the fixture goes. The rescan follows that, and so
  // reads the previous source; run before it, it would leave this test's volumes in the table for
  // the next test.
  void TearDown() override {
    delete browser_;
    browser_ = nullptr;
    frame_.reset();
    hooks_.reset();
    kova::test::InstallRecordingAppServices();
    kova::platform::SetVolumeSource(previousVolumes_);
    RescanAndGetTotalVolumes();
    iTunesResetCache();
  }
  // A new browser over the main view, as at a program start.
  void Start() {
    // The old browser is gone before the new one is built, so two are never alive over the same
    // view. Nothing is saved or loaded here: what was not written with SaveAllLists is lost, and a
    // test that wants the files calls LoadAllLists itself. CQZList pointers taken from the old
    // browser, as from List(), must be fetched again.
    delete browser_;
    browser_ = new CQZBrowser(frame_->window(), kQZControlBrowser, -1, view_, nullptr);
  }
  std::vector<std::string> DisplayedCaptions() {
    // The rows are derived data: displayed holds indices into flat, and flat is built from the
    // tree. Without a rebuild after a change in the tree the captions would be those of the state
    // before it.
    browser_->RebuildDisplayedRows();
    std::vector<std::string> captions;
    for (int index : browser_->displayed) {
      captions.push_back(browser_->flat[index].line.caption.utf8_string());
    }
    return captions;
  }
  // The captions of node id's children, in order.
  std::vector<std::string> Children(int id) {
    std::vector<std::string> captions;
    auto* node = browser_->tree.FindNodeRecursive(browser_->tree.Root(), id);
    // A missing node and a node without children both give an empty result. The names come from
    // the tree itself, so children under a collapsed node are included and no rebuild of the rows
    // is needed.
    if (!node) return captions;
    for (auto* child : node->children) captions.push_back(child->line.caption.utf8_string());
    return captions;
  }
  // The parent id must be in the tree. When two children share a caption the first one is
  // returned, and -1 means that no child has it, which callers check before they use the id.
  int ChildId(int id, const std::string& caption) {
    auto* node = browser_->tree.FindNodeRecursive(browser_->tree.Root(), id);
    for (auto* child : node->children) {
      if (child->line.caption.utf8_string() == caption) return child->id;
    }
    return -1;
  }
  // Null for a free slot, as after a playlist was deleted; the tests that walk over kListSlots
  // check for it.
  CQZAbstractList* List(int slot) { return browser_->lists[slot].list; }
  // Appends one line for each title, with a file name built from the title: "x" gets
  // "/music/x.mp3". The position -1 puts the line at the end, so the list keeps the order of the
  // titles.
  void AddTitles(CQZAbstractList* list, const std::vector<std::string>& titles) {
    for (const std::string& title : titles) {
      TQZListElement line;
      line.columns[kColumnTitle] = W(title);
      line.columns[kColumnFileName] = W("/music/" + title + ".mp3");
      list->AddLine(&line, -1);
    }
  }

  // The browser reads the volumes from here through the source set in SetUp. A test changes the
  // vector and then calls RescanDisks to have the change noticed.
  kova::platform::FakeVolumeSource volumes_;
  // What SetVolumeSource returned in SetUp, kept so that TearDown can put it back.
  kova::platform::VolumeSource* previousVolumes_ = nullptr;
  TempDir data_;
  std::unique_ptr<ShownSkinnedFrame> frame_;
  std::unique_ptr<ScriptedUiHooks> hooks_;
  CQZPlaylist* view_ = nullptr;
  CQZBrowser* browser_ = nullptr;
};

// ---- Tree -----------------------------------------------------------------------------------

TEST_F(BrowserTest, AFreshTreeInOrder) {
  // These nine rows are what other tests count on: "Music" is row 0, "Database" row 1, "Lists" row
  // 2, and "Home" row 8. The nodes below "Lists" and "Folders" are open from the start.
  EXPECT_EQ(DisplayedCaptions(),
            (std::vector<std::string>{"Music", "Database", "Lists", "Auto-Mix", "History",
                                      "Favorite folders", "Folders", "Desktop", "Home"}));
  EXPECT_EQ(browser_->databaseSlot, 0);
  // The folder view holds a slot among the fixed lists but has no row of its own in the tree; it
  // shows the files of whatever folder is selected. As slots 0 to 3 are taken, the first user
  // playlist gets slot 4.
  EXPECT_EQ(browser_->folderViewSlot, 1);
  EXPECT_EQ(browser_->autoMixSlot, 2);
  EXPECT_EQ(browser_->historySlot, 3);
  EXPECT_EQ(browser_->cursorRow, 1);
  EXPECT_EQ(view_->GetCurrentList(), List(browser_->databaseSlot));
  EXPECT_EQ(browserInstance, browser_);
  // The folder view is not persistent, so it has no entry in the saved index; the history is.
  EXPECT_EQ(browser_->lists[browser_->folderViewSlot].persistent, 0);
  EXPECT_EQ(browser_->lists[browser_->historySlot].persistent, 1);
}

// Three volumes cover the cases: the flag in the fake volume decides between kNodeVolume and
// kNodeOpticalVolume, and the "(audio-CD)" ending comes on top for the disc that carries a
// .TOC.plist. BACKUP has the flag but no such file, and so keeps its plain caption.
TEST_F(BrowserTest, TheExplorerListsTheMountedVolumes) {
  TempDir media;
  const std::string cd = media.path() + "/MIX CD";
  media.write("MIX CD/.TOC.plist", TocPlist({{0, 18000, 36000, 54000}}));
  media.write("MIX CD/track01.aiff", "");
  media.write("BACKUP/notes.txt", "data");
  media.write("STICK/set/a.wav", "");
  volumes_.volumes = {{"STICK", media.path() + "/STICK", false},
                      {"BACKUP", media.path() + "/BACKUP", true},
                      {"MIX CD", cd, true}};
  browser_->RescanDisks();

  EXPECT_EQ(Children(browser_->explorerNode),
            (std::vector<std::string>{"Desktop", "Home", "STICK", "BACKUP", "MIX CD (audio-CD)"}));
  struct Expected {
    const char* caption;
    std::string path;
    int type;
  } expected[] = {{"STICK", media.path() + "/STICK", kNodeVolume},
                  {"BACKUP", media.path() + "/BACKUP", kNodeOpticalVolume},
                  {"MIX CD (audio-CD)", cd, kNodeOpticalVolume}};
  for (const Expected& e : expected) {
    const int id = ChildId(browser_->explorerNode, e.caption);
    // ChildId gives -1 for a missing caption, and the lookup below would then have no node to take
    // the line from, so the test stops here.
    ASSERT_GE(id, 0) << e.caption;
    const TBrowserLine& line = browser_->tree.FindNodeRecursive(browser_->tree.Root(), id)->line;
    // The path stays the mount point as it was given; the "(audio-CD)" ending belongs to the
    // caption alone.
    EXPECT_EQ(line.path, W(e.path)) << e.caption;
    EXPECT_EQ(line.type, e.type) << e.caption;
    EXPECT_EQ(line.expanded, 0) << e.caption;
    // A rescan reads no folder of the volume. The children are read when the node is expanded,
    // which keeps a slow disc from being touched before the user opens it.
    EXPECT_EQ(line.populated, 0) << e.caption;
  }
  wxString discId;
  EXPECT_EQ(IsPathOnAudioCD(W(cd), &discId), 1);
  // The id follows the CDDB scheme at 75 frames a second. The starts 0, 18000 and 36000 are 0, 240
  // and 480 seconds, whose digits add up to 0 + 6 + 12 = 18, hex 12. The end at 54000 is 720
  // seconds, hex 02d0. The last two digits, 03, count the tracks.
  EXPECT_EQ(discId, "1202d003");
  // A stick's folders expand like any folder.
  const int stick = ChildId(browser_->explorerNode, "STICK");
  browser_->ExpandNode(stick);
  EXPECT_EQ(Children(stick), std::vector<std::string>{"set"});

  // An unmount rescans: the volume's node goes, the rest stay in order.
  volumes_.volumes.erase(volumes_.volumes.begin());
  browser_->RescanDisks();
  EXPECT_EQ(Children(browser_->explorerNode),
            (std::vector<std::string>{"Desktop", "Home", "BACKUP", "MIX CD (audio-CD)"}));
  // The volumes sit below the database row, so the rescan moves neither the cursor nor the list in
  // the view.
  EXPECT_EQ(browser_->cursorRow, 1);
  EXPECT_EQ(view_->GetCurrentList(), List(browser_->databaseSlot));
}

// Ids are handed out by counting up: the root gets 0, then come 1 and 2. A failed add returns -1
// and uses up no id, which is why the add after the two failures and the deletion gets 3. Callers
// can therefore keep an id and find null later, but not another node under it.
TEST_F(BrowserTest, TreeNodesAddAndDelete) {
  CTree<TBrowserLine> tree;
  TBrowserLine line;
  EXPECT_EQ(tree.AddNode(line, 5), 0);  // no root yet: the node becomes it
  // Once there is a root, an unknown parent is refused, whether it is -1 or an id that was not
  // given out, like 9 below.
  EXPECT_EQ(tree.AddNode(line, -1), -1);
  EXPECT_EQ(tree.AddNode(line, 0), 1);
  EXPECT_EQ(tree.AddNode(line, 1), 2);
  EXPECT_EQ(tree.AddNode(line, 9), -1);
  EXPECT_EQ(tree.DeleteNodeAndChildren(1), 1);
  // Node 2 was the child of node 1 and went with it.
  EXPECT_EQ(tree.FindNodeRecursive(tree.Root(), 2), nullptr);
  EXPECT_EQ(tree.DeleteNodeAndChildren(1), 0);
  EXPECT_EQ(tree.AddNode(line, 0), 3);  // ids are never reused
  EXPECT_EQ(tree.DeleteNodeChildrenOnly(0), 1);
  EXPECT_TRUE(tree.Root()->children.empty());
}

// The order is by character code, so "C" comes before "a" and "b". "inner" is not listed with them
// because expanding reads one level.
TEST_F(BrowserTest, FoldersExpandInNameOrderWithoutHiddenOnes) {
  TempDir music;
  for (const char* folder : {"b", "a/inner", ".hidden", "C"}) {
    wxFileName::Mkdir(W(music.file(folder)), 0777, wxPATH_MKDIR_FULL);
  }
  ASSERT_TRUE(WriteWav(music.file("a/song.wav"), MakeSine(440, 0.2)));
  browser_->AddFavorite("Music", W(music.path()), kNodeFavoriteWithSubfolders, 0, 1);
  const int node = ChildId(browser_->favoritesNode, "Music");
  ASSERT_GE(node, 0);
  browser_->ExpandNode(node);
  EXPECT_EQ(Children(node), (std::vector<std::string>{"C", "a", "b"}));
  const int a = ChildId(node, "a");
  // FlatIndexOfNode looks into flat, which is as old as the last rebuild; the nodes that
  // ExpandNode has just added are not in it before this call.
  browser_->RebuildDisplayedRows();
  // Whether a folder has subfolders is found out while its parent is read: "a" holds "inner" and
  // gets the type with subfolders, "b" is empty and gets the plain one.
  EXPECT_EQ(browser_->flat[browser_->FlatIndexOfNode(a)].line.type, kNodeFolderWithSubfolders);
  EXPECT_EQ(browser_->flat[browser_->FlatIndexOfNode(ChildId(node, "b"))].line.type, kNodeFolder);

  // Selecting a folder shows its own files from the top.
  browser_->SelectNode(a);
  // The folder view is one list that is filled anew for a selected folder. "inner" is a folder and
  // gives no line, so the single line is song.wav.
  CQZAbstractList* folderView = List(browser_->folderViewSlot);
  EXPECT_EQ(view_->GetCurrentList(), folderView);
  ASSERT_EQ(folderView->GetCount(), 1);
  EXPECT_EQ(folderView->GetLineStrings(0)->columns[kColumnFileName], W(music.file("a/song.wav")));
  // Collapsing keeps a folder's children; a disc forgets them.
  browser_->ExpandNode(node);
  EXPECT_EQ(Children(node).size(), 3u);
  TBrowserLine disc;
  disc.caption = "Disc";
  disc.path = W(music.path());
  disc.type = kNodeOpticalVolume;
  // The node is put into the tree directly, without a volume behind it, so that an ordinary folder
  // with three visible subfolders can stand for a disc. What matters for ExpandNode is its type.
  const int discNode = browser_->tree.AddNode(disc, browser_->explorerNode);
  browser_->ExpandNode(discNode);
  EXPECT_EQ(Children(discNode).size(), 3u);
  // ExpandNode is a toggle: this second call collapses the disc and drops its three children, so
  // the next opening reads the disc that is in the drive then.
  browser_->ExpandNode(discNode);
  EXPECT_TRUE(Children(discNode).empty());
  // A folder that cannot be opened stays collapsed and unpopulated.
  TBrowserLine gone;
  gone.caption = "Gone";
  gone.path = W(music.file("nothing"));
  gone.type = kNodeFolderWithSubfolders;
  const int goneNode = browser_->tree.AddNode(gone, browser_->explorerNode);
  browser_->ExpandNode(goneNode);
  browser_->RebuildDisplayedRows();
  // The path does not exist, so there was nothing to read. The line must not count as open, or a
  // later click would close it in place of trying again.
  EXPECT_EQ(browser_->flat[browser_->FlatIndexOfNode(goneNode)].line.expanded, 0);
}

// The tree itself has no limit here and takes all 6000 folders. The flat table made from it stops
// at kMaxFlatEntries, so a huge folder fills the table exactly, and the rows after that point have
// no entry.
TEST_F(BrowserTest, ManySubfoldersStayWithinTheTables) {
  TempDir big;
  for (int i = 0; i < 6000; ++i) {
    ASSERT_TRUE(wxFileName::Mkdir(W(big.file("f" + std::to_string(i))), 0777));
  }
  browser_->AddFavorite("Big", W(big.path()), kNodeFavoriteWithSubfolders, 0, 1);
  const int node = ChildId(browser_->favoritesNode, "Big");
  browser_->ExpandNode(node);
  EXPECT_EQ(Children(node).size(), 6000u);
  browser_->RebuildDisplayedRows();
  EXPECT_EQ(browser_->flat.size(), static_cast<size_t>(CQZBrowser::kMaxFlatEntries));
  EXPECT_LE(browser_->displayed.size(), browser_->flat.size());
}

// A new playlist's node sits under the lists node, so closing that node hides it and its displayed
// row becomes negative. SelectNode has to open the ancestors first, since the cursor is a
// displayed row and a hidden node has none.
TEST_F(BrowserTest, SelectingAHiddenNodeExpandsItsAncestors) {
  const int slot = browser_->AddList("Inner", nullptr);
  ASSERT_GE(slot, 0);
  browser_->ExpandNode(browser_->listsNode);  // collapse
  ASSERT_LT(browser_->DisplayedRowOfNode(browser_->lists[slot].node), 0);
  browser_->SelectNode(browser_->lists[slot].node);
  EXPECT_GE(browser_->DisplayedRowOfNode(browser_->lists[slot].node), 0);
  EXPECT_EQ(view_->GetCurrentList(), List(slot));
  // Cursor moves select as they go.
  browser_->SelectNode(browser_->databaseNode);
  browser_->MoveCursorDown();
  EXPECT_EQ(browser_->cursorRow, 2);
  browser_->MoveCursorUp();
  browser_->MoveCursorUp();
  browser_->MoveCursorUp();
  EXPECT_EQ(browser_->cursorRow, 0);
}

// ---- Playlists and favourites ---------------------------------------------------------------

TEST_F(BrowserTest, PlaylistsNewRenamedAndDeleted) {
  // An empty name makes AddList ask, and each call takes one queued answer in turn. An answer
  // equal to the proposed default name gets a counter put straight after it, so two unchanged
  // answers give two different names. The third answer is a cancel, for which AddList returns -1
  // and makes no list.
  const wxString proposal = GetTextByName("txt_newplaylist_default_name");
  hooks_->QueueTextAnswer(true, proposal);
  hooks_->QueueTextAnswer(true, proposal);
  hooks_->QueueTextAnswer(false, "");
  const int first = browser_->AddList("", nullptr);
  const int second = browser_->AddList("", nullptr);
  EXPECT_EQ(browser_->AddList("", nullptr), -1);  // cancelled
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(List(first)->name, proposal + "1");
  EXPECT_EQ(List(second)->name, proposal + "2");
  EXPECT_EQ(hooks_->TextEntryCalls()[0].message, GetTextByName("txt_list_name"));
  EXPECT_EQ(Children(browser_->listsNode),
            (std::vector<std::string>{"Auto-Mix", "History", (proposal + "1").utf8_string(),
                                      (proposal + "2").utf8_string()}));

  // Names whose files would collide get a number.
  const int slash = browser_->AddList("a/b", nullptr);
  // Both names would be stored as "a_b.twl", since the slash and the colon each become an
  // underscore. The shown name gets the number, and through it the file name differs too. "a?b"
  // below falls on the same file and finds 2 taken, hence 3.
  const int colon = browser_->AddList("a:b", nullptr);
  EXPECT_EQ(List(slash)->name, "a/b");
  EXPECT_EQ(List(colon)->name, "a:b (2)");
  browser_->RenameList(browser_->lists[first].node, "a?b");
  EXPECT_EQ(List(first)->name, "a?b (3)");
  // A name longer than a file name keeps gives up its end to the number, so the number is
  // not cut away with it: two bytes of the file name for each letter of two bytes.
  const wxString longAscii(wxUniChar('x'), 260);
  const wxString longWide(wxUniChar(0x3BB), 130);
  EXPECT_EQ(List(browser_->AddList(longAscii, nullptr))->name, longAscii);
  // A file name may have 255 bytes and ".twl" takes 4, which leaves 251. The ending " (2)" takes 4
  // more, so 247 letters stay. The first list could keep all 260 letters in its shown name because
  // nothing collided with it.
  EXPECT_EQ(List(browser_->AddList(longAscii, nullptr))->name,
            wxString(wxUniChar('x'), 247) + " (2)");
  EXPECT_EQ(List(browser_->AddList(longWide, nullptr))->name, longWide);
  // Two bytes for each letter: 123 letters make 246, and with the 4 of " (2)" that is 250 of the
  // 251 allowed. One more letter would make 252 and push the end of the number out of the file
  // name, and the two lists would share a file.
  EXPECT_EQ(List(browser_->AddList(longWide, nullptr))->name,
            wxString(wxUniChar(0x3BB), 123) + " (2)");
  const int renamed = browser_->AddList("Renamed", nullptr);
  // Renaming goes through the same rule as making a list: numbers 1 and 2 of this name are in use,
  // so it becomes 3 at the same cut of 123 letters.
  browser_->RenameList(browser_->lists[renamed].node, longWide);
  EXPECT_EQ(List(renamed)->name, wxString(wxUniChar(0x3BB), 123) + " (3)");
  hooks_->QueueTextAnswer(true, "Evening");
  // An empty new name asks the user, as it does in AddList; the answer "Evening" collides with
  // nothing and is taken as it is.
  browser_->RenameList(browser_->lists[first].node, "");
  EXPECT_EQ(List(first)->name, "Evening");
  browser_->RenameList(browser_->databaseNode, "Nope");  // only user playlists
  EXPECT_EQ(List(browser_->databaseSlot)->name, "Database");

  // Deleting asks; the main view falls back to the database list.
  const int node = browser_->lists[second].node;
  // DeleteCurrentSelectedList works on the node under the cursor, so the list is selected first.
  // This also puts it into the view, which is the case that needs care: the view must have been
  // given another list before this one is freed.
  browser_->SelectNode(node);
  EXPECT_EQ(view_->GetCurrentList(), List(second));
  hooks_->QueueAnswer(wxNO);
  browser_->DeleteCurrentSelectedList();
  EXPECT_NE(List(second), nullptr);
  hooks_->QueueAnswer(wxYES);
  browser_->DeleteCurrentSelectedList();
  EXPECT_EQ(List(second), nullptr);
  EXPECT_EQ(view_->GetCurrentList(), List(browser_->databaseSlot));
  EXPECT_EQ(browser_->cursorRow, 1);
  // A new list takes the freed slot.
  EXPECT_EQ(browser_->AddList("Later", nullptr), second);
}

// The favourites live twice, as tree nodes and as records in a table of 20. F0 and F1 share the
// path "/same", so the path alone does not say which node is meant; the node id does. One call
// must remove one node and free one record.
TEST_F(BrowserTest, FavoritesAddAndRemove) {
  for (int i = 0; i < 21; ++i) {
    browser_->AddFavorite(wxString::Format("F%d", i), i < 2 ? "/same" : wxString::Format("/p%d", i),
                          kNodeFavoriteFolder, 0, 1);
  }
  EXPECT_EQ(Children(browser_->favoritesNode).size(), 20u);  // the 21st is ignored
  browser_->RemoveFavorite("/same", ChildId(browser_->favoritesNode, "F0"), 0);
  EXPECT_FALSE(browser_->favorites[0].used);
  EXPECT_TRUE(browser_->favorites[1].used);  // exactly one record of the two
  EXPECT_EQ(Children(browser_->favoritesNode).size(), 19u);
}

// The database line is updated in place from the values of the song being played: the tempo goes
// in as the text that FormatBpmText makes of it and the key as it was passed.
TEST_F(BrowserTest, NowPlayingAndAnalysisUpdates) {
  CQZAbstractList* database = List(browser_->databaseSlot);
  AddTitles(database, {"x"});
  browser_->keepHistory = 0;  // does not matter for the now-playing append
  browser_->UpdateAllLists("x.mp3", "/music/x.mp3", 99.5f, 180000, -1, "F#m");
  EXPECT_EQ(database->GetLineStrings(0)->columns[kColumnBpm], FormatBpmText(99.5f));
  EXPECT_EQ(database->GetLineStrings(0)->columns[kColumnKey], "F#m");
}

// ---- State files ----------------------------------------------------------------------------

TEST_F(BrowserTest, GoldenStateFiles) {
  // The name holds characters that need escaping in XML and characters that are not kept in file
  // names, so one list checks both ways of writing it.
  const int slot = browser_->AddList("Mine & \"Co\" <1>", nullptr);
  // These are the four lists that are written. They all get the same widths and visibility, so
  // that a single text for the columns fits every expected line; defaults would tie the test to
  // the skin's own widths.
  for (int s : {browser_->databaseSlot, browser_->autoMixSlot, browser_->historySlot, slot}) {
    for (int c = 0; c < 12; ++c) {
      List(s)->columns[c].width = 40 + c;
      List(s)->columns[c].visible = c % 2;
    }
  }
  AddTitles(List(slot), {"one", "two"});
  List(slot)->SetMainCursor(1);
  List(slot)->sortingLocked = 1;
  browser_->AddFavorite("Fav <a>", "/music/it's", kNodeFavoriteWithSubfolders, 0, 1);
  ASSERT_EQ(browser_->SaveAllLists(W(data_.path())), 1);

  // Compared byte for byte, with the byte order mark at the front. The node type is stored as its
  // number, so kNodeFavoriteWithSubfolders has to stay 121 for files already on disk to keep their
  // meaning.
  EXPECT_EQ(ReadFileBytes(data_.file("Database/favs.twx")),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
            "<favs version=\"100\">\n"
            "<fav name=\"Fav &lt;a&gt;\" path=\"/music/it&#39;s\" type=\"121\" />\n"
            "</favs>\n");
  std::string columns;
  for (int c = 0; c < 12; ++c) {
    // For c = 3 this adds columnwidth3="43" and columnvisible3="1", matching the widths 40 + c and
    // the visibility c % 2 set above.
    columns += " columnwidth" + std::to_string(c) + "=\"" + std::to_string(40 + c) +
               "\" columnvisible" + std::to_string(c) + "=\"" + std::to_string(c % 2) + "\"";
  }
  // Builds the index line of one list. What it does not take as an argument is the untouched
  // state: no next cursor, no sort column, and -1 for the four scroll values of a list that was
  // not shown. The name must come in already escaped.
  auto line = [&](const std::string& name, int type, int main, int locked) {
    return "<list name=\"" + name + "\" type=\"" + std::to_string(type) + "\" maincursor=\"" +
           std::to_string(main) + "\" nextcursor=\"-1\" columnsortblocked=\"" +
           std::to_string(locked) +
           "\" columnresizeblocked=\"0\" sortcolumn=\"-1\" sortascending=\"1\""
           " sliderposhoriz=\"-1\" dataoffsethoriz=\"-1\" sliderposvert=\"-1\""
           " dataoffsetvert=\"-1\"" +
           columns + " />\n";
  };
  // The database list was shown, so it carries the view's scroll state.
  std::string database = line("Database", 1, -1, 0);
  const std::string shown = " sliderposhoriz=\"0\" dataoffsethoriz=\"0\" sliderposvert=\"0\""
                            " dataoffsetvert=\"0\"";
  // The text to be replaced holds four values of "-1", each one character longer than the "0" that
  // takes its place, so its length is that of the new text plus 4.
  database.replace(database.find(" sliderposhoriz"), shown.size() + 4, shown);
  // The lists come in slot order without the folder view: Database, Auto-Mix, History, then the
  // playlists. The type numbers 1, 4, 3 and 0 tell the fixed lists from the user's.
  EXPECT_EQ(ReadFileBytes(data_.file("Database/lists.twx")),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
            "<lists version=\"100\">\n" +
                database + line("Auto-Mix", 4, -1, 0) + line("History", 3, -1, 0) +
                line("Mine &amp; &quot;Co&quot; &lt;1&gt;", 0, 1, 1) + "</lists>\n");
  // In the file name &, the quotes and the angle brackets each become an underscore while spaces
  // stay. Playlists go to the Playlists folder and the fixed lists to Database.
  EXPECT_TRUE(wxFileName::FileExists(W(data_.file("Playlists/Mine _ _Co_ _1_.twl"))));
  EXPECT_TRUE(wxFileName::FileExists(W(data_.file("Database/Database.twl"))));
  // Saving empties the favourite slots (the nodes stay).
  EXPECT_FALSE(browser_->favorites[0].used);
}

// The slots before the save are Alpha 4, Gone 5, Beta 6, x/y 7 and x:y 8. Gone is deleted and
// Gamma takes its slot 5, so the index, written in slot order, names Gamma before Beta. The load
// fills the slots in the order of the index and arrives at the same places.
TEST_F(BrowserTest, ARestartRestoresListsAndViewState) {
  const int a = browser_->AddList("Alpha", nullptr);
  const int gone = browser_->AddList("Gone", nullptr);
  const int b = browser_->AddList("Beta", nullptr);
  const int same1 = browser_->AddList("x/y", nullptr);
  const int same2 = browser_->AddList("x:y", nullptr);
  AddTitles(List(a), {"a1", "a2", "a3"});
  AddTitles(List(b), {"b1", "b2", "b3", "b4"});
  AddTitles(List(same1), {"s1"});
  AddTitles(List(same2), {"s2"});
  browser_->DeleteList(browser_->lists[gone].node, 0);
  const int c = browser_->AddList("Gamma", nullptr);  // takes the freed slot
  EXPECT_EQ(c, gone);
  // The second argument 0 sorts downwards. The list file is written in the sorted order, so the
  // restart finds b4 first, and the sort column and direction come back from the index.
  List(b)->Sort(kColumnTitle, 0);  // descending
  List(b)->SetMainCursor(2);
  List(b)->SetNextCursor(3);
  List(b)->sizesLocked = 1;
  List(b)->columns[kColumnArtist].width = 77;
  List(b)->columns[kColumnGenre].visible = 0;
  List(b)->columns[kColumnAlbum].width = 5;  // too small to be kept
  // Showing the list in the view gives it scroll values; a list that was not shown is saved with
  // -1. The check of viewState[0] after the restart depends on this.
  view_->ChangeCurrentList(List(b), 0);
  view_->SetMainCursor(2);
  AddTitles(List(browser_->historySlot), {"h"});
  ASSERT_EQ(browser_->SaveAllLists(W(data_.path())), 1);

  Start();
  browser_->LoadAllLists(W(data_.path()));
  std::vector<std::string> names;
  for (int s = 0; s < CQZBrowser::kListSlots; ++s) {
    // Slots up to the history's are the fixed lists; the ones after it are the user's playlists.
    if (List(s) && s > browser_->historySlot) names.push_back(List(s)->name.utf8_string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Gamma", "Beta", "x/y", "x:y (2)"}));
  EXPECT_EQ(Children(browser_->listsNode),
            (std::vector<std::string>{"Auto-Mix", "History", "Alpha", "Gamma", "Beta", "x/y",
                                      "x:y (2)"}));
  // Slot 6 again, since Alpha and Gamma fill 4 and 5.
  CQZAbstractList* beta = List(6);
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(ListTitles(*beta), (std::vector<std::string>{"b4", "b3", "b2", "b1"}));
  EXPECT_EQ(beta->GetMainCursor(), 2);
  EXPECT_EQ(beta->GetNextCursor(), 3);
  EXPECT_EQ(beta->sizesLocked, 1);
  EXPECT_EQ(beta->GetSortColumn(), kColumnTitle);
  EXPECT_EQ(beta->GetSortDirection(), -1);
  EXPECT_EQ(beta->columns[kColumnTitle].sortIndicator, kSortIndicatorDescending);
  EXPECT_EQ(beta->columns[kColumnArtist].width, 77);
  EXPECT_EQ(beta->columns[kColumnGenre].visible, 0);
  // The width 5 was set on a visible column. It is thrown away on the way back, but the column
  // stays visible with a usable width; taken over, it would leave a column too narrow to grab.
  EXPECT_EQ(beta->columns[kColumnAlbum].visible, 1);
  EXPECT_NE(beta->columns[kColumnAlbum].width, 5);
  EXPECT_GE(beta->viewState[0], 0);
  EXPECT_EQ(ListTitles(*List(7)), std::vector<std::string>{"s1"});
  EXPECT_EQ(ListTitles(*List(8)), std::vector<std::string>{"s2"});
  EXPECT_EQ(ListTitles(*List(browser_->historySlot)), std::vector<std::string>{"h"});
  // Beta was in the view at the save, yet a start begins with the database list and its row.
  EXPECT_EQ(view_->GetCurrentList(), List(browser_->databaseSlot));
  EXPECT_EQ(browser_->cursorRow, 1);
}

// The list is filled, so an empty history after the restart can come from nothing but what the
// save wrote and the load made of it.
TEST_F(BrowserTest, HistoryIsWrittenEmptyWhenNotKept) {
  AddTitles(List(browser_->historySlot), {"h1", "h2"});
  browser_->keepHistory = 0;
  ASSERT_EQ(browser_->SaveAllLists(W(data_.path())), 1);
  Start();
  browser_->LoadAllLists(W(data_.path()));
  EXPECT_EQ(List(browser_->historySlot)->GetCount(), 0);
}

// Type 1 is the database list, so the index can give even a fixed list a foreign name. The name is
// kept for showing, but a slash in it becomes an underscore before it is used as a file name:
// "../x" is stored as Database/.._x.twl and cannot lead out of the folder.
TEST_F(BrowserTest, ForeignNamesStayInsideTheirFolders) {
  data_.write("Database/lists.twx",
              "<?xml version=\"1.0\"?>\n<lists version=\"100\">\n"
              "<list name=\"../x\" type=\"1\" />\n"
              "<list name=\"../../y\" type=\"0\" />\n"
              "</lists>\n");
  browser_->LoadAllLists(W(data_.path()));
  AddTitles(List(browser_->databaseSlot), {"d"});
  ASSERT_EQ(browser_->SaveAllLists(W(data_.path())), 1);
  EXPECT_TRUE(wxFileName::FileExists(W(data_.file("Database/.._x.twl"))));
  EXPECT_TRUE(wxFileName::FileExists(W(data_.file("Playlists/.._.._y.twl"))));
  EXPECT_FALSE(wxFileName::FileExists(W(data_.file("x.twl"))));
  EXPECT_FALSE(wxFileName::FileExists(W(data_.file("../y.twl"))));
  // Bytes outside the plain set are replaced one by one: two for the accented letter, one for the
  // slash and three for the euro sign make six underscores.
  EXPECT_EQ(getValidFilenameFromString(W("caf\xC3\xA9/\xE2\x82\xAC")), "caf______");
  // 300 letters of two bytes would make 600 characters. They are cut to 251, so that the name with
  // ".twl" has the 255 a file name may have.
  const wxString longName = getValidFilenameFromString(wxString(wxUniChar(0xE9), 300));
  EXPECT_EQ(longName.length() + 4, 255u);
}

// The index and the list files are read separately. Losing the index costs the names and view
// state it held, but not the songs, and the fixed lists do not need it to find their files.
TEST_F(BrowserTest, ADamagedIndexKeepsTheFixedListsAndWhatTheyGetAfterwards) {
  ShowStoreNotices();  // whatever an earlier test left
  const std::string database =
      data_.write("Database/Database.twl", "<list><song titl=\"old\" /></list>");
  data_.write("Database/lists.twx", "<lists><list name=");
  browser_->LoadAllLists(W(data_.path()));
  EXPECT_TRUE(wxFileName::FileExists(W(data_.file("Database/lists.twx.damaged-1"))));
  EXPECT_EQ(ShowStoreNotices(), 1) << "the user is told of the index";
  // The fixed lists are read from their own files all the same.
  EXPECT_EQ(ListTitles(*List(browser_->databaseSlot)), std::vector<std::string>{"old"});
  AddTitles(List(browser_->databaseSlot), {"new"});
  ASSERT_EQ(browser_->SaveAllLists(W(data_.path())), 1);
  Start();
  browser_->LoadAllLists(W(data_.path()));
  // The songs added after the damage follow the old ones, which shows that the save wrote the list
  // that had been read and not an empty one. No notice is left, because the save also wrote a
  // whole index.
  EXPECT_EQ(ListTitles(*List(browser_->databaseSlot)), (std::vector<std::string>{"old", "new"}));
  EXPECT_EQ(ShowStoreNotices(), 0);

  // Without any index the fixed lists' files are read too; absent ones are written.
  ASSERT_EQ(std::remove(data_.file("Database/lists.twx").c_str()), 0);
  Start();
  browser_->LoadAllLists(W(data_.path()));
  EXPECT_EQ(ListTitles(*List(browser_->databaseSlot)), (std::vector<std::string>{"old", "new"}));
  Start();
  // This folder does not exist at the load, which must count as a first start: nothing is kept
  // aside and nobody is told. The folders are made afterwards, since the save below needs them.
  browser_->LoadAllLists(W(data_.file("elsewhere")));
  wxFileName::Mkdir(W(data_.file("elsewhere/Database")), 0777, wxPATH_MKDIR_FULL);
  wxFileName::Mkdir(W(data_.file("elsewhere/Playlists")), 0777, wxPATH_MKDIR_FULL);
  ASSERT_EQ(browser_->SaveAllLists(W(data_.file("elsewhere"))), 1);
  EXPECT_TRUE(wxFileName::FileExists(W(data_.file("elsewhere/Database/History.twl"))));
  EXPECT_EQ(ShowStoreNotices(), 0);
  // Saving to another folder leaves the first folder's library as it was.
  EXPECT_NE(ReadFileBytes(database).find("titl=\"new\""), std::string::npos);
}

// The cut lies inside the first entry, so no favourite is whole and none is read. The damaged
// bytes are moved away before the save, which leaves the plain name free for a new file with "New"
// in it.
TEST_F(BrowserTest, AnUnreadableFavouritesFileIsKeptAside) {
  ShowStoreNotices();
  const std::string favs = data_.write("Database/favs.twx", "<favs><fav name=\"A\" path=");
  browser_->LoadAllLists(W(data_.path()));
  EXPECT_EQ(ReadFileBytes(favs + ".damaged-1"), "<favs><fav name=\"A\" path=");
  EXPECT_EQ(ShowStoreNotices(), 1);
  browser_->AddFavorite("New", "/new", kNodeFavoriteFolder, 0, 1);
  ASSERT_EQ(browser_->SaveAllLists(W(data_.path())), 1);
  Start();
  browser_->LoadAllLists(W(data_.path()));
  EXPECT_EQ(Children(browser_->favoritesNode), std::vector<std::string>{"New"});
  EXPECT_EQ(ShowStoreNotices(), 0);
}

// The index speaks of the database list alone. If the history started empty for that reason, the
// save would write the empty list over its file and the played songs would be gone at the next
// start.
TEST_F(BrowserTest, AFixedListFileTheIndexDoesNotNameIsKept) {
  data_.write("Database/History.twl", "<list><song titl=\"played\" /></list>");
  data_.write("Database/lists.twx", "<lists><list name=\"Database\" type=\"1\" /></lists>");
  browser_->LoadAllLists(W(data_.path()));
  ASSERT_EQ(browser_->SaveAllLists(W(data_.path())), 1);
  Start();
  browser_->LoadAllLists(W(data_.path()));
  EXPECT_EQ(ListTitles(*List(browser_->historySlot)), std::vector<std::string>{"played"});
}

// A list file cut short (a crash while it was written by another program, a full disk) is
// kept aside, the user is told, the list starts with the songs whose lines came before the
// cut, and what it gets is saved at exit.
TEST_F(BrowserTest, AnUnreadableListFileIsKeptAsideAndTheNewListIsSaved) {
  struct Case {
    const char* file;
    bool playlist;
  };
  // The three rounds share one data folder, so each starts with what the one before it saved. The
  // lists are therefore cleared before they are filled.
  for (const Case& c : {Case{"Database/Database.twl", false}, Case{"Playlists/Mine.twl", true},
                        Case{"Database/Auto-Mix.twl", false}}) {
    SCOPED_TRACE(c.file);
    ShowStoreNotices();
    Start();
    browser_->LoadAllLists(W(data_.path()));
    // Finds the list anew each time, because Start puts other lists in place of the old ones.
    // "Mine" is looked up by name and made if it is not there, which happens in the first rounds;
    // once it has been saved the index brings it back.
    auto slotOf = [&] {
      if (std::string(c.file) == "Database/Database.twl") return browser_->databaseSlot;
      if (std::string(c.file) == "Database/Auto-Mix.twl") return browser_->autoMixSlot;
      for (int s = 0; s < CQZBrowser::kListSlots; ++s) {
        if (List(s) && List(s)->name == "Mine") return s;
      }
      return browser_->AddList("Mine", nullptr);
    };
    CQZAbstractList* list = List(slotOf());
    list->Clear();
    AddTitles(list, {"one", "two", "three"});
    List(browser_->historySlot)->Clear();
    AddTitles(List(browser_->historySlot), {"h"});
    ASSERT_EQ(browser_->SaveAllLists(W(data_.path())), 1);
    const std::string whole = ReadFileBytes(data_.file(c.file));
    ASSERT_GT(whole.size(), 100u);
    // The cut at half the bytes falls wherever the format puts it, so the number of songs that
    // survive is worked out below and not written down as a fixed number.
    const std::string half = whole.substr(0, whole.size() / 2);
    data_.write(c.file, half);
    const std::string aside = data_.file(c.file) + ".damaged-1";
    std::remove(aside.c_str());

    // The song lines that end before the cut are whole.
    std::vector<std::string> whole_songs;
    // A song's line ends in "/>" and a line break. For each such end in the first half, the number
    // found so far picks the next title: none yet gives "one", then "two". A song cut in its
    // middle has no end and is not expected.
    for (size_t at = half.find("/>\n"); at != std::string::npos; at = half.find("/>\n", at + 1)) {
      whole_songs.push_back(std::vector<std::string>{"one", "two", "three"}[whole_songs.size()]);
    }
    Start();
    browser_->LoadAllLists(W(data_.path()));
    list = List(slotOf());
    // The reader takes the songs up to the damage, the same ones that were counted in the cut
    // text.
    EXPECT_EQ(ListTitles(*list), whole_songs);
    EXPECT_EQ(ReadFileBytes(aside), half) << "the damaged file is kept as it was";
    EXPECT_FALSE(wxFileName::FileExists(W(data_.file(c.file))));
    EXPECT_EQ(ListTitles(*List(browser_->historySlot)), std::vector<std::string>{"h"})
        << "the other lists are read as ever";
    // The count before is kept because earlier rounds have shown boxes too; exactly one more may
    // appear, and it has to name the file kept aside so the user can find it.
    const size_t shown = hooks_->MessageBoxCalls().size();
    EXPECT_EQ(ShowStoreNotices(), 1);
    ASSERT_EQ(hooks_->MessageBoxCalls().size(), shown + 1);
    EXPECT_NE(hooks_->MessageBoxCalls().back().message.Find(W(aside)), wxNOT_FOUND)
        << hooks_->MessageBoxCalls().back().message;

    AddTitles(list, {"added"});
    ASSERT_EQ(browser_->SaveAllLists(W(data_.path())), 1);
    Start();
    browser_->LoadAllLists(W(data_.path()));
    // The list is now the recovered songs followed by the new one, written to a fresh file.
    // Reading it gives no notice, so the damage is told a single time.
    whole_songs.push_back("added");
    EXPECT_EQ(ListTitles(*List(slotOf())), whole_songs);
    EXPECT_EQ(ShowStoreNotices(), 0);
  }
}

// Each list store cut in the middle of its third entry: the two before are read, the file
// is kept aside, and the user is told how many were recovered.
TEST_F(BrowserTest, ADamagedStoreGivesTheEntriesBeforeTheDamage) {
  struct Case {
    const char* file;
    const char* content;  // three entries, cut inside the third
    const char* told;
  };
  const char* head = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";
  // The cuts fall at different places: inside a value, after an equals sign, and inside an
  // attribute's name. In all of them two entries are complete, and the notice has to give that
  // number.
  const Case cases[] = {
      {"Database/Database.twl",
       "<list version=\"100\" count=\"3\">\n<song titl=\"one\" />\n<song titl=\"two\" />\n"
       "<song titl=\"thr",
       "2 entries"},
      {"Database/Auto-Mix.twl",
       "<list>\n<song titl=\"one\" />\n<song titl=\"two\" />\n<song titl=\"three\" fnam=",
       "2 entries"},
      {"Playlists/Mine.twl", "<list>\n<song titl=\"one\" />\n<song titl=\"two\" />\n<song ti",
       "2 entries"},
      {"Database/favs.twx",
       "<favs version=\"100\">\n<fav name=\"one\" path=\"/one\" type=\"501\" />\n"
       "<fav name=\"two\" path=\"/two\" type=\"501\" />\n<fav name=\"three\" pa",
       "2 entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ShowStoreNotices();
    for (const char* f : {"Database/Database.twl", "Database/Auto-Mix.twl", "Playlists/Mine.twl",
                          "Database/favs.twx", "Database/lists.twx"}) {
      // Files from the round before are removed, so that the notice counted below can come from
      // this round's store alone.
      std::remove(data_.file(f).c_str());
    }
    const std::string damaged = std::string(head) + c.content;
    const std::string path = data_.write(c.file, damaged);
    if (std::string(c.file) == "Playlists/Mine.twl") {
      // The index names the playlist so that its file is read under the slot's own name; it is
      // whole, and so adds no notice.
      data_.write("Database/lists.twx", "<lists><list name=\"Mine\" type=\"0\" /></lists>");
    }
    Start();
    browser_->LoadAllLists(W(data_.path()));
    std::vector<std::string> read;
    if (std::string(c.file) == "Database/favs.twx") {
      read = Children(browser_->favoritesNode);
    } else {
      CQZAbstractList* list = nullptr;
      if (std::string(c.file) == "Database/Database.twl") list = List(browser_->databaseSlot);
      if (std::string(c.file) == "Database/Auto-Mix.twl") list = List(browser_->autoMixSlot);
      // Runs for the playlist case, where neither of the two fixed lists was picked and list is
      // still null.
      for (int s = 0; !list && s < CQZBrowser::kListSlots; ++s) {
        if (List(s) && List(s)->name == "Mine") list = List(s);
      }
      ASSERT_NE(list, nullptr);
      read = ListTitles(*list);
    }
    EXPECT_EQ(read, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(ReadFileBytes(path + ".damaged-1"), damaged) << "kept aside as it was";
    const size_t shown = hooks_->MessageBoxCalls().size();
    EXPECT_EQ(ShowStoreNotices(), 1);
    ASSERT_EQ(hooks_->MessageBoxCalls().size(), shown + 1);
    EXPECT_NE(hooks_->MessageBoxCalls().back().message.Find(c.told), wxNOT_FOUND)
        << hooks_->MessageBoxCalls().back().message;
    // The name ending in 1 is the first one tried for a file kept aside, and it is given back
    // here.
    std::remove((path + ".damaged-1").c_str());
  }
}

// A folder where a list file should be is a store that does not read: it is moved aside,
// the user is told at start, and the list's songs are saved at exit.
TEST_F(BrowserTest, AFolderInPlaceOfTheLibraryFileIsKeptAsideAndTold) {
  ShowStoreNotices();
  ASSERT_TRUE(wxFileName::Mkdir(W(data_.file("Database/Database.twl")), 0777));
  browser_->LoadAllLists(W(data_.path()));
  // The move works on folders as it does on files, whatever is inside. It also frees the name:
  // with the folder still there the save could not put a library file in its place.
  EXPECT_TRUE(wxFileName::DirExists(W(data_.file("Database/Database.twl.damaged-1"))));
  EXPECT_EQ(ShowStoreNotices(), 1) << "the user hears of it at start";
  AddTitles(List(browser_->databaseSlot), {"kept"});
  EXPECT_EQ(browser_->SaveAllLists(W(data_.path())), 1);
  Start();
  browser_->LoadAllLists(W(data_.path()));
  EXPECT_EQ(ListTitles(*List(browser_->databaseSlot)), std::vector<std::string>{"kept"});
}

// The lists index and the favourites file are never written over when they did not read
// and could not be moved aside (here every ".damaged-N" name is taken).
TEST_F(BrowserTest, AnIndexOrFavouritesFileThatCannotBeKeptAsideIsNeverWrittenOver) {
  for (const char* file : {"Database/lists.twx", "Database/favs.twx"}) {
    SCOPED_TRACE(file);
    ShowStoreNotices();
    const std::string path = data_.write(file, "<unreadable");
    // Fills every name the store may try, from 1 to 1000, so the damaged file has to stay where it
    // is. From then on the store must refuse to write that file, because a write would destroy the
    // sole copy.
    for (int n = 1; n <= 1000; ++n)
      data_.write(std::string(file) + ".damaged-" + std::to_string(n), "");
    Start();
    browser_->LoadAllLists(W(data_.path()));
    EXPECT_EQ(ShowStoreNotices(), 1) << "the user is told the file stays as it is";
    browser_->AddFavorite("New", "/new", kNodeFavoriteFolder, 0, 1);
    AddTitles(List(browser_->databaseSlot), {"new"});
    browser_->AddList("Fresh", nullptr);
    // Takes and drops the names collected so far, so that the next call reports this save alone.
    QZStore::TakeNotSaved();
    // A result of 0 means that at least one store was not written. It does not mean that the save
    // stopped: the library is checked below and holds the new song.
    EXPECT_EQ(browser_->SaveAllLists(W(data_.path())), 0);
    EXPECT_EQ(QZStore::TakeNotSaved(), std::vector<std::string>{path})
        << "the store not saved is named for the close";
    EXPECT_EQ(ReadFileBytes(path), "<unreadable");
    EXPECT_NE(ReadFileBytes(data_.file("Database/Database.twl")).find("titl=\"new\""),
              std::string::npos)
        << "the lists that were read are saved all the same";
    for (int n = 1; n <= 1000; ++n) {
      std::remove(data_.file(std::string(file) + ".damaged-" + std::to_string(n)).c_str());
    }
    // The second round needs a folder in which the other store is the single one that does not
    // read, so both the file and the taken names are removed.
    std::remove(path.c_str());
  }
}

// A fixed list the index does not name reads its own file, and two lists the index gives
// one file name keep a file each.
TEST_F(BrowserTest, EveryFixedListReadsItsOwnFileWhateverTheIndexNames) {
  data_.write("Database/Database.twl", "<list><song titl=\"lib\" /></list>");
  data_.write("Database/History.twl", "<list><song titl=\"played\" /></list>");
  // The index is wrong on purpose: the entry named "History" has type 4, which is the auto-mix
  // list. By its name it would claim the history's file, by its type the auto-mix slot.
  data_.write("Database/lists.twx",
              "<lists><list name=\"Mine\" type=\"0\" />"
              "<list name=\"History\" type=\"4\" /></lists>");
  browser_->LoadAllLists(W(data_.path()));
  EXPECT_EQ(ListTitles(*List(browser_->databaseSlot)), std::vector<std::string>{"lib"})
      << "the index names no library";
  EXPECT_EQ(ListTitles(*List(browser_->historySlot)), std::vector<std::string>{"played"});
  EXPECT_EQ(ListTitles(*List(browser_->autoMixSlot)), std::vector<std::string>{})
      << "the auto-mix list does not take the history's file";
  // Each of the three gets a song of its own, so that two lists written to one file, or swapped
  // files, would show up in the titles after the restart.
  AddTitles(List(browser_->databaseSlot), {"lib2"});
  AddTitles(List(browser_->historySlot), {"played2"});
  AddTitles(List(browser_->autoMixSlot), {"mix"});
  ASSERT_EQ(browser_->SaveAllLists(W(data_.path())), 1);

  Start();
  browser_->LoadAllLists(W(data_.path()));
  EXPECT_EQ(ListTitles(*List(browser_->databaseSlot)), (std::vector<std::string>{"lib", "lib2"}));
  EXPECT_EQ(ListTitles(*List(browser_->historySlot)),
            (std::vector<std::string>{"played", "played2"}));
  EXPECT_EQ(ListTitles(*List(browser_->autoMixSlot)), std::vector<std::string>{"mix"});
}

// A playlist file no list read in this run (its list was not in the index) is never taken
// by a new or renamed playlist; without a readable index it comes back as a playlist.
TEST_F(BrowserTest, NoNewOrRenamedPlaylistTakesTheFileOfOneNotRead) {
  // The file is on disk but the index does not name it, so no list stands for it. The names in use
  // in the browser are then not enough to tell whether "Old" is free: a list of that name would
  // overwrite the songs at the save.
  const std::string old = data_.write("Playlists/Old.twl", "<list><song titl=\"o\" /></list>");
  data_.write("Database/lists.twx", "<lists><list name=\"Mine\" type=\"0\" /></lists>");
  browser_->LoadAllLists(W(data_.path()));
  const int made = browser_->AddList("Old", nullptr);
  ASSERT_GE(made, 0);
  EXPECT_EQ(List(made)->name, "Old (2)");
  int mine = -1;
  for (int s = 0; s < CQZBrowser::kListSlots; ++s) {
    if (List(s) && List(s)->name == "Mine") mine = s;
  }
  ASSERT_GE(mine, 0);
  // "Old" belongs to the file and "Old (2)" to the list made above, so this one ends as "Old (3)",
  // as the names after the restart show.
  browser_->RenameList(browser_->lists[mine].node, "Old");
  EXPECT_NE(List(mine)->name, "Old");
  ASSERT_EQ(browser_->SaveAllLists(W(data_.path())), 1);
  EXPECT_EQ(ReadFileBytes(old), "<list><song titl=\"o\" /></list>");

  // The index is gone: every playlist file comes back under its own name.
  ASSERT_EQ(std::remove(data_.file("Database/lists.twx").c_str()), 0);
  Start();
  browser_->LoadAllLists(W(data_.path()));
  std::vector<std::string> names;
  for (int s = 0; s < CQZBrowser::kListSlots; ++s) {
    // Leaves the playlists the user can see: the slot has a list, that list has a node in the
    // tree, and it is none of the four fixed ones.
    if (List(s) && browser_->lists[s].node >= 0 && s != browser_->databaseSlot &&
        s != browser_->historySlot && s != browser_->autoMixSlot && s != browser_->folderViewSlot) {
      names.push_back(List(s)->name.utf8_string());
    }
  }
  // Without an index the files come in the order the folder gives them, which is not fixed, so the
  // names are sorted before they are compared. "Mine" is not among them, since it was renamed
  // before it was first written.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Old", "Old (2)", "Old (3)"}));
  EXPECT_EQ(ReadFileBytes(old), "<list><song titl=\"o\" /></list>");
}

// A list's own file is the file of its name from its making on, before anything is written:
// reached through a link to its folder, or in another case where the folder ignores case, it is
// still the list's; the same name in another folder, or in another case where case counts, is
// not.
TEST_F(BrowserTest, AListsFileIsItsOwnBeforeItIsWritten) {
  const std::string playlists = data_.file("Playlists");
  const std::string linked = data_.file("Linked");
  // A second way to the same folder. Comparing the path texts would call it another file.
  ASSERT_EQ(symlink(playlists.c_str(), linked.c_str()), 0);
  for (const bool ignoresCase : {false, true}) {
    SCOPED_TRACE(ignoresCase ? "a stick that ignores case" : "a folder where case counts");
    // The optional keeps the rig for one round and takes it down at the end of it. The first round
    // runs without it, on the folder as it is.
    std::optional<kova::test::FatStickRig> stick;
    if (ignoresCase) {
      stick.emplace(playlists);
      ASSERT_TRUE(stick->active());
    }
    Start();
    browser_->LoadAllLists(W(data_.path()));
    const CQZAbstractList* party = List(browser_->AddList("Party", nullptr));
    const CQZAbstractList* cool = List(browser_->AddList("Cool", nullptr));
    ASSERT_NE(party, nullptr);
    ASSERT_NE(cool, nullptr);
    // No file may exist yet: the answer has to come from the folder and the file's name, not from
    // comparing two files on disk.
    ASSERT_FALSE(fs::exists(playlists + "/Party.twl"));
    const struct {
      std::string file;
      const CQZAbstractList* except;
      const CQZAbstractList* expected;
    } cases[] = {
        {playlists + "/Party.twl", cool, party},
        {linked + "/Party.twl", cool, party},
        {playlists + "/Party.twl", party, nullptr},
        {playlists + "/party.twl", cool, ignoresCase ? party : nullptr},
        {data_.file("Party.twl"), cool, nullptr},
        {playlists + "/Party", cool, nullptr},
    };
    // except is the list that asks. Its own file gives null, as the third case shows, because the
    // question is whether some other list would lose its file. The last case lacks ".twl" and so
    // is no list's file.
    for (const auto& c : cases) {
      EXPECT_EQ(browser_->OtherListOfFile(W(data_.path()), W(c.file), c.except), c.expected)
          << c.file;
    }
  }
}

// A file the DJ saves in the playlists folder that no list has is no new or renamed list's to
// take: the list takes a number. A file saved elsewhere, or under a name no list's file has,
// leaves the names as they were; a list's own file stays its own.
TEST_F(BrowserTest, AFileSavedByTheDjIsTakenByNoOtherList) {
  // Each round saves a file, reports it, and then makes a list with the matching name. "Gig.twl"
  // lies outside the playlists folder and blocks nothing; "Fest.twl" lies inside and pushes the
  // list to a number. A list "Wild!" would not be stored under "Wild!.twl", so that file stands in
  // nobody's way.
  browser_->LoadAllLists(W(data_.path()));
  const int cool = browser_->AddList("Cool", nullptr);
  const struct {
    const char* saved;  // in the data folder
    const char* made;   // the list made afterwards
    const char* named;  // its name
  } cases[] = {
      {"Gig.twl", "Gig", "Gig"},
      {"Playlists/Fest.twl", "Fest", "Fest (2)"},
      {"Playlists/Wild!.twl", "Wild!", "Wild!"},
      {"Playlists/Cool.twl", "Cool", "Cool (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    const std::string path = data_.file(c.saved);
    data_.write(c.saved, "<list><song titl=\"c\" /></list>");
    // The last argument is the list that was saved. In the last round its own file is the target,
    // which must not turn into a file that the list itself may no longer write; the close below
    // checks that.
    browser_->TakeFileTheDjSaved(W(data_.path()), W(path), List(cool));
    const int made = browser_->AddList(c.made, nullptr);
    ASSERT_GE(made, 0);
    EXPECT_EQ(List(made)->name, c.named);
  }
  // The list's own file, saved by the DJ, is still its own: the close writes it.
  QZStore::TakeNotSaved();
  ASSERT_EQ(browser_->SaveAllLists(W(data_.path())), 1);
  EXPECT_EQ(QZStore::TakeNotSaved(), std::vector<std::string>{});
}

// Both files that grow past the limit must be left as the save before wrote them, which rules out
// writing into the old file directly: a write that fails halfway would have cut it.
TEST_F(BrowserTest, AFailedWriteKeepsTheOldFilesAndNamesEachOne) {
  const int slot = browser_->AddList("Big", nullptr);
  AddTitles(List(slot), {"one"});
  ASSERT_EQ(browser_->SaveAllLists(W(data_.path())), 1);
  const std::string index = ReadFileBytes(data_.file("Database/lists.twx"));
  const std::string list = ReadFileBytes(data_.file("Playlists/Big.twl"));
  std::vector<std::string> titles;
  for (int i = 0; i < 400; ++i) titles.push_back("a rather long title number " + std::to_string(i));
  AddTitles(List(slot), titles);
  // Changes the index as well, so an index that is equal to the old one afterwards shows that it
  // was kept and not written again with the same content.
  List(slot)->SetMainCursor(3);
  QZStore::TakeNotSaved();
  {
    // The index with twelve column settings for each of four lists and the playlist of 401 songs
    // are both larger than 1500 bytes. The limit ends with this block, before the files are read
    // back.
    ScopedFileSizeLimit limit(1500);
    ASSERT_TRUE(limit.active());
    EXPECT_EQ(browser_->SaveAllLists(W(data_.path())), 0);
  }
  EXPECT_EQ(ReadFileBytes(data_.file("Playlists/Big.twl")), list);
  EXPECT_EQ(ReadFileBytes(data_.file("Database/lists.twx")), index);
  // Each file not written is named by its own path, for the close to tell.
  EXPECT_EQ(QZStore::TakeNotSaved(),
            (std::vector<std::string>{data_.file("Database/lists.twx"),
                                      data_.file("Playlists/Big.twl")}));
}

// Removing "Two" leaves a free record between two used ones. The save skips it, so after the
// restart "Three" has moved from record 2 to record 1. The ampersand and the quote in the paths
// check that escaping is undone on reading.
TEST_F(BrowserTest, FavoritesSurviveCompacted) {
  browser_->AddFavorite("One", "/a&b", kNodeFavoriteFolder, 0, 1);
  browser_->AddFavorite("Two", "/two", kNodeFavoriteWithSubfolders, 0, 1);
  browser_->AddFavorite("Three", "/three\"q", kNodeFavoriteFolder, 0, 1);
  browser_->RemoveFavorite("/two", ChildId(browser_->favoritesNode, "Two"), 0);
  ASSERT_EQ(browser_->SaveAllLists(W(data_.path())), 1);
  Start();
  browser_->LoadAllLists(W(data_.path()));
  EXPECT_EQ(Children(browser_->favoritesNode), (std::vector<std::string>{"One", "Three"}));
  EXPECT_EQ(browser_->favorites[0].path, "/a&b");
  EXPECT_EQ(browser_->favorites[1].path, "/three\"q");
  EXPECT_EQ(browser_->favorites[1].type, kNodeFavoriteFolder);
}

}  // namespace

// ---- View -----------------------------------------------------------------------------------

namespace {

// The colours are far apart from one another, so that counting pixels near one of them, even with
// a tolerance of 40, does not take in another.
constexpr const char* kText = "#F0F0F0";
constexpr const char* kHover = "#F0A000";
constexpr const char* kCursorBorder = "#00F0F0";
constexpr const char* kBarFill = "#A000A0";

// Adds a place on the window and the skin's colours, which drawing and mouse tests need; the tests
// of the model above do without.
class BrowserViewTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    // A skip in the base set-up leaves that function alone and comes back here, with browser_
    // still null. Without this check Place would use it.
    if (IsSkipped()) return;
    Place();
  }
  // Hands the browser its settings as a skin does, by attribute name and as text. The height of
  // 300 has room for the nine rows of a fresh tree, with free space below them for the check of
  // row 9.
  void Place() {
    CQZParameterList params;
    const std::pair<const char*, const char*> attributes[] = {
        {"posx", "320"}, {"posy", "10"}, {"width", "200"}, {"height", "300"},
        {"fontcolor", kText}, {"fontcolorselected", kHover}, {"headerfontcolor", "#FFFFFF"},
        {"gridcolor", "#00C000"}, {"slidercolor", kBarFill}, {"sliderbordercolor", "#C00000"},
        {"cursorbordercolor", kCursorBorder}, {"fontname", "arial"}, {"fontsize", "3"},
        {"iconx", "0"}, {"icony", "510"}};
    for (const auto& [name, value] : attributes) params.SetStr(name, value);
    browser_->RefreshCoordinates(&params);
  }
  // A point 3 pixels below the top edge of the row. The scroll offset is not taken into account,
  // so the result fits a view that has not been scrolled.
  int RowY(int row) const { return browser_->GetRowPitch() * row + browser_->GetTopMargin() + 3; }
  // A click is a press followed by a release at the same point. Button 1 selects and toggles,
  // button 3 opens the popup menu. Menu choices and text answers must be queued before the call,
  // as they are asked for during it.
  void Press(int button, int y, int x = 60) {
    browser_->EmulateAction(kQZInputPress, 0, x, y, button, -1, 0, -1, -1, -1, L' ', -1);
    browser_->EmulateAction(kQZInputRelease, 0, x, y, button, -1, 0, -1, -1, -1, L' ', -1);
  }
  int Row(const std::string& caption) {
    // A click may have opened or closed nodes, so the rows are rebuilt before the search. The
    // result -1 means that the caption is not shown at the moment, which includes lines under a
    // collapsed node.
    browser_->RebuildDisplayedRows();
    for (int r = 0; r < static_cast<int>(browser_->displayed.size()); ++r) {
      if (browser_->flat[browser_->displayed[r]].line.caption.utf8_string() == caption) return r;
    }
    return -1;
  }
  // What a drop of a running drag's bytes onto row does (hovering it first, as the toolkit
  // does).
  wxDragResult DropLineOn(int row, CQZDndObject_TQZListElement& data) {
    // The line goes through its byte form, as in a real drag, so what arrives was read back from
    // the bytes and is not the sender's object.
    std::vector<uint8_t> bytes(data.GetDataSize());
    data.GetDataHere(bytes.data());
    CQZDropTarget* target = browser_->GetQZDropTarget();
    // Comes first because the target remembers the row under the pointer. The answer is returned
    // at the end, but the data is delivered even when the row refused the hover, so a test can
    // check both the refusal and that nothing was added.
    const wxDragResult hover = target->OnDragOver(60, RowY(row), wxDragCopy);
    if (!target->dataObject->SetData(wxDataFormat(kQZListElementFormat), bytes.size(),
                                     bytes.data())) {
      return wxDragNone;
    }
    target->DeliverReceivedData(60, RowY(row), wxDragCopy);
    return hover;
  }
};

}  // namespace

// The texts are the largest and the smallest 32-bit number and one that does not fit into 32 bits.
// They must be brought into range before any sum is made with them, as a row pitch is a font
// height plus spacing and would overflow.
TEST_F(BrowserViewTest, SkinHeightsAtTheIntegerLimitsAreBroughtIntoRange) {
  for (const char* height : {"2147483647", "-2147483648", "99999999999"}) {
    CQZParameterList params;
    params.SetStr("posx", "320");
    params.SetStr("posy", "10");
    params.SetStr("width", "200");
    params.SetStr("height", height);
    params.SetStr("fontsize", "2147483647");
    browser_->RefreshCoordinates(&params);
    browser_->UpdateCanvas();
    EXPECT_LE(browser_->GetRowPitch(), CQZParameterList::kLargestNumber) << height;
  }
}

TEST_F(BrowserViewTest, DrawsRowsCursorAndHover) {
  const int pitch = browser_->GetRowPitch();
  EXPECT_EQ(browser_->GetLineHeight(), pitch - 2);
  const CanvasPixels canvas = ReadCanvas(browser_);
  auto row = [&](int r) {
    // The area of one row's text, one pixel in from the top and starting at x = 2, which keeps the
    // cursor's frame at the left edge out of the colour counts.
    return wxRect(2, browser_->GetTopMargin() + pitch * r + 1, 180, browser_->GetLineHeight() - 2);
  };
  // Nine rows for the nine lines of a fresh tree, 0 to 8; the place of a tenth has to stay free of
  // text.
  for (int r = 0; r < 9; ++r) EXPECT_GT(CountColour(canvas, Colour(kText), 40, row(r)), 0) << r;
  EXPECT_EQ(CountColour(canvas, Colour(kText), 40, row(9)), 0);
  // The cursor (the database line) is framed.
  const int y1 = browser_->GetTopMargin() + pitch;
  // Row 1 starts at y1, and x = 0 lies on the left side of its frame. The same spot one pitch
  // lower belongs to row 2, which has none.
  EXPECT_TRUE(SameColour(canvas.At(0, y1 + 3), Colour(kCursorBorder)));
  EXPECT_FALSE(SameColour(canvas.At(0, y1 + pitch + 3), Colour(kCursorBorder)));
  // The header bar.
  EXPECT_GT(CountColour(canvas, Colour(kBarFill), 0, wxRect(0, 1, 180, 10)), 100);
  // Hovering a row draws it in the hover colour.
  browser_->EmulateAction(kQZInputMotion, 0, 60, RowY(2), 0, -1, 0, -1, -1, -1, L' ', -1);
  EXPECT_EQ(browser_->hoverRow, 2);
  const CanvasPixels hovered = ReadCanvas(browser_);
  EXPECT_GT(CountColour(hovered, Colour(kHover), 40, row(2)), 0);
  // The hover colour replaces the normal one; text drawn twice, one colour over the other, would
  // leave pixels of the first at the letters' edges.
  EXPECT_EQ(CountColour(hovered, Colour(kText), 40, row(2)), 0);
  browser_->EmulateAction(kQZInputLeave, 0, 0, 0, 0, -1, 0, -1, -1, -1, L' ', -1);
  EXPECT_EQ(browser_->hoverRow, -1);
}

// A click on a line with children toggles it and also moves the cursor there. The lists line
// itself stays at row 2 when it closes, so the same position opens it again.
TEST_F(BrowserViewTest, ClicksToggleAndSelect) {
  const int lists = Row("Lists");
  Press(1, RowY(lists));  // collapses the lists line
  EXPECT_EQ(Row("History"), -1);
  EXPECT_EQ(browser_->cursorRow, lists);
  Press(1, RowY(lists));
  EXPECT_GE(Row("History"), 0);
  Press(1, RowY(Row("History")));
  EXPECT_EQ(view_->GetCurrentList(), List(browser_->historySlot));
  // The wheel moves by five half lines.
  for (int i = 0; i < 12; ++i) browser_->AddList(wxString::Format("P%d", i), nullptr);
  browser_->ExecuteAction(kQZInputWheel, -120, 0, 0, 0, 0, 0, 0, 0, 0, L' ', -1);
  // One notch of -120 moves down by five half lines. The multiplication comes before the division:
  // a line height of 15 gives 75 / 2 = 37, whereas halving first would give 35.
  EXPECT_EQ(browser_->GetVerticalOffset(), (browser_->GetLineHeight() * 5) / 2);
}

// Each part queues its answers, presses the third button on a row and checks what the chosen
// command did. The ids offered are compared at the end, from the calls the hooks recorded.
TEST_F(BrowserViewTest, PopupMenusByNodeType) {
  TempDir music;
  wxFileName::Mkdir(W(music.file("Album")), 0777, wxPATH_MKDIR_FULL);
  ASSERT_TRUE(WriteWav(music.file("Album/t.wav"), MakeSine(440, 0.2)));
  browser_->AddFavorite("Tunes", W(music.path()), kNodeFavoriteWithSubfolders, 0, 0);
  // "Album" has a row to click on because its parent is opened here.
  browser_->ExpandNode(ChildId(browser_->favoritesNode, "Tunes"));
  const int slot = browser_->AddList("Mine", nullptr);

  // A user playlist: menu 2, rename asks for the name.
  hooks_->QueueMenuChoice(5110);
  hooks_->QueueTextAnswer(true, "Renamed");
  Press(3, RowY(Row("Mine")));
  EXPECT_EQ(List(slot)->name, "Renamed");
  // A folder: menu 3; "add to favourites" and "add to database".
  hooks_->QueueMenuChoice(5230);
  Press(3, RowY(Row("Album")));
  EXPECT_TRUE(browser_->favorites[1].used);
  // Record 0 is "Tunes", so the new favourite goes into record 1. "Album" holds a song but no
  // folder, which gives it the type without subfolders.
  EXPECT_EQ(browser_->favorites[1].type, kNodeFavoriteFolder);
  hooks_->QueueMenuChoice(5200);
  Press(3, RowY(Row("Album")));
  CQZAbstractList* database = List(browser_->databaseSlot);
  // The folder is read in the background and the songs found are taken over in
  // UpdateTimerCallback. No timer runs that for the test, so it is called on each turn until the
  // one song has arrived.
  ASSERT_TRUE(PumpUntil([&] {
    database->UpdateTimerCallback();
    return database->GetCount() == 1;
  }));
  EXPECT_EQ(hooks_->MessageBoxCalls().back().message, GetTextByName("txt_folderaddtodb"));
  // A favourite: menu 5, removed.
  hooks_->QueueMenuChoice(5240);
  Press(3, RowY(Row("Tunes")));
  EXPECT_FALSE(browser_->favorites[0].used);
  // The root: menu 4, a new playlist.
  hooks_->QueueMenuChoice(5010);
  hooks_->QueueTextAnswer(true, "Fresh");
  Press(3, RowY(0));
  const auto calls = hooks_->PopupMenuCalls();
  // One menu for each of the five presses. The third is on the same folder as the second and is
  // not compared again.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].ids, (std::vector<int>{5100, 5110, 5010}));
  EXPECT_EQ(calls[1].ids, (std::vector<int>{5230, 5200, 5220, 5010}));
  EXPECT_EQ(calls[3].ids, (std::vector<int>{5240, 5200, 5220, 5010}));
  EXPECT_EQ(calls[4].ids, std::vector<int>{5010});
  EXPECT_GE(Row("Fresh"), 0);
}

// Drops are aimed at a row of the tree and go to the list of that row, not to the list in the
// view. The view shows the source list, which stands for the place the drag began.
TEST_F(BrowserViewTest, DroppedLinesGoToListNodes) {
  auto source = MakeList(4, "s");
  view_->ChangeCurrentList(source.get(), 0);
  const int slot = browser_->AddList("Target", nullptr);
  CQZAbstractList* target = List(slot);
  CQZAbstractList* history = List(browser_->historySlot);
  source->Insert(1, 1);
  source->Insert(3, 1);
  {
    TQZListElement line = *source->GetLineStrings(0);
    CQZDndObject_TQZListElement drag(&line, 0, static_cast<void*>(view_), -1);
    EXPECT_EQ(DropLineOn(Row("Target"), drag), wxDragCopy);
    EXPECT_EQ(ListTitles(*target), std::vector<std::string>{"s0"});
    EXPECT_EQ(DropLineOn(Row("History"), drag), wxDragCopy);
    EXPECT_EQ(ListTitles(*history), std::vector<std::string>{"s0"});
    // Onto the cursor node (the database) nothing; onto a folder refused.
    DropLineOn(browser_->cursorRow, drag);
    EXPECT_EQ(List(browser_->databaseSlot)->GetCount(), 0);
    EXPECT_EQ(DropLineOn(Row("Folders"), drag), wxDragNone);
  }
  {
    // Marked lines come from the drag's source list, whatever the browser's cursor shows.
    TQZListElement line = *source->GetLineStrings(1);
    // The flag 1 says that the marked lines are dragged. The receiver then takes them from the
    // list shown in the view passed here, s1 and s3, and not just the line in the data.
    CQZDndObject_TQZListElement drag(&line, 1, static_cast<void*>(view_), -1);
    DropLineOn(Row("Target"), drag);
    EXPECT_EQ(ListTitles(*target), (std::vector<std::string>{"s0", "s1", "s3"}));
    // The marks stay with the source: the copies arrive unmarked.
    EXPECT_EQ(target->GetSelectedCount(), 0);
  }
  // Files: history takes none; a playlist adds them through its worker.
  TempDir files;
  ASSERT_TRUE(WriteWav(files.file("f.wav"), MakeSine(440, 0.2)));
  wxArrayString names;
  names.Add(W(files.file("f.wav")));
  CQZDropTarget* dropTarget = browser_->GetQZDropTarget();
  // The callback is not told a row, so the hover before it decides where the files go.
  dropTarget->OnDragOver(60, RowY(Row("History")), wxDragCopy);
  dropTarget->fileCallback(names, static_cast<QZCustomControl*>(browser_), -1);
  dropTarget->OnDragOver(60, RowY(Row("Target")), wxDragCopy);
  dropTarget->fileCallback(names, static_cast<QZCustomControl*>(browser_), -1);
  ASSERT_TRUE(PumpUntil([&] {
    browser_->UpdateTimerCallback();
    // The three lines dropped before and the one file make 4. The file is added by a worker, and
    // the browser's own timer callback brings the result over, so it is called until the count
    // fits.
    return target->GetCount() == 4;
  }));
  EXPECT_EQ(history->GetCount(), 1);
  // The source list belongs to this test and is freed when it ends, while the view lives on until
  // TearDown, so the view has to let go of it here.
  view_->ChangeCurrentList(nullptr, 0);
}

// The font is changed on the playlist view and the browser has to follow, with its line height and
// the top margin that is worked out from it.
TEST_F(BrowserViewTest, FontFollowsTheViewsAdjustment) {
  const int line = browser_->GetLineHeight();
  view_->AdjustFont(4, 0);
  EXPECT_EQ(browser_->fontAdjust, 4);
  EXPECT_GT(browser_->GetLineHeight(), line);
  EXPECT_EQ(browser_->GetTopMargin(), browser_->GetLineHeight() + 3);
  view_->AdjustFont(20, 1);
  // The adjustment stops at 10, so asking for 20 leaves 10.
  EXPECT_EQ(browser_->fontAdjust, 10);
  view_->AdjustFont(0, 0);
  EXPECT_EQ(browser_->fontAdjust, 0);
  // Going back to 0 has to give the very height from the start: the size is worked out from the
  // skin's font each time, and no rounding from the steps between may remain.
  EXPECT_EQ(browser_->GetLineHeight(), line);
}
