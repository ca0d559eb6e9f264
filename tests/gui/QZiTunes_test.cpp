// The iTunes library: the playlists offered, the tracks a playlist brings into a list (each
// once, by id), the browser's iTunes nodes and the add dialog's import with its chooser.
#include "gui/QZiTunes.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dialog.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Tarnvale_wdr.h"
#include "common/QZFileSystem.h"
#include "common/QZLanguages.h"
#include "fixtures/HostileXml.h"
#include "fixtures/PlaylistViews.h"
#include "fixtures/RecordingAppServices.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "platform/MountedVolumes.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::ScriptedUiHooks;
using namespace kova::test;

// FromUTF8 gives an empty string for bytes that are not valid UTF-8, so the test with a lone
// Latin-1 byte compares raw path bytes instead of going through W.
wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// A library file's parts, written as the music program writes them.
std::string Key(const std::string& name) { return "<key>" + name + "</key>"; }
// The value goes in unescaped. That lets a test place an entity reference such as &leak; in a
// title, but an ordinary '&' or '<' in it would break the XML.
std::string Str(const std::string& name, const std::string& value) {
  return Key(name) + "<string>" + value + "</string>";
}
std::string Int(const std::string& name, int value) {
  return Key(name) + "<integer>" + std::to_string(value) + "</integer>";
}

// One entry of the Tracks dict. location and more are spliced in as they stand, so location must
// already be percent-escaped and more must be whole key and value pairs, as Str and Int make them.
struct Track {
  int id;
  std::string title;
  std::string location;  // a file URL
  std::string more;      // further keys
};

// One entry of the Playlists array. items hold track ids, and an id need not exist among the
// tracks.
struct Playlist {
  std::string keys;  // every key but the items
  std::vector<int> items;
};

// Builds the library text in one pass: declaration, doctype, the Tracks dict, then the Playlists
// array. Both vectors keep their order in the file, which lets a test tell file order from id
// order. The doctype must bring its own line break.
std::string Library(const std::vector<Track>& tracks, const std::vector<Playlist>& playlists,
                    const std::string& doctype = "") {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype +
                    "<plist version=\"1.0\">\n<dict>\n" + Int("Major Version", 1) +
                    Str("Application Version", "12.0") + Key("Tracks") + "\n<dict>\n";
  for (const Track& t : tracks) {
    // The id is written twice, as the dict's key and as Track ID. Playlist items refer to a track
    // by the same number.
    xml += Key(std::to_string(t.id)) + "\n<dict>" + Int("Track ID", t.id) +
           Str("Name", t.title) + Str("Kind", "MPEG audio file") +
           Key("Date Added") + "<date>2020-01-01T00:00:00Z</date>" + t.more +
           Str("Location", t.location) + "</dict>\n";
  }
  xml += "</dict>\n" + Key("Playlists") + "\n<array>\n";
  for (const Playlist& p : playlists) {
    xml += "<dict>" + p.keys;
    // A playlist without items gets no Playlist Items key at all, rather than an empty array. The
    // folder Sets below takes this path.
    if (!p.items.empty()) {
      xml += Key("Playlist Items") + "<array>";
      for (int id : p.items) xml += "<dict>" + Int("Track ID", id) + "</dict>";
      xml += "</array>";
    }
    xml += "</dict>\n";
  }
  return xml + "</array>\n</dict>\n</plist>\n";
}

const char kTrue[] = "<true/>";

