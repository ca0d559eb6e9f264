// Plug-ins in the started program: the found-plug-in list and the chains in the Settings
// folder before the start, the skin's effect-add button pressed through the display server,
// and the plug-in menu the toolkit really pops up answered with the keyboard.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "dsp/CEffect.h"
#include "dsp/CEffectEditorDialog.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/BesidePlugins.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/CutPlugins.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/PluginMenuSteps.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

#include <gtk/gtk.h>

// After the toolkit's headers: Xlib's names clash with theirs.
#include <X11/Xlib.h>

namespace {

using kova::test::DeckAChain;
using kova::test::RealPopupHooks;

namespace fs = std::filesystem;

const char kRefusal[] = "VST plugins must have mono/stereo input and stereo output to be loaded ok";

// The display server shows the X window: it and every window it lies in are mapped.
bool Viewable(uintptr_t window) {
  static Display* display = XOpenDisplay(nullptr);
  XWindowAttributes attributes;
  return display && window &&
         XGetWindowAttributes(display, static_cast<Window>(window), &attributes) &&
         attributes.map_state == IsViewable;
}

using kova::test::FoundPlugin;

class PluginMenuScreen : public kova::test::StartedProgramFixtureWith<RealPopupHooks> {
 protected:
  void SetUpTheProgram() override {
    fs::create_directories(env_.dataFile("Settings"));
  }
  void WriteFoundPlugins(const std::vector<FoundPlugin>& plugins) {
    kova::test::WriteFoundPlugins(env_, plugins);
  }
  void WriteDeckAChain(const std::vector<FoundPlugin>& plugins) {
    std::ofstream out(env_.dataFile("Settings/fx_decka.tfx"));
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<effects version=\"100\">\n";
    int id = 0;
    for (const FoundPlugin& p : plugins) {
      out << "<effect id=\"" << id++ << "\" enabled=\"yes\" drywetmix=\"1000\" "
          << "editorvisible=\"no\" x=\"0\" y=\"0\" type=\"110\" componentid=\"-1\" name=\""
          << p.name << "\" filename=\"" << kova::test::TestFxPath(p.variant) << "\" >\n"
          << "</effect>\n";
    }
    out << "</effects>\n";
  }

  void Start() { ASSERT_TRUE(StartTheProgram()); }

  // The effect at place `index` of deck A's chain; null when there is none.
  static CEffect* DeckAEffect(int index) {
    CQZPointerList* chain =
        MixerChannelDeck[0] ? MixerChannelDeck[0]->GetExternalEffects() : nullptr;
    void* item = nullptr;
    int a = 0, b = 0;
    if (!chain || index >= chain->GetCount()) return nullptr;
    chain->GetElement(index, item, a, b);
    return static_cast<CEffect*>(item);
  }

  int WaitingNoticesNaming(const wxString& line) const {
    int count = 0;
    for (const auto& call : hooks_.MessageBoxCalls()) {
      count += call.caption == GetTextByName("txt_waiting_entries_title") &&
               call.message.Contains("\n" + line);
    }
    return count;
  }

