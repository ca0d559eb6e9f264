// The browser's list files and state files damaged on purpose (document types, entities of
// every kind, cut files): each reads no more than what came whole before its damage, expands
// nothing, is kept aside as it was and told, and the files written at the next close hold only
// what the lists hold.
#include <gtest/gtest.h>
#include <wx/filename.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/QZLanguages.h"
#include "common/QZStore.h"
#include "common/QZXmlUtils.h"
#include "fixtures/HostileXml.h"
#include "fixtures/PlaylistViews.h"
#include "fixtures/RecordingAppServices.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZiTunes.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::HostileXmlCase;
using kova::test::ReadFileBytes;
using kova::test::TempDir;
using kova::test::XmlStoreShape;

wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// Every file below lives in Database or Playlists; the named files an entity points at do not.
class BrowserHostileFiles : public testing::Test {
 public:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    iTunesResetCache();
    iTunesXMLFilename = W(outside_.file("no iTunes library.xml"));
    ASSERT_EQ(LoadLanguage(W(KOVA_SOURCE_DIR "/resources/languages/english.xml")), 1);
    frame_ = std::make_unique<kova::test::ShownSkinnedFrame>();
    hooks_ = std::make_unique<kova::test::ScriptedUiHooks>();
    view_ = new CQZPlaylist(frame_->window(), kQZControlPlaylist, -1);
    kova::test::PlacePlaylist(view_, 10, 10, 300, 200);
  }
  void TearDown() override {
    delete browser_;
    browser_ = nullptr;
    frame_.reset();
    hooks_.reset();
    kova::test::InstallRecordingAppServices();
    iTunesResetCache();
  }
  // A fresh data folder and a browser that reads it, as at a program start.
  void StartOn(const TempDir& data) {
    delete browser_;
    browser_ = nullptr;
    wxFileName::Mkdir(W(data.file("Database")), 0777, wxPATH_MKDIR_FULL);
    wxFileName::Mkdir(W(data.file("Playlists")), 0777, wxPATH_MKDIR_FULL);
    browser_ = new CQZBrowser(frame_->window(), kQZControlBrowser, -1, view_, nullptr);
    browser_->LoadAllLists(W(data.path()));
  }
  CQZAbstractList* ListNamed(const wxString& name) {
    for (int s = 0; s < CQZBrowser::kListSlots; ++s) {
      if (browser_->lists[s].list && browser_->lists[s].list->name == name) {
        return browser_->lists[s].list;
      }
    }
    return nullptr;
  }
  std::vector<std::string> Favourites() {
    std::vector<std::string> names;
    auto* node = browser_->tree.FindNodeRecursive(browser_->tree.Root(), browser_->favoritesNode);
    if (!node) return names;
    for (auto* child : node->children) names.push_back(child->line.caption.utf8_string());
    return names;
  }

  TempDir outside_;
  std::unique_ptr<kova::test::ShownSkinnedFrame> frame_;
  std::unique_ptr<kova::test::ScriptedUiHooks> hooks_;
  CQZPlaylist* view_ = nullptr;
  CQZBrowser* browser_ = nullptr;
};

std::string Song(const std::string& value) {
  return "<song titl=\"" + value + "\" fnam=\"/music/" + value + ".mp3\" />";
}

struct Store {
  const char* file;
  XmlStoreShape shape;
  // The entries the browser read from the file, by the record values they came from.
  std::function<std::vector<std::string>(BrowserHostileFiles&)> read;
  // Whether the browser takes the entries before the damage; else it reads none of them.
  bool recovers;
};

std::vector<std::string> Numbers(int count) {
  std::vector<std::string> numbers;
  for (int n = 1; n <= count; ++n) numbers.push_back(std::to_string(n));
  return numbers;
}

}  // namespace

TEST_F(BrowserHostileFiles, EachStoreReadsOnlyWhatCameWholeAndKeepsTheFileAsideAsItWas) {
  const std::vector<Store> stores = {
      {"Database/Database.twl",
       {"list", Song},
       [](BrowserHostileFiles& t) {
         return kova::test::ListTitles(*t.browser_->lists[t.browser_->databaseSlot].list);
       },
       true},
      {"Database/Auto-Mix.twl",
       {"list", Song},
       [](BrowserHostileFiles& t) {
         return kova::test::ListTitles(*t.browser_->lists[t.browser_->autoMixSlot].list);
       },
       true},
      {"Playlists/Mine.twl",
       {"list", Song},
       [](BrowserHostileFiles& t) {
         CQZAbstractList* list = t.ListNamed("Mine");
         return list ? kova::test::ListTitles(*list) : std::vector<std::string>{"(no list)"};
       },
       true},
      {"Database/favs.twx",
       {"favs",
        [](const std::string& v) {
          return "<fav name=\"" + v + "\" path=\"/" + v + "\" type=\"501\" />";
        }},
       [](BrowserHostileFiles& t) { return t.Favourites(); },
       true},
      {"Database/lists.twx",
       {"lists", [](const std::string& v) { return "<list name=\"" + v + "\" type=\"0\" />"; }},
       [](BrowserHostileFiles& t) {
         std::vector<std::string> named;
         for (int n = 1; n <= 4; ++n) {
           if (t.ListNamed(W(std::to_string(n)))) named.push_back(std::to_string(n));
         }
         return named;
       },
       false},
  };
  for (const Store& store : stores) {
    for (const HostileXmlCase& c : kova::test::HostileXmlCases(store.shape, outside_.path())) {
      SCOPED_TRACE(std::string(store.file) + ": " + c.what);
      ShowStoreNotices();
      TempDir data;
      const std::string path = data.write(store.file, c.text);
      if (std::string(store.file) == "Playlists/Mine.twl") {
        data.write("Database/lists.twx", "<lists><list name=\"Mine\" type=\"0\" /></lists>");
      }
      StartOn(data);
      EXPECT_EQ(store.read(*this), Numbers(store.recovers ? c.wholeRecords : 0));
      EXPECT_EQ(ReadFileBytes(path + ".damaged-1"), c.text) << "kept aside as it was";
      EXPECT_FALSE(wxFileName::Exists(W(path)));
      EXPECT_EQ(ShowStoreNotices(), 1) << "told once";

      // The close writes what the lists hold, which is no more than the file gave.
      browser_->SaveAllLists(W(data.path()));
      const std::string written = ReadFileBytes(path);
      EXPECT_LT(written.size(), 16384u);
      EXPECT_EQ(written.find("SECRET"), std::string::npos);
      EXPECT_EQ(written.find("MMMM"), std::string::npos);
      EXPECT_EQ(ReadFileBytes(path + ".damaged-1"), c.text) << "the close leaves it alone";
    }
  }
}