// The five playlists of a typical library: the master list, a built-in kind, a smart
// list, a folder and an ordinary playlist named Gig holding items.
std::vector<Playlist> FivePlaylists(const std::vector<int>& gigItems) {
  // The tests expect Library (not visible) and Sets (a folder) to be left out. The other three
  // then get the indexes 0, 1 and 2, so Gig is reached by index 2 although its Playlist ID is 5.
  return {
      {Str("Name", "Library") + Key("Master") + kTrue + Int("Playlist ID", 1) + Key("Visible") +
           "<false/>" + Key("All Items") + kTrue,
       {10, 20, 30, 40}},
      {Str("Name", "Music") + Int("Playlist ID", 2) + Int("Distinguished Kind", 4) +
           Key("Music") + kTrue + Key("All Items") + kTrue,
       {10, 20}},
      {Str("Name", "Top Rated") + Int("Playlist ID", 3) + Key("Smart Info") + "<data>AQ==</data>" +
           Key("Smart Criteria") + "<data>AQ==</data>",
       {40}},
      {Str("Name", "Sets") + Int("Playlist ID", 4) + Key("Folder") + kTrue, {}},
      {Str("Name", "Gig") + Int("Playlist ID", 5) + Str("Playlist Persistent ID", "ABCDEF0123"),
       gigItems},
  };
}

// Gives each test a playlist view over an empty list, scripted dialogs and a library path in a
// temporary folder. The library code keeps its cache, path and chooser layout in globals, so SetUp
// sets them and TearDown resets the cache and layout. No library file exists until a test calls
// WriteLibrary.
class ITunesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    // The expected captions and messages are English text, so the language has to be loaded before
    // any window or message is made.
    ASSERT_EQ(LoadLanguage(W(KOVA_SOURCE_DIR "/resources/languages/english.xml")), 1);
    previousVolumes_ = kova::platform::SetVolumeSource(&volumes_);
    iTunesResetCache();
    // The path is set after the cache reset. The tests that reset the cache keep the same order
    // and assign the path again each time.
    iTunesXMLFilename = W(music_.file("iTunes Music Library.xml"));
    iTunesChooserLayout = LanguageDialogFunc;
    frame_ = std::make_unique<ShownSkinnedFrame>();
    hooks_ = std::make_unique<ScriptedUiHooks>();
    view_ = new CQZPlaylist(frame_->window(), kQZControlPlaylist, -1);
    PlacePlaylist(view_, 10, 10, 300, 200);
    list_ = MakeList(0);
    // Tracks brought into view_ land in list_, which is why the tests can read results from list_
    // directly.
    view_->ChangeCurrentList(list_.get(), 1);
  }
  void TearDown() override {
    // The browser was given view_ and the frame's window, so it goes while both still exist. Where
    // a test made no browser, this deletes null, which does nothing.
    delete browser_;
    browser_ = nullptr;
    // The view lets go of list_ before the frame is taken down. googletest runs TearDown even when
    // SetUp ended early, hence the check for a view that was not made.
    if (view_) view_->ChangeCurrentList(nullptr, 0);
    frame_.reset();
    hooks_.reset();
    kova::test::InstallRecordingAppServices();
    iTunesResetCache();
    iTunesChooserLayout = nullptr;
    // volumes_ is a member and dies with the fixture, so the global source must stop pointing at
    // it here.
    kova::platform::SetVolumeSource(previousVolumes_);
  }

  // A music file the library takes, and its URL as the library file writes it.
  std::string Song(const std::string& name) {
    // The file is created as well as named, because a location with no file behind it brings no
    // line into the list.
    music_.write("Music/" + name, "");
    std::string url = "file://localhost" + music_.path() + "/Music/";
    // Spaces are the one thing escaped here, so "a b.mp3" becomes "a%20b.mp3". Names with a '%' or
    // bytes beyond ASCII need a URL written by hand, as some tests below do.
    for (char c : name) url += c == ' ' ? std::string("%20") : std::string(1, c);
    return url;
  }
  void WriteLibrary(const std::string& xml) {
    // This is the file iTunesXMLFilename points at, so a second call replaces the library.
    // Playlists already scanned stay cached until iTunesResetCache.
    music_.write("iTunes Music Library.xml", xml);
  }
  // Tracks 10, 20, 30 and 40, listed in "Tracks" in the order given.
  std::vector<Track> Tracks(const std::vector<int>& order) {
    std::vector<Track> tracks;
    for (int id : order) {
      const std::string title = "song" + std::to_string(id);
      tracks.push_back({id, title, Song(title + ".mp3"), ""});
    }
    return tracks;
  }
  std::vector<std::string> Titles() { return ListTitles(*list_); }
  std::vector<wxString> Messages() {
    std::vector<wxString> messages;
    // Reads the fixture's hooks_. Loops that make their own ScriptedUiHooks must collect messages
    // from that one instead.
    for (const auto& call : hooks_->MessageBoxCalls()) messages.push_back(call.message);
    return messages;
  }
  // The chooser ends with OK on the entry named choice.
  void ChooseInSelector(const std::string& entry) {
    // The action is queued and runs when the dialog opens, so this has to be called before the
    // import that shows the chooser.
    hooks_->QueueDialogAction([this, entry](wxDialog* dialog) {
      auto* choice = dynamic_cast<wxChoice*>(dialog->FindWindow(ID_CHOOSER_CHOICE));
      // Without the choice control the dialog is cancelled and chooserEntries_ gains nothing, so
      // the test fails on its comparison.
      if (!choice) return static_cast<int>(wxID_CANCEL);
      // Entries are appended, not replaced. A second chooser in the same test adds its entries
      // after those of the first.
      for (unsigned i = 0; i < choice->GetCount(); ++i) chooserEntries_.push_back(
          choice->GetString(i).utf8_string());
      // A name that is not offered makes FindString return wxNOT_FOUND, which leaves the control
      // with nothing selected.
      choice->SetSelection(choice->FindString(W(entry)));
      return static_cast<int>(wxID_OK);
    });
  }

  TempDir music_;
  kova::platform::FakeVolumeSource volumes_;
  kova::platform::VolumeSource* previousVolumes_ = nullptr;
  std::unique_ptr<ShownSkinnedFrame> frame_;
  std::unique_ptr<ScriptedUiHooks> hooks_;
  CQZPlaylist* view_ = nullptr;
  std::unique_ptr<CQZAbstractList> list_;
  // Owned by the fixture and deleted in TearDown. It stays null except in the browser test.
  CQZBrowser* browser_ = nullptr;
  std::vector<std::string> chooserEntries_;
};