  int RefusalsNaming(const wxString& name) const {
    int count = 0;
    for (const auto& call : hooks_.MessageBoxCalls()) {
      count += call.message.Contains(kRefusal) && call.message.Contains(name);
    }
    return count;
  }

};

TEST_F(PluginMenuScreen, TheEffectAddButtonListsTheFoundPluginsAndAddsTheOneChosenToItsDeck) {
  // The plug-in the menu loads, held loaded by the test too: it tells where it was asked to draw.
  kova::test::TestFxLibrary chosenPlugin("in1_out2_editor");
  ASSERT_TRUE(chosenPlugin.ok());
  WriteFoundPlugins({{"Gain & Level", "gain"}, {"Mono In", "in1_out2_editor"}});
  Start();
  auto* add = dynamic_cast<QZCustomControl*>(GetActionControl(GetActionIndex("fx_add"), 0));
  ASSERT_NE(add, nullptr);

  // Once the menu is up (it holds the toolkit's grab): the first Down marks the scan entry,
  // the next ones step over the separator to the second plug-in, and Return chooses it.
  // Should the menu not take the keys, it is dismissed later, so the test fails instead of
  // waiting.
  {
    kova::test::KeysForTheMenu typing({WXK_DOWN, WXK_DOWN, WXK_DOWN, WXK_RETURN}, 60000);
    kova::test::RealClick(add, add->GetClientSize().x / 2, add->GetClientSize().y / 2);
    kova::test::PumpUntil([&] { return !DeckAChain().empty(); }, 65000);
  }

  const auto menus = hooks_.PopupMenuCalls();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].window, MainFrame);
  EXPECT_EQ(menus[0].ids, (std::vector<int>{1501, 1550, 1551}));
  EXPECT_EQ(menus[0].labels, (std::vector<wxString>{GetTextByName("txt_scan_external_plugins"),
                                                    "Gain & Level", "Mono In"}));
  EXPECT_EQ(DeckAChain(), std::vector<wxString>{"Mono In"});
  ASSERT_NE(MixerChannelDeck[1], nullptr);
  EXPECT_EQ(MixerChannelDeck[1]->GetExternalEffects()->GetCount(), 0) << "only the deck that asked";

  // The chosen plug-in comes with its editor open: the host's editor window shows on the
  // display server's screen, and the plug-in was handed that window to draw in.
  auto* chosen = dynamic_cast<CVSTEffect*>(DeckAEffect(0));
  ASSERT_NE(chosen, nullptr);
  CEffectEditorDialog* editor = chosen->GetEditorWindow();
  ASSERT_NE(editor, nullptr) << "the editor opens";
  EXPECT_TRUE(kova::test::PumpUntil([&] {
    return editor->GetHandle() && editor->GetHandle()->IsShownOnScreen() &&
           Viewable(editor->GetNativeWindowId());
  }, 60000)) << "the editor window shows";
  EXPECT_NE(editor->GetNativeWindowId(), 0u);
  EXPECT_EQ(static_cast<uintptr_t>(chosenPlugin.EditorParent()), editor->GetNativeWindowId());

  CloseTheProgram();
  const std::string chain = kova::test::ReadFileBytes(env_.dataFile("Settings/fx_decka.tfx"));
  EXPECT_NE(chain.find("name=\"Mono In\""), std::string::npos) << chain;
  EXPECT_EQ(chain.find("Level"), std::string::npos) << chain;
}

// Deck A's chain file was cut (a crash while another program wrote it): the start keeps it
// aside and tells the DJ, and the chain the DJ builds in this run never takes its bytes.
TEST_F(PluginMenuScreen, ADeckChainThatDoesNotReadIsKeptAsideToldAndNeverWrittenOver) {
  WriteFoundPlugins({{"Gain & Level", "gain"}});
  WriteDeckAChain({{"Gain & Level", "gain"}, {"Gain & Level", "gain"}});
  const std::string file = env_.dataFile("Settings/fx_decka.tfx");
  const std::string whole = kova::test::ReadFileBytes(file);
  const std::string cut = whole.substr(0, whole.size() / 2);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << cut;
  }
  Start();
  EXPECT_TRUE(DeckAChain().empty());
  const std::string aside = file + ".damaged-1";
  EXPECT_EQ(kova::test::ReadFileBytes(aside), cut) << "the DJ's chain is kept aside";
  int told = 0;
  for (const auto& call : hooks_.MessageBoxCalls()) {
    told += call.message.Contains(wxString::FromUTF8(file.c_str())) &&
            call.message.Contains(wxString::FromUTF8(aside.c_str()));
  }
  EXPECT_EQ(told, 1) << "the DJ is told once where the chain went";

  // The DJ adds an effect to deck A with the skin's add button and closes.
  auto* add = dynamic_cast<QZCustomControl*>(GetActionControl(GetActionIndex("fx_add"), 0));
  ASSERT_NE(add, nullptr);
  {
    kova::test::KeysForTheMenu typing({WXK_DOWN, WXK_DOWN, WXK_RETURN}, 60000);
    kova::test::RealClick(add, add->GetClientSize().x / 2, add->GetClientSize().y / 2);
    kova::test::PumpUntil([&] { return !DeckAChain().empty(); }, 65000);
  }
  ASSERT_EQ(DeckAChain(), std::vector<wxString>{"Gain & Level"});
  CloseTheProgram();

  EXPECT_EQ(kova::test::ReadFileBytes(aside), cut) << "the old chain's bytes are still there";
  const std::string saved = kova::test::ReadFileBytes(file);
  EXPECT_NE(saved.find("<effect id=\"0\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("<effect id=\"1\""), std::string::npos) << saved;
}

