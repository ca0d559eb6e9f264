// What the application core connects in the music library: volume events reach the
// browser's rescan, and the add dialog's iTunes chooser gets its layout.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZLanguages.h"
#include "fixtures/PlaylistViews.h"
#include "fixtures/RecordingAppServices.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZiTunes.h"
#include "platform/MountedVolumes.h"
#include "platform/UiHooks.h"

namespace {

using namespace kova::test;

// Builds a playlist and a browser by hand in a shown frame, registers the browser in the shared
// Controls table, and lets InstallListActions() connect the actions. Volume events then go in
// through MediaHandler_Do, and the browser's tree is read back to see their effect. A fake volume
// source stands in for the machine's own, so the test decides what is mounted.
wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

TEST(LibraryWiring, AVolumeEventRescansTheBrowsersVolumes) {
  KOVA_REQUIRE_DISPLAY();
  ASSERT_EQ(LoadLanguage(W(KOVA_SOURCE_DIR "/resources/languages/english.xml")), 1);
  kova::platform::FakeVolumeSource volumes;
  kova::platform::VolumeSource* previous = kova::platform::SetVolumeSource(&volumes);
  iTunesResetCache();
  TempDir dir;
  iTunesXMLFilename = W(dir.file("none.xml"));
  kova::test::ScriptedUiHooks hooks;
  auto frame = std::make_unique<ShownSkinnedFrame>();
  auto* view = new CQZPlaylist(frame->window(), kQZControlPlaylist, -1);
  PlacePlaylist(view, 10, 10, 300, 200);
  auto* browser = new CQZBrowser(frame->window(), kQZControlBrowser, -1, view, nullptr);
  QZBaseWindow::Controls[kQZControlBrowser] = browser;
  InstallListActions();
  EXPECT_NE(iTunesChooserLayout, nullptr);

  // Finds the explorer node anew on each call, so no node pointer is kept across a rescan.
  auto explorerChildren = [&] {
    std::vector<std::string> captions;
    auto* node = browser->tree.FindNodeRecursive(browser->tree.Root(), browser->explorerNode);
    for (auto* child : node->children) captions.push_back(child->line.caption.utf8_string());
    return captions;
  };
  // Set before the event, which carries only the path: the caption "USB STICK" has to come from
  // the source.
  volumes.volumes = {{"USB STICK", dir.path(), false}};
  MediaHandler_Do(kQZVolumeMounted, W(dir.path()), frame->window());
  EXPECT_EQ(explorerChildren(), (std::vector<std::string>{"Desktop", "Home", "USB STICK"}));
  volumes.volumes.clear();
  MediaHandler_Do(kQZVolumeUnmounted, W(dir.path()), frame->window());
  EXPECT_EQ(explorerChildren(), (std::vector<std::string>{"Desktop", "Home"}));

  // The table's entry is cleared first so that it never points at a deleted browser, and the
  // browser goes while its parent frame still exists.
  QZBaseWindow::Controls[kQZControlBrowser] = nullptr;
  delete browser;
  frame.reset();
  kova::test::InstallRecordingAppServices();
  // The fake is a local of this test, so the previous source must be back before it goes out of
  // scope.
  kova::platform::SetVolumeSource(previous);
  iTunesResetCache();
}

}  // namespace