TEST_F(ITunesTest, OnlyVisibleNamedPlaylistsAreOffered) {
  WriteLibrary(Library(Tracks({10, 20, 30, 40}), FivePlaylists({30, 10, 20})));
  ASSERT_EQ(iTunesIsInstalled(), 1);
  iTunesScanLists();
  // Five playlists are in the file, and the hidden master list and the folder drop out.
  ASSERT_EQ(iTunesGetTotalLists(), 3);
  struct Expected {
    const char* name;
    int id;
    int distinguished;
    // Music is expected to count as smart though its entry has no Smart Info key, and its name
    // gets no "(smart list)" suffix as that of Top Rated does.
    int smart;
  } expected[] = {{"Music", 2, 1, 1}, {"Top Rated (smart list)", 3, 0, 1}, {"Gig", 5, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    wxString name;
    int id = 0;
    iTunesGetListDetails(i, &name, &id);
    EXPECT_EQ(name, expected[i].name);
    EXPECT_EQ(id, expected[i].id);
    EXPECT_EQ(iTunesPlaylists[i].distinguished, expected[i].distinguished) << i;
    EXPECT_EQ(iTunesPlaylists[i].smart, expected[i].smart) << i;
  }
  EXPECT_EQ(iTunesPlaylists[2].persistentId, "ABCDEF0123");
  wxString name;
  int id = 0;
  // Index 3 is one past the last offered playlist. It must yield the placeholder name and -1, not
  // stale values, which is why name and id start out different.
  iTunesGetListDetails(3, &name, &id);
  EXPECT_EQ(name, "-");
  EXPECT_EQ(id, -1);

  // The cache is filled once: a changed file is not seen until it is reset.
  WriteLibrary(Library(Tracks({10}), {}));
  iTunesScanLists();
  EXPECT_EQ(iTunesGetTotalLists(), 3);
}

TEST_F(ITunesTest, APlaylistBringsEachAcceptedTrackOnceInIdOrder) {
  // The items name 30 before 10 and 20, and the track order varies, yet the result is 10, 20, 30
  // each time. In the last case item 10 appears twice and still gives one line.
  struct Case {
    const char* what;
    std::vector<int> trackOrder;
    std::vector<int> items;
  } cases[] = {
      {"tracks in ascending order", {10, 20, 30, 40}, {30, 10, 20}},
      {"tracks in descending order", {40, 30, 20, 10}, {30, 10, 20}},
      {"an item listed twice", {20, 30, 10, 40}, {30, 10, 20, 10}},
  };
  for (const Case& c : cases) {
    // Without the reset, the second and third cases would be answered from the playlists cached in
    // the first.
    iTunesResetCache();
    iTunesXMLFilename = W(music_.file("iTunes Music Library.xml"));
    list_->Clear();
    WriteLibrary(Library(Tracks(c.trackOrder), FivePlaylists(c.items)));
    iTunesScanLists();
    // The 2 is Gig's index among the offered playlists, not its Playlist ID.
    iTunesGetList(2, view_);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"song10", "song20", "song30"})) << c.what;
  }
}