// A refused plug-in read from the chain file (one that worked before its update, say) is kept
// there as it was: each start names it once, where the host refuses it, and once among the
// entries that wait, as kept but not used (it will not be taken as it is).
TEST_F(PluginMenuScreen, APluginRefusedForItsChannelsIsNamedAtEachStartAndKeptInTheChainFile) {
  WriteFoundPlugins({{"Half Out", "in2_out1"}, {"Gain", "gain"}});
  WriteDeckAChain({{"Half Out", "in2_out1"}, {"Gain", "gain"}});
  const std::string written = kova::test::ReadFileBytes(env_.dataFile("Settings/fx_decka.tfx"));
  const std::string halfOut = written.substr(written.find("<effect id=\"0\""),
                                             written.find("<effect id=\"1\"") -
                                                 written.find("<effect id=\"0\""));
  Start();
  EXPECT_EQ(RefusalsNaming("Half Out"), 1) << "the message names the plug-in";
  EXPECT_EQ(WaitingNoticesNaming("'Half Out' on deck A is kept but not used"), 1);
  EXPECT_EQ(DeckAChain(), (std::vector<wxString>{"Half Out", "Gain"}))
      << "this run keeps its place, passing the sound on dry";
  CloseTheProgram();
  const std::string chain = kova::test::ReadFileBytes(env_.dataFile("Settings/fx_decka.tfx"));
  EXPECT_NE(chain.find("<effects version=\"100\">\n" + halfOut), std::string::npos)
      << "kept first, as it was:\n" << chain;
  EXPECT_NE(chain.find("<effect id=\"1\" enabled=\"yes\""), std::string::npos) << chain;
  EXPECT_NE(chain.find("name=\"Gain\""), std::string::npos) << chain;

  Start();
  EXPECT_EQ(RefusalsNaming("Half Out"), 2) << "the next start names it again, once";
  EXPECT_EQ(WaitingNoticesNaming("'Half Out' on deck A is kept but not used"), 2);
  EXPECT_EQ(DeckAChain(), (std::vector<wxString>{"Half Out", "Gain"}));
}

// The plug-in list names a file that has become a copy cut short since it was scanned (an
// interrupted copy from a stick under the listed name). The DJ adds a plug-in that works and
// then picks the cut one from the effect-add menu with the mouse: the program goes on, says the
// file does not load, and the normal close saves what the DJ did in the set.
TEST_F(PluginMenuScreen, ACutCopyPickedFromTheMenuDoesNotLoadAndTheSetIsSavedAtTheClose) {
  if (!kova::test::RealPluginInstalled()) {
    GTEST_SKIP() << kova::test::kRealPluginFile << " missing (dpf-plugins-vst)";
  }
  kova::test::TempDir stick;
  const std::string cut = stick.file("MaGigaverb-vst.so");
  ASSERT_TRUE(kova::test::WriteCutCopy(kova::test::kRealPluginFile, 20000, cut));
  kova::test::WriteFoundPluginFiles(
      env_, {{"Gain", kova::test::TestFxPath("gain")}, {"MaGigaverb", cut}});
  Start();
  auto* add = dynamic_cast<QZCustomControl*>(GetActionControl(GetActionIndex("fx_add"), 0));
  ASSERT_NE(add, nullptr);
  const auto pick = [&](const wxString& entry, size_t chainLength) {
    kova::test::MouseForTheMenu mouse(entry, 60000);
    kova::test::RealClick(add, add->GetClientSize().x / 2, add->GetClientSize().y / 2);
    kova::test::PumpUntil([&] { return DeckAChain().size() == chainLength; }, 65000);
    EXPECT_TRUE(mouse.clicked()) << entry;
  };
  pick("Gain", 1);
  ASSERT_EQ(DeckAChain(), std::vector<wxString>{"Gain"});
  DeckAEffect(0)->setparam(0, 321);

  const std::string said = kova::test::StdoutOf([&] { pick("MaGigaverb", 2); });
  ASSERT_EQ(DeckAChain(), (std::vector<wxString>{"Gain", "MaGigaverb"}))
      << "it stands in the chain, passing the sound on dry";
  auto* picked = dynamic_cast<CVSTEffect*>(DeckAEffect(1));
  ASSERT_NE(picked, nullptr);
  EXPECT_FALSE(picked->IsLoaded());
  EXPECT_EQ(picked->getparams(), 0);
  EXPECT_NE(said.find("plug-in library not loaded: " + cut + " (cut short"), std::string::npos)
      << said;
  EXPECT_NE(said.find("VST plug-in not loaded, the channel stays dry: '" + cut + "'"),
            std::string::npos)
      << said;
  ASSERT_NE(MainFrame, nullptr) << "the program goes on";

  CloseTheProgram();
  const std::string chain = kova::test::ReadFileBytes(env_.dataFile("Settings/fx_decka.tfx"));
  EXPECT_NE(chain.find("<effect id=\"0\""), std::string::npos) << chain;
  EXPECT_NE(chain.find("name=\"Gain\""), std::string::npos) << chain;
  EXPECT_NE(chain.find("<param id=\"0\" val=\"321\""), std::string::npos) << chain;
  EXPECT_NE(chain.find("<effect id=\"1\""), std::string::npos) << chain;
  EXPECT_NE(chain.find("name=\"MaGigaverb\" filename=\"" + cut + "\""), std::string::npos)
      << chain;
}

