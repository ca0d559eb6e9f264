// The plug-in menu's scan in the started program: VST_PATH names a folder of plug-ins (a good
// one, one that crashes while it is made, one whose channels the host refuses), the skin's
// effect-add button is pressed through the display server, "Scan for plug-ins" is chosen from
// the menu the toolkit really pops up with the keyboard, the warning is agreed to, and the good
// plug-in is then in the menu, in "fx_scanned.xml" and can be added to the deck.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/timer.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "AppTestEnvironment.h"
#include "PluginMenuSteps.h"
#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "dsp/CEffect.h"
#include "dsp/HostedEffectTestUtil.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZCustomControl.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::DeckAChain;
using kova::test::KeysForTheMenu;
using kova::test::RealPopupHooks;

namespace fs = std::filesystem;
using kova::platform::DisplayMode;
using kova::platform::FakeDisplays;

class PluginScanScreen : public testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    vstPath_.emplace("VST_PATH", (plugins_.path() + ":" + plugins_.file("missing")).c_str());
    fs::create_directories(env_.dataFile("Settings"));
    std::ofstream(env_.dataFile("Settings/fx_scanned.xml"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<exteffects>\n</exteffects>\n";
  }
  void TearDown() override {
    if (MainFrame) kova::test::CloseStartedApplication(hooks_);
    vstPath_.reset();
  }

  std::string AddPlugin(const std::string& variant, const std::string& name) {
    const std::string target = plugins_.file(name);
    fs::copy_file(kova::test::TestFxPath(variant), target);
    return target;
  }

  // Presses deck A's effect-add button and, once its menu holds the toolkit's grab, steps down
  // to the entry `downs` away (the first Down marks the first entry, the next ones step over the
  // separator) and chooses it. Should the menu not take the keys, it is dismissed later, so the
  // test fails instead of waiting.
  void ChooseFromDeckAMenu(int downs, const std::function<bool()>& done) {
    auto* add = dynamic_cast<QZCustomControl*>(GetActionControl(GetActionIndex("fx_add"), 0));
    ASSERT_NE(add, nullptr);
    std::vector<int> keys(downs, WXK_DOWN);
    keys.push_back(WXK_RETURN);
    KeysForTheMenu typing(keys, 30000);
    kova::test::RealClick(add, add->GetClientSize().x / 2, add->GetClientSize().y / 2);
    kova::test::PumpUntil(done, 90000);
  }

  std::vector<wxString> MessagesContaining(const wxString& text) const {
    std::vector<wxString> found;
    for (const auto& call : hooks_.MessageBoxCalls()) {
      if (call.message.Contains(text)) found.push_back(call.message);
    }
    return found;
  }

  kova::test::TempDir plugins_;
  kova::test::AppTestEnvironment env_;
  FakeDisplays display_{DisplayMode{1440, 900, 24, 60}};
  RealPopupHooks hooks_;
  std::optional<kova::test::ScopedEnv> vstPath_;
};

TEST_F(PluginScanScreen, ScanningFromTheMenuListsTheGoodPluginsOfVstPathAndSkipsACrashingOne) {
  const std::string good = AddPlugin("gain", "b-level.so");
  const std::string crashing = AddPlugin("crashing_entry", "a-crash.so");
  const std::string refused = AddPlugin("in2_out1", "c-half.so");
  ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());
  kova::test::WaitUntilTheMainWindowStaysPut();
  const wxString found = GetTextByName("txt_scan_external_plugins_found");

  hooks_.QueueAnswer(wxYES);  // the warning: go on
  ChooseFromDeckAMenu(1, [&] { return !MessagesContaining(found).empty(); });

  ASSERT_NE(MainFrame, nullptr) << "the crashing plug-in took only its probe down";
  EXPECT_EQ(MessagesContaining(GetTextByName("txt_scan_external_plugins_warn_crash")).size(), 1u);
  EXPECT_EQ(MessagesContaining(found), std::vector<wxString>{found + " 1"});
  const std::string list = kova::test::ReadFileBytes(env_.dataFile("Settings/fx_scanned.xml"));
  EXPECT_NE(list.find("name=\"TestFx Gain\" filename=\"" + good + "\""), std::string::npos) << list;
  EXPECT_EQ(list.find(crashing), std::string::npos) << list;
  EXPECT_EQ(list.find(refused), std::string::npos) << list;

  // The rebuilt menu offers the plug-in under the scan entry, and choosing it adds it.
  ChooseFromDeckAMenu(2, [] { return !DeckAChain().empty(); });
  const auto menus = hooks_.PopupMenuCalls();
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0].ids, std::vector<int>{1501}) << "the empty list offered only the scan";
  EXPECT_EQ(menus[1].ids, (std::vector<int>{1501, 1550}));
  EXPECT_EQ(menus[1].labels,
            (std::vector<wxString>{GetTextByName("txt_scan_external_plugins"), "TestFx Gain"}));
  EXPECT_EQ(DeckAChain(), std::vector<wxString>{"TestFx Gain"});
}

TEST_F(PluginScanScreen, DecliningTheWarningScansNothing) {
  AddPlugin("gain", "level.so");
  ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());
  kova::test::WaitUntilTheMainWindowStaysPut();
  const std::string before = kova::test::ReadFileBytes(env_.dataFile("Settings/fx_scanned.xml"));
  const wxString warning = GetTextByName("txt_scan_external_plugins_warn_crash");

  hooks_.QueueAnswer(wxNO);
  // The answer ends the menu's handler: once the warning is on record, all it did is done.
  ChooseFromDeckAMenu(1, [&] { return !MessagesContaining(warning).empty(); });

  EXPECT_EQ(MessagesContaining(warning).size(), 1u);
  EXPECT_TRUE(MessagesContaining(GetTextByName("txt_scan_external_plugins_found")).empty());
  EXPECT_EQ(kova::test::ReadFileBytes(env_.dataFile("Settings/fx_scanned.xml")), before);
}

}  // namespace