TEST_F(ITunesTest, LocationsWithAndWithoutHostNameTheirFiles) {
  // Libraries written by other programs leave the host out: "file:///path".
  const std::string withHost = Song("with host.mp3");
  // The accented letter is the two UTF-8 bytes C3 A9 on disk, and the URL below escapes each byte
  // on its own as %C3%A9.
  music_.write("Music/no host \xC3\xA9.mp3", "");
  const std::string withoutHost = "file://" + music_.path() + "/Music/no%20host%20%C3%A9.mp3";
  WriteLibrary(Library({{1, "One", withHost, ""}, {2, "Two", withoutHost, ""}}, {}));
  // With a null name and 0 the whole library is added, so the file needs no playlists.
  EXPECT_EQ(iTunesAddListToPlaylist(view_, nullptr, 0), 1);
  ASSERT_EQ(list_->GetCount(), 2);
  EXPECT_EQ(list_->GetLineStrings(0)->columns[kColumnFileName],
            W(music_.path() + "/Music/with host.mp3"));
  EXPECT_EQ(list_->GetLineStrings(1)->columns[kColumnFileName],
            W(music_.path() + "/Music/no host \xC3\xA9.mp3"));
}

// Locations whose '%' starts no escape name files with a '%' in their names; an escaped
// Latin-1 byte names the file whose name has that byte.
TEST_F(ITunesTest, APercentThatStartsNoEscapeStaysInTheName) {
  const std::string base = "file://" + music_.path() + "/Music/";
  // An escape needs two hex digits. In "100%Good" the G is none, and "a%2.mp3" has just one before
  // the dot, so both keep their '%'. "50%25%20off" decodes once to "50% off", and "%E9" becomes
  // the single byte E9.
  const struct {
    const char* onDisk;
    std::string location;
  } tracks[] = {
      {"100%Good.mp3", base + "100%Good.mp3"},
      {"x%Ga b.mp3", base + "x%Ga%20b.mp3"},
      {"50% off.mp3", base + "50%25%20off.mp3"},
      {"a%2.mp3", base + "a%2.mp3"},
      {"Caf\xE9.mp3", base + "Caf%E9.mp3"},
  };
  std::vector<Track> library;
  std::vector<std::string> expected;
  for (const auto& t : tracks) {
    // write returns the full path of the file it made, which is the path the list must show.
    expected.push_back(music_.write(std::string("Music/") + t.onDisk, ""));
    // The size before the push gives ids 1 to 5 in table order, so paths and expected line up
    // index by index.
    const int id = static_cast<int>(library.size()) + 1;
    library.push_back({id, "track" + std::to_string(id), t.location, ""});
  }
  WriteLibrary(Library(library, {}));
  EXPECT_EQ(iTunesAddListToPlaylist(view_, nullptr, 0), 1);
  std::vector<std::string> paths;
  for (int i = 0; i < list_->GetCount(); ++i) {
    // Compared as file system bytes, since the lone E9 is not valid UTF-8 and a text comparison
    // could hide a wrong name.
    paths.push_back(FileSystemBytes(list_->GetLineStrings(i)->columns[kColumnFileName]));
  }
  EXPECT_EQ(paths, expected);
}