// The plug-in brings a library of its own and finds it beside itself; an interrupted copy of
// the plug-in's folder left that library cut short. The DJ picks the plug-in from the
// effect-add menu with the mouse: the program goes on and says which library does not load.
// Once the copy is finished, the same pick loads the plug-in.
TEST_F(PluginMenuScreen, APluginWhoseLibraryBesideItIsCutIsRefusedWhenPickedAndLoadsWhenItIsWhole) {
  kova::test::TempDir stick;
  const kova::test::BesideCopy copy = kova::test::CopyBesidePluginCutAt(
      "in the middle of loadable segment 0", kova::test::FindsItsLibrary::kRunpath,
      stick.file("Beside/Beside.so"));
  ASSERT_FALSE(copy.plugin.empty());
  kova::test::WriteFoundPluginFiles(env_, {{"Beside", copy.plugin}});
  Start();
  auto* add = dynamic_cast<QZCustomControl*>(GetActionControl(GetActionIndex("fx_add"), 0));
  ASSERT_NE(add, nullptr);
  const auto pick = [&](size_t chainLength) {
    kova::test::MouseForTheMenu mouse("Beside", 60000);
    kova::test::RealClick(add, add->GetClientSize().x / 2, add->GetClientSize().y / 2);
    kova::test::PumpUntil([&] { return DeckAChain().size() == chainLength; }, 65000);
    EXPECT_TRUE(mouse.clicked());
  };

  const std::string said = kova::test::StdoutOf([&] { pick(1); });
  ASSERT_NE(MainFrame, nullptr) << "the program goes on";
  ASSERT_EQ(DeckAChain(), std::vector<wxString>{"Beside"});
  auto* refused = dynamic_cast<CVSTEffect*>(DeckAEffect(0));
  ASSERT_NE(refused, nullptr);
  EXPECT_FALSE(refused->IsLoaded());
  EXPECT_NE(said.find("plug-in library not loaded: " + copy.plugin + " (its library " +
                      copy.library + ": cut short"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("VST plug-in not loaded, the channel stays dry: '" + copy.plugin + "'"),
            std::string::npos)
      << said;

  // The copy finished: the library is whole under its name.
  fs::remove(copy.library);
  ASSERT_TRUE(kova::test::WriteCutCopy(kova::test::BuiltBesideLibrary(),
                                       fs::file_size(kova::test::BuiltBesideLibrary()),
                                       copy.library));
  pick(2);
  ASSERT_EQ(DeckAChain(), (std::vector<wxString>{"Beside", "Beside"}));
  auto* loaded = dynamic_cast<CVSTEffect*>(DeckAEffect(1));
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->IsLoaded());
  EXPECT_EQ(loaded->getparams(), 3);

  CloseTheProgram();
  const std::string chain = kova::test::ReadFileBytes(env_.dataFile("Settings/fx_decka.tfx"));
  EXPECT_NE(chain.find("<effect id=\"0\""), std::string::npos) << chain;
  EXPECT_NE(chain.find("<effect id=\"1\""), std::string::npos) << chain;
  EXPECT_NE(chain.find("filename=\"" + copy.plugin + "\""), std::string::npos) << chain;
}