TEST_F(ITunesTest, TracksBecomeLines) {
  const std::string url = Song("a b.mp3");
  std::vector<Track> tracks = {
      {7, "Opener", url,
       Str("Artist", "The Band") + Str("Album", "Live") + Str("Genre", "House") +
           Str("Comments", "warm up, AG# 1A2B3C4D") + Int("Track Number", 3) + Int("Year", 1999) +
           Int("BPM", 124)},
      // Files the library does not take: a missing one and a text file.
      {8, "Gone", "file://localhost" + music_.path() + "/Music/gone.mp3", ""},
      {9, "Notes", "file://localhost" + music_.path() + "/Music/notes.txt", ""},
  };
  // notes.txt really exists, so it is turned away for what it is. gone.mp3 is not written anywhere
  // and is turned away as missing.
  music_.write("Music/notes.txt", "text");
  WriteLibrary(Library(tracks, {}));
  // The import still reports 1 although two of the three tracks were turned away.
  EXPECT_EQ(iTunesAddListToPlaylist(view_, nullptr, 0), 1);
  ASSERT_EQ(list_->GetCount(), 1);
  const TQZListElement* line = list_->GetLineStrings(0);
  EXPECT_EQ(line->columns[kColumnFileName], W(music_.path() + "/Music/a b.mp3"));
  EXPECT_EQ(line->columns[kColumnTitle], "Opener");
  EXPECT_EQ(line->columns[kColumnArtist], "The Band");
  EXPECT_EQ(line->columns[kColumnAlbum], "Live");
  EXPECT_EQ(line->columns[kColumnGenre], "House");
  // The comment in the file was "warm up, AG# 1A2B3C4D". The tail from the comma on must not reach
  // the column.
  EXPECT_EQ(line->columns[kColumnComment], "warm up");
  EXPECT_EQ(line->columns[kColumnTrack], "3");
  EXPECT_EQ(line->columns[kColumnYear], "1999");
}

// The music program writes the property list's document type into every library: it is
// taken as a name, nothing it names is fetched, and the library reads as without it.
TEST_F(ITunesTest, ALibraryWithItsDocumentTypeIsRead) {
  const std::string doctype =
      "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
  // Tracks 30 and 40 are missing here although other playlists list them. The scan offers those
  // playlists all the same.
  WriteLibrary(Library(Tracks({10, 20}), FivePlaylists({20}), doctype));
  iTunesScanLists();
  EXPECT_EQ(iTunesGetTotalLists(), 3);
  // The whole library comes in, so song10 is listed even though Gig holds just track 20.
  EXPECT_EQ(iTunesAddListToPlaylist(view_, nullptr, 0), 1);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"song10", "song20"}));
  EXPECT_TRUE(Messages().empty());
}

// A library that declares an entity (here one naming a file) is damaged: nothing of it is
// added, and the DJ is told the file did not load.
TEST_F(ITunesTest, ALibraryThatDeclaresEntitiesIsRefused) {
  // The file exists and has text, so an entity that was expanded would have something to bring in.
  const std::string secret = music_.write("secret.txt", "SECRET");
  const std::string doctype = "<!DOCTYPE plist [<!ENTITY leak SYSTEM \"file://" + secret +
                              "\">]>\n";
  // The track's own file is real, so an empty list can come only from refusing the library, not
  // from a missing song.
  WriteLibrary(Library({{10, "Intro &leak;", Song("intro.mp3"), ""}}, {}, doctype));
  iTunesAddListToPlaylist(view_, nullptr, 0);
  EXPECT_EQ(list_->GetCount(), 0);
  EXPECT_EQ(Messages(),
            std::vector<wxString>{"The file could not be loaded - " + iTunesXMLFilename});
}