// Plug-ins whose library is cut where only the loader's own way of finding it leads: named by
// a path holding $ORIGIN, ${ORIGIN}/$LIB or $ORIGIN/${PLATFORM}; brought by a library between,
// two levels down; beside a plug-in whose dynamic section's file offsets point at zeroes. The
// DJ picks each from the effect-add menu with the mouse: each is refused, the program goes on
// and says which library does not load. A plug-in with a 4.6 kB run path and its library whole
// loads.
TEST_F(PluginMenuScreen, APluginWhoseLibraryOnlyTheLoadersWayFindsIsRefusedWhenCutAndLoadsWhole) {
  using kova::test::FindsItsLibrary;
  struct Pick {
    const char* name;
    FindsItsLibrary how;
    const char* cut;  // none: whole
    bool dynamicOffsetsAtZeroes = false;
  };
  const Pick picks[] = {
      {"Origin", FindsItsLibrary::kNamedWithOrigin, "in the middle of loadable segment 0"},
      {"Lib", FindsItsLibrary::kNamedWithLib, "90 %"},
      {"Platform", FindsItsLibrary::kNamedWithPlatform, "64 bytes"},
      {"Between", FindsItsLibrary::kThroughALibraryBetween, "in the middle of loadable segment 1"},
      {"Zeroed", FindsItsLibrary::kRunpath, "90 %", true},
      {"Long", FindsItsLibrary::kLongRunpath, nullptr},
  };
  // A copy an earlier case left loaded would be taken by its name and never mapped again.
  void* held = dlopen(kova::test::kBesideLibraryName, RTLD_NOW | RTLD_NOLOAD);
  if (held) dlclose(held);
  ASSERT_EQ(held, nullptr) << "an earlier case left " << kova::test::kBesideLibraryName
                           << " loaded";
  kova::test::TempDir stick;
  std::vector<kova::test::FoundPluginFile> listed;
  std::vector<kova::test::BesideCopy> copies;
  for (const Pick& p : picks) {
    const std::string file = stick.file(std::string(p.name) + "/" + p.name + ".so");
    copies.push_back(p.cut ? kova::test::CopyBesidePluginCutAt(p.cut, p.how, file)
                           : kova::test::CopyBesidePlugin(p.how, file));
    ASSERT_FALSE(copies.back().plugin.empty()) << p.name;
    if (p.dynamicOffsetsAtZeroes) ASSERT_TRUE(kova::test::PointTheDynamicOffsetsAtZeroes(file));
    listed.push_back({p.name, file});
  }
  kova::test::WriteFoundPluginFiles(env_, listed);
  Start();
  auto* add = dynamic_cast<QZCustomControl*>(GetActionControl(GetActionIndex("fx_add"), 0));
  ASSERT_NE(add, nullptr);

  for (size_t i = 0; i < std::size(picks); ++i) {
    const Pick& p = picks[i];
    SCOPED_TRACE(p.name);
    const std::string said = kova::test::StdoutOf([&] {
      kova::test::MouseForTheMenu mouse(p.name, 60000);
      kova::test::RealClick(add, add->GetClientSize().x / 2, add->GetClientSize().y / 2);
      kova::test::PumpUntil([&] { return DeckAChain().size() == i + 1; }, 65000);
      EXPECT_TRUE(mouse.clicked());
    });
    ASSERT_NE(MainFrame, nullptr) << "the program goes on";
    ASSERT_EQ(DeckAChain().size(), i + 1);
    EXPECT_EQ(DeckAChain().back(), wxString(p.name));
    auto* effect = dynamic_cast<CVSTEffect*>(DeckAEffect(static_cast<int>(i)));
    ASSERT_NE(effect, nullptr);
    if (!p.cut) {
      EXPECT_TRUE(effect->IsLoaded()) << said;
      EXPECT_EQ(effect->getparams(), 3);
      continue;
    }
    EXPECT_FALSE(effect->IsLoaded());
    EXPECT_NE(said.find("plug-in library not loaded: " + copies[i].plugin + " (its library " +
                        copies[i].library + ": "),
              std::string::npos)
        << said;
  }
}

}  // namespace