// Document types, entities of every kind and cut files in the library: the import adds no
// line and says the file did not load, the playlists offered are none, and no text of the
// files an entity names comes in.
TEST_F(ITunesTest, EveryHostileLibraryAddsNothingButTheMessage) {
  const std::string url = Song("song.mp3");
  // The value lands in both the track title and the playlist name, so the import and the playlist
  // scan both meet it. The lambda holds url by reference, so url must outlive library.
  const kova::test::XmlStoreShape library{
      "plist", [&url](const std::string& value) {
        return "<dict>" + Key("Tracks") + "<dict>" + Key("1") + "<dict>" + Int("Track ID", 1) +
               Str("Name", value) + Str("Location", url) + "</dict></dict>" + Key("Playlists") +
               "<array><dict>" + Str("Name", "List " + value) + Int("Playlist ID", 2) +
               Key("Playlist Items") + "<array><dict>" + Int("Track ID", 1) +
               "</dict></array></dict></array></dict>";
      }};
  // The shape reads when it is whole.
  WriteLibrary(kova::test::XmlStoreHead(library) + "<plist version=\"100\">\n" +
               library.record("1") + "\n</plist>\n");
  // This must succeed first. Otherwise the empty lists in the loop could come from a faulty shape
  // instead of the hostile text.
  ASSERT_EQ(iTunesAddListToPlaylist(view_, nullptr, 0), 1);
  ASSERT_EQ(Titles(), std::vector<std::string>{"1"});
  const wxString path = iTunesXMLFilename;
  for (const kova::test::HostileXmlCase& c : kova::test::HostileXmlCases(library, music_.path())) {
    SCOPED_TRACE(c.what);
    list_->Clear();
    iTunesResetCache();
    iTunesXMLFilename = path;
    // Made while hooks_ still stands, and it takes the message boxes until the round ends. A fresh
    // one per case keeps messages from adding up.
    auto hooks = std::make_unique<ScriptedUiHooks>();
    WriteLibrary(c.text);
    iTunesAddListToPlaylist(view_, nullptr, 0);
    EXPECT_EQ(list_->GetCount(), 0);
    std::vector<wxString> messages;
    for (const auto& call : hooks->MessageBoxCalls()) messages.push_back(call.message);
    EXPECT_EQ(messages, std::vector<wxString>{"The file could not be loaded - " + path});
    // The messages were gathered before this scan, so the comparison above covers the import
    // alone.
    iTunesScanLists();
    EXPECT_EQ(iTunesGetTotalLists(), 0);
  }
}

TEST_F(ITunesTest, TheBrowserShowsPlaylistsAndReadsThemOnFirstSelection) {
  WriteLibrary(Library(Tracks({30, 20, 10, 40}), FivePlaylists({30, 10, 20})));
  // The browser is given view_, so selecting a playlist node changes the list that view_ shows.
  browser_ = new CQZBrowser(frame_->window(), kQZControlBrowser, -1, view_, nullptr);
  browser_->RebuildDisplayedRows();
  std::vector<std::string> captions;
  // displayed holds indexes into flat for the rows now visible, which is why the rows are rebuilt
  // before this loop.
  for (int index : browser_->displayed)
    captions.push_back(browser_->flat[index].line.caption.utf8_string());
  EXPECT_EQ(captions, (std::vector<std::string>{"Music", "Database", "Lists", "Auto-Mix",
                                                "History", "iTunes", "Music",
                                                "Top Rated (smart list)", "Gig",
                                                "Favorite folders", "Folders", "Desktop", "Home"}));
  // Slots: the database, the three playlists, then the folder view.
  EXPECT_EQ(browser_->databaseSlot, 0);
  EXPECT_EQ(browser_->folderViewSlot, 4);
  // The database takes slot 0, so a playlist's slot is its iTunes index plus one: Gig is index 2
  // in slot 3.
  EXPECT_EQ(browser_->lists[3].iTunesIndex, 2);
  EXPECT_EQ(browser_->lists[3].persistent, 0);

  const int gig = browser_->lists[3].node;
  browser_->SelectNode(gig);
  CQZAbstractList* gigList = browser_->lists[3].list;
  // The same pointer shows that the view displays the browser's own list and not a copy of it.
  EXPECT_EQ(view_->GetCurrentList(), gigList);
  EXPECT_EQ(ListTitles(*gigList), (std::vector<std::string>{"song10", "song20", "song30"}));
  // Read once: the next selection shows the list as it is.
  browser_->SelectNode(browser_->databaseNode);
  browser_->SelectNode(gig);
  EXPECT_EQ(gigList->GetCount(), 3);
}

TEST_F(ITunesTest, TheImportTakesTheChosenPlaylistOrTheWholeLibrary) {
  WriteLibrary(Library(Tracks({40, 30, 20, 10}), FivePlaylists({30, 10, 20})));
  ChooseInSelector("Gig");
  // The second argument decides the way: 1 opens the chooser, 0 takes the whole library without
  // asking.
  iTunesParseXML(view_, 1);
  // The entry for the whole library stands ahead of the three playlists, so a chooser position is
  // one more than the playlist's index.
  EXPECT_EQ(chooserEntries_, (std::vector<std::string>{"iTunes Library", "Music",
                                                       "Top Rated (smart list)", "Gig"}));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"song10", "song20", "song30"}));

  list_->Clear();
  ChooseInSelector("iTunes Library");
  iTunesParseXML(view_, 1);
  // The whole library keeps the order of the file, 40 down to 10, while the playlist above came in
  // id order.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"song40", "song30", "song20", "song10"}));

  list_->Clear();
  // Cancelling must add nothing and also stay silent, since no failure has happened.
  hooks_->QueueDialogAction([](wxDialog*) { return static_cast<int>(wxID_CANCEL); });
  iTunesParseXML(view_, 1);
  EXPECT_TRUE(Titles().empty());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ITunesTest, AMissingOrMalformedLibraryAddsNothingButTheMessage) {
  // No library has been written yet, so this is the missing file. Its message differs from that of
  // a file that exists but does not load.
  iTunesParseXML(view_, 1);
  EXPECT_EQ(Messages(), (std::vector<wxString>{"No iTunes library was found on this computer."}));
  EXPECT_EQ(iTunesIsInstalled(), 0);

  const wxString path = iTunesXMLFilename;
  // The first text is cut off, so it does not parse. The other two are well-formed XML and fail on
  // their structure: a root that is not plist, and a plist holding an array where the dict
  // belongs.
  struct Case {
    const char* what;
    std::string content;
  } cases[] = {
      {"not XML", "<plist><dict><key>Tracks</key>"},
      {"another root", "<?xml version=\"1.0\"?><array><dict/></array>"},
      {"no root dict", "<?xml version=\"1.0\"?><plist><array/></plist>"},
  };
  for (const Case& c : cases) {
    auto hooks = std::make_unique<ScriptedUiHooks>();
    WriteLibrary(c.content);
    iTunesParseXML(view_, 1);  // the chooser: nothing to choose from
    iTunesParseXML(view_, 0);  // the whole library, without asking
    std::vector<wxString> messages;
    for (const auto& call : hooks->MessageBoxCalls()) messages.push_back(call.message);
    // Two equal messages, one for each of the two imports above.
    EXPECT_EQ(messages, std::vector<wxString>(2, "The file could not be loaded - " + path))
        << c.what;
    // Even the import that asks must fail before a chooser opens, as there would be nothing to
    // choose from.
    EXPECT_TRUE(hooks->ModalDialogCalls().empty()) << c.what;
    EXPECT_EQ(list_->GetCount(), 0) << c.what;
    iTunesResetCache();
    iTunesXMLFilename = path;
    iTunesScanLists();
    EXPECT_EQ(iTunesGetTotalLists(), 0) << c.what;
  }
}

}  // namespace
