// The control set, the found-skins table and skin loading, on a real main window under the
// virtual display: fixture skins written here (XML and pictures), the display size from a fake,
// messages answered by the scripted dialog hooks.
#include "app/QZSkins.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/weakref.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DefaultSkinLayout.h"
#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "controllers/Controllers.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/HostileXml.h"
#include "fixtures/RecordingAppServices.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZPictureFlow.h"
#include "gui/QZPreferences.h"
#include "gui/QZSamplerGui.h"
#include "gui/QZSoundDisplay.h"
#include "gui/QZSpecialControls.h"
#include "gui/QZStaticText.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace {

using kova::platform::DisplayMode;
using kova::platform::FakeDisplays;
using kova::test::DestroyAndWait;
using kova::test::ScriptedUiHooks;
using kova::test::StdoutOf;
using kova::test::TempDir;
using kova::test::ToolkitReady;

// Writes small skins to a temporary folder, loads them into a real main window and checks the
// global tables that the loading fills: controls, groups, found skins, templates and script
// functions. A test normally calls MakeMainWindow first, which sets g_main and fills the control
// table, then writes a skin with WriteSkin and hands its path to parseXML, or its table index to
// loadSkin. Debug lines are read back through StdoutOf and message boxes through the scripted
// hooks. Because nearly all of this state is global, SkinTest saves, clears and restores it around
// a test, and g_main is null again once the test is torn down.
QZMainWindow* g_main = nullptr;
// The display the skins are chosen and loaded for.
std::unique_ptr<FakeDisplays> g_display;

// The old fake is destroyed before the new one is constructed. A plain assignment from make_unique
// would construct the second while the first still exists, so two fake displays would overlap for
// a moment.
void SetDisplay(int width, int height) {
  g_display.reset();
  g_display = std::make_unique<FakeDisplays>(DisplayMode{width, height, 24, 60});
}

// Goes from an action's name to its place in the control table. Deck is -1 for a global action and
// 0 or 1 for a deck action: deck_play_pause is action 80, so deck 0 gives 373 + 80 = 453 and deck
// 1 gives 746 + 80 = 826.
int Entry(const char* action, int deck) { return GetActionControlIndex(GetActionIndex(action), deck); }
// Answers null where the control set made nothing for that action and deck, so a test that is not
// sure of the entry asserts on it before using it.
QZCustomControl* Control(const char* action, int deck) {
  return QZBaseWindow::Controls[Entry(action, deck)];
}
// The search goes on one character after the last hit, so overlapping hits count too: "aa" is
// found twice in "aaa". Tests compare the result with an exact number, which also catches a debug
// line printed twice.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A picture of one colour, written by the toolkit in the type the extension names.
void WritePicture(const std::string& path, int width, int height, const wxColour& colour) {
  // The toolkit has its BMP handler from the start, but PNG must be added before a picture can be
  // saved as one. It is added only when missing, since the handler list is shared by the whole
  // program and takes ownership of what it is given.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler());
  wxImage picture(width, height);
  picture.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
  // The length is checked first because size() - 4 would wrap around for a shorter path and make
  // substr throw. Whatever does not end in .bmp is written as PNG.
  const bool bmp = path.size() > 4 && path.substr(path.size() - 4) == ".bmp";
  // A failed assertion here leaves only this function. The calling test goes on without the
  // picture and normally fails later, at its load.
  ASSERT_TRUE(picture.SaveFile(path, bmp ? wxBITMAP_TYPE_BMP : wxBITMAP_TYPE_PNG));
}

// The skin file: root attributes and the main window's control elements.
std::string SkinXml(const std::string& name, const std::string& rootAttributes,
                    const std::string& controls, int width = 400, int height = 300) {
  // The pieces are joined without any escaping, so name, attributes and controls must already be
  // valid XML. The window's width and height are separate from the root's screenwidth and
  // screenheight: a skin declared as 1440 x 900 here still has a 400 x 300 window unless the
  // caller passes other numbers.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin skinname=\"" + name + "\" " +
         rootAttributes + ">\n  <window action=\"main\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\" upx=\"0\" upy=\"0\">\n" + controls +
         "  </window>\n</skin>\n";
}
// Root attributes of a skin in the newer form. With targetversion 2 the deck comes from the deck
// attribute, and a deck action without one is skipped; without targetversion, as in the
// LegacyNamesCarryTheDeck case, the decka_ or deckb_ start of the name gives the deck.
const char* const kCurrent = "screenwidth=\"400\" screenheight=\"300\" targetversion=\"2\"";

// Fixture that isolates tests sharing the program's globals. SetUp saves the folders and the video
// setting before changing them, and TearDown puts them back after the window and the groups are
// gone. A test that changes another global, such as MainFrame or preferences, has to reset it
// itself.
class SkinTest : public ::testing::Test {
 protected:
  // The found-skins table is emptied here because scanAllSkins leaves a filled table alone: skins
  // left by an earlier test would keep this one's folders from being read. The default display of
  // 1440 x 900 also matters to tests that never call SetDisplay, since it decides which skin
  // counts as the default.
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    ForgetFoundSkins();
    SetDisplay(1440, 900);
    FStartMainFrameFullScreen = 0;  // a start earlier in the same program may have set it
    // No skin folders until a test names its own.
    savedAppDir_ = theAppDir;
    savedSkinsDir_ = theSkinsDir;
    theAppDir = wxString::FromUTF8(dir_.file("no application").c_str());
    theSkinsDir = wxString();
    // Video mixing off, as on a first start (an earlier test of the program may have set it).
    savedVideoMixing_ = cfg_enable_video_mixing_window;
    cfg_enable_video_mixing_window = 0;
    // Both hooks must be in place before MakeMainWindow. The second one reads g_main at the moment
    // it is called, so it answers null until the window's constructor has returned and the
    // assignment is done.
    GetAppServices().initializeAppControls = InitializeAppControls;
    GetAppServices().getApplicationMainWindow = [] { return g_main; };
    ui_ = std::make_unique<ScriptedUiHooks>();
  }
  // The order matters: the window goes first, while the scripted hooks and the fake display still
  // exist, then the groups, then the hooks and services. g_main is checked because several tests,
  // such as the scan tests, never make a window.
  void TearDown() override {
    if (g_main) DestroyAndWait(g_main);
    g_main = nullptr;
    delete QZBaseWindow::Groups[0];
    QZBaseWindow::Groups[0] = nullptr;
    // The loop variable is a reference to the table's pointer, so setting it to null clears the
    // entry itself. With a copy, the table would keep pointers to deleted groups for the next test
    // to find. Deleting an empty entry does nothing.
    for (QZCustomGroup*& group : QZBaseWindow::extraGroups) {
      delete group;
      group = nullptr;
    }
    ui_.reset();
    kova::test::InstallRecordingAppServices();
    ForgetFoundSkins();
    theAppDir = savedAppDir_;
    theSkinsDir = savedSkinsDir_;
    cfg_enable_video_mixing_window = savedVideoMixing_;
    g_display.reset();
  }

  // The application's resources folder (theAppDir + "/Resources/") becomes resources, through
  // a link in a folder of its own, and its Skins folder becomes skins.
  void UseSkinFolders(const std::string& resources, const std::string& skins) {
    // The counter gives every call a folder of its own. A test may call this twice, and creating
    // the Resources link a second time in the same folder would throw, because the link already
    // exists.
    const std::string app = dir_.file("application " + std::to_string(++applications_));
    std::filesystem::create_directories(app);
    std::filesystem::create_directory_symlink(resources, app + "/Resources");
    theAppDir = wxString::FromUTF8(app.c_str());
    theSkinsDir = wxString::FromUTF8(skins.c_str());
  }

  // The main window with its control set; answers what the control set wrote.
  std::string MakeMainWindow() {
    // The window is stored in the global from inside the captured call, so the text the control
    // set prints while it is being made becomes the return value. Tests that only need the window
    // ignore it.
    return StdoutOf([] {
      g_main = new QZMainWindow("KOVA Sornet", 0, 0, 640, 480, nullptr, 0);
    });
  }
  // Writes NAME.xml and its picture into the test folder; answers the XML's path.
  std::string WriteSkin(const std::string& name, const std::string& xml,
                        const char* pictureExtension = "png",
                        const wxColour& colour = wxColour(40, 60, 80)) {
    // The name may contain subfolders, as in "res/b_start", and the picture gets the same path
    // with another extension, which is how the loader pairs the two. The picture is 400 x 300
    // whatever size the skin declares. A null extension writes the XML alone.
    const std::string path = dir_.write(name + ".xml", xml);
    if (pictureExtension) WritePicture(dir_.file(name + "." + pictureExtension), 400, 300, colour);
    return path;
  }
  // The list holds the messages of the whole test so far, oldest first, and is never cleared
  // between steps. Tests therefore check its size as well as its last entry, to tell a new message
  // from one that was already there.
  std::vector<wxString> Messages() const {
    std::vector<wxString> messages;
    for (const auto& call : ui_->MessageBoxCalls()) messages.push_back(call.message);
    return messages;
  }

  TempDir dir_;
  std::unique_ptr<ScriptedUiHooks> ui_;
  wxString savedAppDir_;
  wxString savedSkinsDir_;
  int applications_ = 0;
  int savedVideoMixing_ = 0;
};

// ---- Control set ------------------------------------------------------------------------------

TEST_F(SkinTest, ControlSetMakesOneControlPerActionAndDeckWithItsShortcutSlots) {
  const std::string log = MakeMainWindow();
  int made = 0;
  for (int action = 1; action < QZ_ACTION_LAST; ++action) {
    const int tag = GetActionType(action);
    // The rule that decides which actions get a control: the tags from QZ_TAG_BUTTON to
    // QZ_TAG_SG_BEATPOS, and QZ_TAG_SG_FLOW, which lies outside that range. The assertion below
    // works both ways, so an unexpected control fails as surely as a missing one.
    const bool hasClass =
        (tag >= QZ_TAG_BUTTON && tag <= QZ_TAG_SG_BEATPOS) || tag == QZ_TAG_SG_FLOW;
    // A global action has a single entry, reached with deck -1, while a deck action has one for
    // deck 0 and one for deck 1. Looping over the list lets both kinds go through the same checks.
    const std::vector<int> decks = GetActionGlobal(action) ? std::vector<int>{-1}
                                                           : std::vector<int>{0, 1};
    for (int deck : decks) {
      QZCustomControl* control = QZBaseWindow::Controls[GetActionControlIndex(action, deck)];
      SCOPED_TRACE(std::string(GetActionName(action)) + " deck " + std::to_string(deck));
      ASSERT_EQ(control != nullptr, hasClass);
      if (!control) continue;
      ++made;
      EXPECT_EQ(control->GetActionId(), action);
      EXPECT_EQ(control->GetDeck(), deck);
      // These controls must stay where the control set puts them: 185 to 188 belong to the
      // confirmation dialog, and the playlist and the browser stay on the first page of the main
      // group. Later tests load skins that place such controls in the main window and check that
      // their parent does not change.
      const bool fixed = (action >= 185 && action <= 188) || action == kQZControlPlaylist ||
                         action == kQZControlBrowser;
      EXPECT_EQ(control->mayBeReparented, fixed ? 0 : 1);
    }
  }
  // Guards the loop itself: were the action table nearly empty, the checks above would pass with
  // hardly anything looked at.
  EXPECT_GT(made, 500);
  // The per-deck entries of global actions and the deck entries past the table stay empty.
  EXPECT_EQ(QZBaseWindow::Controls[373], nullptr);
  // The table is made of blocks of 373 entries: global actions from 0, deck 0 from 373, deck 1
  // from 746, with 1119 = 3 x 373 as the first entry past them. So 826 = 746 + 80 holds a button
  // for deck 1, while entry 80 is empty because action 80 belongs to the decks.
  EXPECT_EQ(QZBaseWindow::Controls[746], nullptr);
  EXPECT_EQ(QZBaseWindow::Controls[373 + 202], nullptr);  // crossfader is global
  EXPECT_EQ(QZBaseWindow::Controls[1119], nullptr);
  EXPECT_NE(dynamic_cast<CQZButton*>(QZBaseWindow::Controls[826]), nullptr);
  EXPECT_EQ(QZBaseWindow::Controls[80], nullptr);

  // Shortcut slots: buttons 1 + 1, sliders 2 + 1, captions none; learn, about and the
  // controller's about none.
  struct Slots {
    const char* action;
    int deck, keyboard, midi;
  };
  for (const Slots& s : {Slots{"deck_play_pause", 0, 1, 1}, Slots{"crossfader", -1, 2, 1},
                         Slots{"deck_volume", 1, 2, 1},
                         Slots{"learn", -1, 0, 0}, Slots{"about", -1, 0, 0},
                         Slots{"zaravuzez_about", -1, 0, 0}, Slots{"cfg", -1, 1, 1}}) {
    SCOPED_TRACE(s.action);
    QZCustomControl* control = Control(s.action, s.deck);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetTotalShortcutsKB(), s.keyboard);
    EXPECT_EQ(control->GetTotalShortcutsMIDI(), s.midi);
  }

  // Tags without a class here leave their entries empty with one debug line each.
  for (int action : {191, 193, 368, 369}) {
    EXPECT_EQ(QZBaseWindow::Controls[action], nullptr);
    // The line break is part of the searched text, so that id 19 could not be counted inside a
    // line about id 191. Exactly one line is expected for each action.
    EXPECT_EQ(Count(log, "global control NOT created - id " + std::to_string(action) + "\n"), 1)
        << action;
  }
  EXPECT_EQ(Count(log, "deck control NOT created"), 0);
}

TEST_F(SkinTest, ControlSetMakesTheListsTheBrowserTheDisplaysAndTheDeckWidgets) {
  MakeMainWindow();
  struct Made {
    const char* action;
    int deck;
    std::function<bool(QZCustomControl*)> isClass;
    int midiSlots;
  };
  // A dynamic_cast to the wrong class answers null, so this turns each cast in the table into a
  // yes or no.
  auto is = [](auto* typed) { return typed != nullptr; };
  const Made kMade[] = {
      {"playlist", -1, [&](QZCustomControl* c) { return is(dynamic_cast<CQZPlaylist*>(c)); }, 0},
      {"wq_playlist", -1, [&](QZCustomControl* c) { return is(dynamic_cast<CQZPlaylist*>(c)); }, 0},
      {"browser", -1, [&](QZCustomControl* c) { return is(dynamic_cast<CQZBrowser*>(c)); }, 0},
      {"flow", -1, [&](QZCustomControl* c) { return is(dynamic_cast<CSpecialWQFlow*>(c)); }, 0},
      {"sd_deck", 0, [&](QZCustomControl* c) { return is(dynamic_cast<CQZSoundDisplay*>(c)); }, 1},
      {"sd_deck_alt", 1,
       [&](QZCustomControl* c) { return is(dynamic_cast<CQZSoundDisplay*>(c)); }, 1},
      {"deck_playlive", 1,
       [&](QZCustomControl* c) { return is(dynamic_cast<CSpecialWQButton*>(c)); }, 0},
      {"deck_wheel", 0, [&](QZCustomControl* c) { return is(dynamic_cast<CSpecialWheel*>(c)); }, 0},
      {"deck_beatpos", 1,
       [&](QZCustomControl* c) { return is(dynamic_cast<CSpecialBeatPos*>(c)); }, 0},
  };
  for (const Made& m : kMade) {
    SCOPED_TRACE(m.action);
    QZCustomControl* control = Control(m.action, m.deck);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(m.isClass(control));
    // Zero in the table means that the slot count is not checked for this control, not that it
    // must be zero.
    if (m.midiSlots) {
      EXPECT_EQ(control->GetTotalShortcutsMIDI(), m.midiSlots);
    }
  }
  // The browser shows its lists in the main view and has no second one.
  auto* browser = dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->mainView, QZBaseWindow::Controls[kQZControlPlaylist]);
  EXPECT_EQ(browser->secondView, nullptr);
  // Both sit on the first page of the main page group, which keeps them over a skin that
  // places them in the window and sets the group's pages anew.
  QZCustomPanel* page = QZBaseWindow::Groups[0]->GetPanel(0);
  const std::string path = WriteSkin(
      "lists", SkinXml("Lists", kCurrent,
                       "<list action=\"playlist\" posx=\"5\" posy=\"5\" width=\"90\" "
                       "height=\"60\"/>\n"
                       "<tab action=\"big_tab\" posx=\"100\" posy=\"10\" width=\"200\" "
                       "height=\"150\" panels=\"7\"/>\n"));
  // The second round covers a reload, where the group's pages have already been set once by the
  // same skin. Both times the page must be the very object that existed before any skin, as a new
  // page would leave the two lists behind on the old one.
  for (int load = 0; load < 2; ++load) {
    ASSERT_EQ(parseXML(path.c_str(), g_main), 1);
    EXPECT_EQ(QZBaseWindow::Groups[0]->GetPanel(0), page);
    EXPECT_EQ(QZBaseWindow::Controls[kQZControlPlaylist]->GetParent(), page);
    EXPECT_EQ(QZBaseWindow::Controls[kQZControlBrowser]->GetParent(), page);
  }
}

TEST_F(SkinTest, SkinDefinedControlsOfTheNewerTagsAreMade) {
  MakeMainWindow();
  const std::string path = WriteSkin(
      "extra", SkinXml("Extra", kCurrent,
                       "<sg_wheel action=\"_jog\" posx=\"5\" posy=\"5\" width=\"60\" "
                       "height=\"60\"/>\n"
                       "<sounddisplay action=\"_wave\" posx=\"5\" posy=\"70\" width=\"200\" "
                       "height=\"40\"/>\n"
                       "<sg_video action=\"_video\" posx=\"5\" posy=\"120\" width=\"20\" "
                       "height=\"20\"/>\n"));
  ASSERT_EQ(parseXML(path.c_str(), g_main), 1);
  const int jog = GetExtraControlIndex("_jog");
  const int wave = GetExtraControlIndex("_wave");
  // Stops the test when the control was not made: the index would be -1 and is used on the array
  // right below.
  ASSERT_GE(jog, 0);
  ASSERT_GE(wave, 0);
  EXPECT_NE(dynamic_cast<CSpecialWheel*>(QZBaseWindow::extraControls[jog]), nullptr);
  EXPECT_NE(dynamic_cast<CQZSoundDisplay*>(QZBaseWindow::extraControls[wave]), nullptr);
  EXPECT_EQ(QZBaseWindow::extraControls[wave]->GetTotalShortcutsMIDI(), 1);
  EXPECT_EQ(GetExtraControlIndex("_video"), -1);  // tag 15 has no class
}

TEST_F(SkinTest, ControlSetMakesTheMainPageGroupAndTheConfirmationDialog) {
  MakeMainWindow();
  QZCustomGroup* group = QZBaseWindow::Groups[0];
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->pageCount, 7);
  EXPECT_EQ(group->currentPage, 0);
  EXPECT_EQ(g_main->wheelRedirect[0], 370);
  EXPECT_EQ(g_main->wheelRedirect[1], 372);
  EXPECT_EQ(g_main->wheelRedirect[2], 371);

  auto* dialog = dynamic_cast<QZDialogWindow*>(QZBaseWindow::windows[1]);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetTitle(), "Confirm");
  for (int entry = 185; entry <= 188; ++entry) {
    ASSERT_NE(QZBaseWindow::Controls[entry], nullptr);
    EXPECT_EQ(QZBaseWindow::Controls[entry]->GetParent(), dialog) << entry;
  }
  // The standard ids let the toolkit's own dialog handling end the dialog with OK or Cancel, and
  // the default item is the one the Return key presses. A new pair of buttons here needs the same
  // ids.
  EXPECT_EQ(QZBaseWindow::Controls[185]->GetId(), wxID_OK);
  EXPECT_EQ(QZBaseWindow::Controls[186]->GetId(), wxID_CANCEL);
  EXPECT_EQ(dialog->GetDefaultItem(), QZBaseWindow::Controls[185]);

  // A skin that places the dialog's controls in the main window does not move them.
  const std::string path = WriteSkin(
      "dialog", SkinXml("Dialog", kCurrent,
                        "<button action=\"special_dialog_ok\" posx=\"5\" posy=\"5\" width=\"30\" "
                        "height=\"12\"/>\n"));
  ASSERT_EQ(parseXML(path.c_str(), g_main), 1);
  EXPECT_EQ(QZBaseWindow::Controls[185]->GetParent(), dialog);
  // The control still counts as placed by the skin although its parent did not change. The flag
  // records that the skin named the control, not that the control moved into the skin's window.
  EXPECT_EQ(QZBaseWindow::Controls[185]->placedInCurrentSkin, 1);
}

// ---- Skin discovery ---------------------------------------------------------------------------

TEST_F(SkinTest, ScanListsOnlySkinsWithAPictureANameAndTheSkinRoot) {
  const std::string folder = dir_.path() + "/skins";
  struct File {
    const char* name;
    std::string xml;
    const char* picture;  // extension of the picture beside it, null for none
    bool listed;
  };
  const std::vector<File> files = {
      {"a_png", SkinXml("Png", kCurrent, ""), "png", true},
      {"b_bmp", SkinXml("Bmp", kCurrent, ""), "bmp", true},
      {"c_nopicture", SkinXml("None", kCurrent, ""), nullptr, false},
      {"d_wrongroot", "<other skinname=\"X\"/>", "png", false},
      {"e_noname", "<skin screenwidth=\"1\" screenheight=\"2\"/>", "png", false},
      {"f_garbage", "not xml at all <", "png", false},
      {"g_nosize", "<skin skinname=\"Sizeless\"/>", "png", true},
  };
  for (const File& f : files) {
    dir_.write(std::string("skins/") + f.name + ".xml", f.xml);
    // One letter is enough as a picture, because the scan only asks whether the file exists.
    // Whether it decodes comes up at loading, which is why a skin can be listed and still fail to
    // load.
    if (f.picture) dir_.write(std::string("skins/") + f.name + "." + f.picture, "x");
  }
  // A folder whose name holds ".xml": the scanner's picture name does not exist.
  dir_.write("skins/h.xml.d/inner.xml", SkinXml("Inner", kCurrent, ""));
  dir_.write("skins/h.xml.d/inner.png", "x");
  dir_.write("skins/readme.txt", "not a skin");

  auto* frame = new wxFrame(nullptr, wxID_ANY, "combo");
  auto* combo = new wxChoice(frame, wxID_ANY);
  scanDirectoryForSkins(folder + "/", combo);
  // The folder is given without a closing slash here and with one above, and both forms must work.
  // inner.xml is a whole skin with a picture beside it, yet the total stays at three, because the
  // ".xml" in the folder's name spoils the picture name the scan builds.
  scanDirectoryForSkins(folder + "/h.xml.d", combo);
  ASSERT_EQ(cfg_total_skins, 3);
  EXPECT_EQ(cfg_found_skins[0].name, "Png");
  EXPECT_EQ(cfg_found_skins[0].path, wxString::FromUTF8((folder + "/a_png.xml").c_str()));
  EXPECT_EQ(cfg_found_skins[0].width, 400);
  EXPECT_EQ(cfg_found_skins[1].name, "Bmp");
  EXPECT_EQ(cfg_found_skins[2].name, "Sizeless");
  // A size that the skin file does not give is read as -1. The skin is still listed, and its label
  // shows the -1 as it is, but getDefaultSkin can never match it to a display.
  EXPECT_EQ(cfg_found_skins[2].width, -1);
  EXPECT_EQ(cfg_found_skins[2].height, -1);
  ASSERT_EQ(combo->GetCount(), 3u);
  EXPECT_EQ(combo->GetString(0), "Png (400x300)");
  EXPECT_EQ(combo->GetString(2), "Sizeless (-1x-1)");
  DestroyAndWait(frame);
}

TEST_F(SkinTest, ScanStopsAtTheTableSizeAndScanAllRunsOnce) {
  // Writes 130 skins, more than the table takes. The numbers are padded with zeros so that the
  // order by name is also the order by number, which the checks on entries 0 and 127 rely on.
  // "name + 5" skips "many/", so the first skin is called skin000.
  for (int i = 0; i < 130; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "many/skin%03d", i);
    dir_.write(std::string(name) + ".xml", SkinXml(name + 5, kCurrent, ""));
    dir_.write(std::string(name) + ".png", "x");
  }
  dir_.write("user/mine.xml", SkinXml("Mine", kCurrent, ""));
  dir_.write("user/mine.png", "x");
  UseSkinFolders(dir_.path() + "/many", dir_.path() + "/user");

  const std::string log = StdoutOf([] { scanAllSkins(nullptr); });
  ASSERT_EQ(cfg_total_skins, kQZMaxFoundSkins);
  EXPECT_EQ(cfg_found_skins[0].name, "skin000");
  EXPECT_EQ(cfg_found_skins[127].name, "skin127");
  EXPECT_EQ(Count(log, "skin list full"), 2);  // once per folder that had more

  // A second call finds the table filled and leaves it as it is.
  ForgetFoundSkins();
  // A single made-up entry stands for a filled table while the folders still hold over a hundred
  // skins. Any new reading of the folders would change the count or overwrite the name.
  cfg_found_skins[0].name = "kept";
  cfg_total_skins = 1;
  scanAllSkins(nullptr);
  EXPECT_EQ(cfg_total_skins, 1);
  EXPECT_EQ(cfg_found_skins[0].name, "kept");

  // Resources come before the user's folder.
  ForgetFoundSkins();
  UseSkinFolders(dir_.path() + "/user", dir_.path() + "/many");
  StdoutOf([] { scanAllSkins(nullptr); });
  EXPECT_EQ(cfg_found_skins[0].name, "Mine");
  EXPECT_EQ(cfg_found_skins[1].name, "skin000");
}

// A skin list made after the folders were read (the settings dialog made again once its window
// was destroyed from outside) lists what the first list did, item for entry, without reading
// the folders again; the box loses what it held before.
TEST_F(SkinTest, ALaterSkinListListsTheSkinsTheFirstListed) {
  dir_.write("res/a.xml", SkinXml("Alpha", kCurrent, ""));
  dir_.write("res/a.png", "x");
  dir_.write("user/b.xml", SkinXml("Beta", kCurrent, ""));
  dir_.write("user/b.png", "x");
  UseSkinFolders(dir_.path() + "/res", dir_.path() + "/user");
  auto* frame = new wxFrame(nullptr, wxID_ANY, "combo");
  auto* first = new wxChoice(frame, wxID_ANY);
  auto* later = new wxChoice(frame, wxID_ANY);
  // If the later list were only added to, this item would stay at position 0 and the count would
  // be three instead of two.
  later->Append("left from before");
  StdoutOf([first] { scanAllSkins(first); });
  ASSERT_EQ(first->GetCount(), 2u);

  // A skin added to a folder meanwhile waits for the next start, as the stored index expects.
  dir_.write("user/c.xml", SkinXml("Gamma", kCurrent, ""));
  dir_.write("user/c.png", "x");
  StdoutOf([later] { scanAllSkins(later); });
  EXPECT_EQ(cfg_total_skins, 2);
  ASSERT_EQ(later->GetCount(), first->GetCount());
  for (unsigned i = 0; i < first->GetCount(); ++i) {
    EXPECT_EQ(later->GetString(i), first->GetString(i)) << i;
  }
  EXPECT_EQ(later->GetString(0), "Alpha (400x300)");
  DestroyAndWait(frame);
}

TEST_F(SkinTest, DefaultSkinFollowsTheDisplaySize) {
  struct Found {
    const char* name;
    int width, height;
  };
  // The expected results below are positions in this table. Entry 0 has the right size but another
  // name, entry 2 shows that upper and lower case do not matter, entry 4 repeats entry 3 so that
  // the first match must win, and entry 5 has no size. A 1600 x 1200 display therefore gets 3,
  // neither 0 nor 4.
  const Found found[] = {{"Other", 1440, 900},       {"KOVA Sornet", 1280, 800},
                         {"kova sornet", 1366, 768}, {"KOVA Sornet", 1440, 900},
                         {"KOVA Sornet", 1440, 900}, {"KOVA Sornet", -1, -1},
                         {"KOVA Sornet", 1280, 720}, {"KOVA Sornet", 900, 600}};
  for (const Found& f : found) {
    // The table is filled by hand, without files, in the form a scan would leave it. Counting
    // starts at zero because SetUp emptied the table.
    cfg_found_skins[cfg_total_skins].name = f.name;
    cfg_found_skins[cfg_total_skins].width = f.width;
    cfg_found_skins[cfg_total_skins].height = f.height;
    ++cfg_total_skins;
  }
  struct Case {
    int width, height, expected;
  };
  // A display narrower or lower than 1280 x 800 (but not the laptop's 1366 x 768) gets the
  // compact size, and one narrower than 1280 or lower than 720 the smallest.
  for (const Case& c :
       {Case{1600, 1200, 3}, Case{1440, 900, 3}, Case{1366, 768, 2}, Case{1366, 800, 1},
        Case{1280, 1024, 1}, Case{1280, 800, 1}, Case{1280, 720, 6}, Case{1366, 720, 6},
        Case{1280, 799, 6}, Case{1024, 768, 7}, Case{1279, 1024, 7}, Case{1279, 720, 7},
        Case{1280, 719, 7}, Case{1024, 600, 7}, Case{900, 600, 7}, Case{1440, 700, 7}}) {
    SetDisplay(c.width, c.height);
    // Traced through the rule: 1366 x 800 is not the laptop's exact size but is at least 1280 x
    // 800, so it gets entry 1. 1280 x 799 is one line too low for that and gets the 1280 x 720
    // skin, entry 6; 1279 x 1024 is one column too narrow even for that and gets entry 7.
    EXPECT_EQ(getDefaultSkin(), c.expected) << c.width << "x" << c.height;
  }
  // Without a match, the first skin.
  ForgetFoundSkins();
  cfg_found_skins[0].name = "Other";
  cfg_total_skins = 1;
  EXPECT_EQ(getDefaultSkin(), 0);
}

// Start-up guesses its skin before the table exists: the guess is the skin the scan and the
// default rule choose later, found quietly (a broken skin file is reported by the scan alone).
TEST_F(SkinTest, TheStartSkinFoundAheadIsTheOneTheScanAndTheDefaultRuleChoose) {
  const std::string res = dir_.file("app/Resources");
  const std::string user = dir_.file("user");
  WriteSkin("app/Resources/a_other", SkinXml("Other", "screenwidth=\"1440\" screenheight=\"900\"", ""));
  WriteSkin("app/Resources/b_small", SkinXml("KOVA Sornet", "screenwidth=\"1280\" screenheight=\"800\"", ""));
  WriteSkin("app/Resources/c_broken", "<skin skinname=\"Broken\"");
  WriteSkin("user/d_laptop",
            SkinXml("kova sornet", "screenwidth=\"1366\" screenheight=\"768\"", ""));
  WriteSkin("user/e_wide", SkinXml("KOVA Sornet", "screenwidth=\"1440\" screenheight=\"900\"", ""));
  WriteSkin("user/f_compact",
            SkinXml("KOVA Sornet", "screenwidth=\"1280\" screenheight=\"720\"", ""));
  // The folders are set directly instead of through UseSkinFolders, so the scan builds its paths
  // from the same strings that are passed to FindStartSkinPath. The test compares whole paths, and
  // going through a link would make equal files look different.
  theAppDir = wxString::FromUTF8(dir_.file("app").c_str());
  theSkinsDir = wxString::FromUTF8((user + "/").c_str());
  struct Case {
    int width, height;
    const char* expected;
  };
  for (const Case& c :
       {Case{1600, 1200, "user/e_wide.xml"}, Case{1366, 768, "user/d_laptop.xml"},
        Case{1280, 1024, "app/Resources/b_small.xml"}, Case{1280, 720, "user/f_compact.xml"}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    wxString ahead;
    EXPECT_EQ(StdoutOf([&] {
                ahead = FindStartSkinPath(wxString::FromUTF8(res), wxString::FromUTF8(user + "/"),
                                          c.width, c.height);
              }),
              "");
    EXPECT_EQ(ahead, wxString::FromUTF8(dir_.file(c.expected)));
    SetDisplay(c.width, c.height);
    // Without this, the scan would find the table of the previous round and do nothing, and only
    // the first display size would really compare a fresh scan with the guess.
    ForgetFoundSkins();
    StdoutOf([] { scanAllSkins(nullptr); });
    EXPECT_EQ(cfg_found_skins[getDefaultSkin()].path, ahead);
  }
  // Without a skin of the default's name and size, the first one listed.
  EXPECT_EQ(FindStartSkinPath(wxString::FromUTF8(res), wxString(), 1440, 900),
            wxString::FromUTF8(dir_.file("app/Resources/a_other.xml")));
  // A folder that does not exist is no error: the answer is an empty path, which stands for no
  // skin to start with.
  EXPECT_EQ(FindStartSkinPath(wxString::FromUTF8(dir_.file("none")), wxString(), 1440, 900), "");
}

// The start-up's quiet guess reads skin files the way the scan does: a skin file with a
// document type, an entity or a cut end is no skin to start with.
TEST_F(SkinTest, TheStartSkinGuessPassesOverHostileSkinFiles) {
  const kova::test::XmlStoreShape skin{
      "skin", [](const std::string& value) { return "<text name=\"" + value + "\"/>"; }};
  const std::string open = "<skin version=\"100\">";
  const std::string named =
      "<skin version=\"100\" skinname=\"Hostile\" screenwidth=\"1440\" screenheight=\"900\">";
  const std::string res = dir_.file("app/Resources");
  // The shape is a skin when it is whole.
  WriteSkin("app/Resources/hostile", kova::test::XmlStoreHead(skin) + named + "\n" +
                                         skin.record("1") + "\n</skin>\n");
  // Proves that the shape is accepted when nothing is wrong with it. Without this check the loop
  // below could pass merely because the skin lacked a name or a size.
  ASSERT_EQ(FindStartSkinPath(wxString::FromUTF8(res), wxString(), 1440, 900),
            wxString::FromUTF8(dir_.file("app/Resources/hostile.xml")));
  // Each case is taken as a copy because its text is changed before it is written. The plain root
  // element is replaced by one with a name and the display's size, so the damage is the only thing
  // left that can make the file unusable. The replacement does not contain the searched text, so
  // the inner loop ends.
  for (kova::test::HostileXmlCase c : kova::test::HostileXmlCases(skin, dir_.path())) {
    SCOPED_TRACE(c.what);
    for (size_t at = c.text.find(open); at != std::string::npos; at = c.text.find(open, at))
      c.text.replace(at, open.size(), named);
    WriteSkin("app/Resources/hostile", c.text);
    // Starts with a value the function would never give, so the check for an empty result shows
    // that it answered empty and did not merely leave the variable alone.
    wxString ahead = "untouched";
    EXPECT_EQ(StdoutOf([&] {
                ahead = FindStartSkinPath(wxString::FromUTF8(res), wxString(), 1440, 900);
              }),
              "");
    EXPECT_EQ(ahead, "");
  }
}

// The picture decoded ahead stands in only for its own skin's picture, and only until start-up
// ends: a skin loaded later reads its picture as the file has it then.
TEST_F(SkinTest, APictureDecodedAheadServesOnlyItsOwnSkinAndOnlyDuringStartUp) {
  MakeMainWindow();
  const std::string res = dir_.file("res");
  const wxColour startColour(10, 20, 200), otherColour(200, 30, 10), laterColour(20, 180, 40);
  const std::string start = WriteSkin(
      "res/b_start", SkinXml("KOVA Sornet", "screenwidth=\"1440\" screenheight=\"900\"", ""),
      "png", startColour);
  const std::string other =
      WriteSkin("res/a_other", SkinXml("Other", kCurrent, ""), "png", otherColour);
  // With the 1440 x 900 display from SetUp, the guess is b_start. The other skin sorts before it
  // by name, so a guess that simply took the first skin found would decode the wrong picture and
  // show up below.
  UseSkinFolders(res, "");
  auto shownColour = [] {
    // An unusable picture gives an invalid colour, which equals none of the three test colours, so
    // a missing picture fails the comparison instead of crashing on a pixel read.
    const wxImage& picture = QZBaseWindow::getSkinImage();
    return picture.IsOk() ? wxColour(picture.GetRed(3, 3), picture.GetGreen(3, 3),
                                     picture.GetBlue(3, 3))
                          : wxColour();
  };

  // A stored choice of another skin: its own picture shows.
  StartSkinPictureDecodeAhead();
  ASSERT_EQ(parseXML(other.c_str(), g_main), 1);
  EXPECT_EQ(shownColour(), otherColour);
  EndSkinPictureDecodeAhead();

  // The guessed skin itself.
  StartSkinPictureDecodeAhead();
  ASSERT_EQ(parseXML(start.c_str(), g_main), 1);
  EXPECT_EQ(shownColour(), startColour);
  EndSkinPictureDecodeAhead();

  // A decode that start-up did not take is dropped at its end.
  StartSkinPictureDecodeAhead();
  EndSkinPictureDecodeAhead();
  // The file is rewritten after the decode was ended. If a leftover of that decode were still
  // used, the next load would show startColour instead of laterColour.
  WritePicture(dir_.file("res/b_start.png"), 400, 300, laterColour);
  ASSERT_EQ(parseXML(start.c_str(), g_main), 1);
  EXPECT_EQ(shownColour(), laterColour);
}

// ---- Skin loading -----------------------------------------------------------------------------

struct PlacementCase {
  const char* name;
  const char* root;
  std::string controls;
  // Positions in the control table: a global action's number as it is, 373 plus the number for
  // deck 0, and 746 plus the number for deck 1. The entries in notPlaced must be empty or hidden,
  // and each text in debugLines must appear exactly once in the load's output.
  std::vector<int> placed;
  std::vector<int> notPlaced;
  std::vector<std::string> debugLines;
  int skinWidth, skinHeight;
};

class SkinPlacement : public SkinTest, public ::testing::WithParamInterface<PlacementCase> {};

const char* const kButton = " posx=\"10\" posy=\"10\" width=\"30\" height=\"14\"";

// In the legacy case, decka_play_pause lands on 373 + 80 although its deck attribute says 1: the
// name wins over the attribute. In a skin with targetversion 2 the same kind of name, decka_cue,
// places nothing. The overlong names are 128 bytes, one more than is accepted, and the valid
// element after them must still be placed, so a skipped element does not stop the reading.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkinPlacement,
    ::testing::Values(
        PlacementCase{"LegacyNamesCarryTheDeck",
                      "screenwidth=\"400\" screenheight=\"300\"",
                      std::string("<button action=\"decka_play_pause\" deck=\"1\"") + kButton +
                          "/>\n<button action=\"deckb_loop_1\"" + kButton +
                          "/>\n<slider action=\"crossfader\"" + kButton + "/>\n",
                      {373 + 80, 746 + 101, 202},
                      {826, 373 + 101},
                      {},
                      400,
                      300},
        PlacementCase{"CurrentSkinDeckOneAndNoDeck", kCurrent,
                      std::string("<button action=\"deck_play_pause\" deck=\"1\"") + kButton +
                          "/>\n<button action=\"deck_cue\"" + kButton +
                          "/>\n<button action=\"decka_cue\" deck=\"0\"" + kButton + "/>\n",
                      {826},
                      {373 + 79, 746 + 79, 373 + 80},
                      {"skin element deck_cue skipped: deck -1"},
                      400,
                      300},
        PlacementCase{"DeckOutsideTheActionsDecks", kCurrent,
                      std::string("<button action=\"deck_play_pause\" deck=\"7\"") + kButton +
                          "/>\n<slider action=\"crossfader\" deck=\"0\"" + kButton +
                          "/>\n<button action=\"deck_cue\" deck=\"-2\"" + kButton + "/>\n",
                      {},
                      {373 + 80, 746 + 80, 202, 373 + 79},
                      {"skin element deck_play_pause skipped: deck 7",
                       "skin element crossfader skipped: deck 0",
                       "skin element deck_cue skipped: deck -2"},
                      400,
                      300},
        PlacementCase{"SizesBelowTenCountAs800By600",
                      "screenwidth=\"5\" screenheight=\"9\" targetversion=\"2\"",
                      std::string("<textarea action=\"time\"") + kButton + "/>\n",
                      {242 + 1},
                      {},
                      {},
                      800,
                      600},
        PlacementCase{"OverlongNamesAreSkipped", kCurrent,
                      "<" + std::string(128, 'b') + " action=\"time\"" + kButton +
                          "/>\n<textarea action=\"" + std::string(128, 'x') + "\"/>\n" +
                          "<textarea action=\"time\"" + kButton + "/>\n",
                      {243},
                      {},
                      {"its name is longer than 127 bytes", "its action is longer than 127"},
                      400,
                      300},
        PlacementCase{"UnknownNamesPlaceNothing", kCurrent,
                      std::string("<button action=\"action_lastaction\"") + kButton +
                          "/>\n<button action=\"action_none\"/>\n<button action=\"Time\"/>\n"
                          "<button/>\ntext\n<!-- comment -->\n",
                      {},
                      {243, 1, 373},
                      {},
                      400,
                      300}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST_P(SkinPlacement, PlacesWhatIsValid) {
  const PlacementCase& c = GetParam();
  MakeMainWindow();
  const std::string path = WriteSkin("case", SkinXml("Case", c.root, c.controls));
  int result = 0;
  const std::string log = StdoutOf([&] { result = parseXML(path.c_str(), g_main); });
  ASSERT_EQ(result, 1);
  for (int entry : c.placed) {
    ASSERT_NE(QZBaseWindow::Controls[entry], nullptr) << entry;
    EXPECT_EQ(QZBaseWindow::Controls[entry]->placedInCurrentSkin, 1) << entry;
    EXPECT_TRUE(QZBaseWindow::Controls[entry]->IsShown()) << entry;
  }
  for (int entry : c.notPlaced) {
    // An entry may have no control at all, such as 373, and that counts as not placed. The null
    // check also keeps the loop from reading through an empty entry.
    if (QZBaseWindow::Controls[entry]) {
      EXPECT_EQ(QZBaseWindow::Controls[entry]->placedInCurrentSkin, 0) << entry;
      EXPECT_FALSE(QZBaseWindow::Controls[entry]->IsShown()) << entry;
    }
  }
  for (const std::string& line : c.debugLines) EXPECT_EQ(Count(log, line), 1) << line;
  EXPECT_EQ(currentSkinWidth, c.skinWidth);
  EXPECT_EQ(currentSkinHeight, c.skinHeight);
  // Every load: the window is shown, the reserved row and the templates are hidden, the
  // templates the skin did not give are the defaults, handed on once each.
  EXPECT_TRUE(g_main->IsShown());
  EXPECT_FALSE(QZBaseWindow::Controls[311]->IsShown());
  EXPECT_FALSE(Control("button_template", -1)->IsShown());
  EXPECT_FALSE(Control("slider_template", -1)->IsShown());
  EXPECT_FALSE(Control("textarea_template", -1)->IsShown());
  // These compare addresses: the sampler must point at the global lists themselves, not at copies,
  // so that it sees what a later skin load writes into them.
  EXPECT_EQ(CSamplerGui::FButtonTemplateParamList, &buttonTemplateParamList);
  EXPECT_EQ(CSamplerGui::FSliderTemplateParamList, &sliderTemplateParamList);
  EXPECT_EQ(CSamplerGui::FTextareaTemplateParamList, &textareaTemplateParamList);
  char text[16];
  buttonTemplateParamList.GetStr("backcolorsel", text, sizeof text);
  EXPECT_STREQ(text, "#FF583F");
  EXPECT_TRUE(ui_->MessageBoxCalls().empty());
}

TEST_F(SkinTest, PictureBesideTheSkinBmpBeforePng) {
  MakeMainWindow();
  struct Case {
    const char* name;
    std::vector<const char*> pictures;
    wxColour expected;
  };
  // The two colours swap red and blue and share the same green, so the red and blue values of one
  // pixel are enough to tell which file was loaded.
  const wxColour bmpColour(200, 10, 10), pngColour(10, 10, 200);
  for (const Case& c : {Case{"pngonly", {"png"}, pngColour},
                        Case{"both", {"png", "bmp"}, bmpColour},
                        Case{"bmponly", {"bmp"}, bmpColour}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.write(std::string(c.name) + ".xml", SkinXml(c.name, kCurrent, ""));
    // For "both", the PNG is written first and the BMP second, and the BMP must win. Each case has
    // a file name of its own, so no picture of an earlier case can be found beside the skin.
    for (const char* ext : c.pictures) {
      WritePicture(dir_.file(std::string(c.name) + "." + ext), 400, 300,
                   std::string(ext) == "bmp" ? bmpColour : pngColour);
    }
    ASSERT_EQ(parseXML(path.c_str(), g_main), 1);
    const wxImage& picture = QZBaseWindow::getSkinImage();
    ASSERT_TRUE(picture.IsOk());
    EXPECT_EQ(picture.GetRed(5, 5), c.expected.Red());
    EXPECT_EQ(picture.GetBlue(5, 5), c.expected.Blue());
  }
}

TEST_F(SkinTest, AnUnusableSkinChangesNothing) {
  MakeMainWindow();
  const std::string good = WriteSkin(
      "good", SkinXml("Good", kCurrent,
                      std::string("<textarea action=\"time\"") + kButton +
                          "/>\n<textarea action=\"_mine\" posx=\"1\" posy=\"1\" width=\"5\" "
                          "height=\"5\"/>\n"),
      "png", wxColour(1, 2, 3));
  ASSERT_EQ(parseXML(good.c_str(), g_main), 1);
  // The pointer is kept to compare identity later. A load that cleared the skin's own controls
  // before finding out that the new skin is unusable would leave this entry empty or holding a
  // different object.
  QZCustomControl* mine = QZBaseWindow::extraControls[GetExtraControlIndex("_mine")];
  ASSERT_NE(mine, nullptr);

  struct Case {
    const char* name;
    std::string xml;
    std::function<void(const std::string& base)> picture;
  };
  // A skin that differs from the good one in size and in the control it places. Anything applied
  // before the failure would show as a width of 640, as a placed auto_dj_time or as a time control
  // taken away.
  const std::string other = SkinXml("Other", "screenwidth=\"640\" screenheight=\"480\" "
                                             "targetversion=\"2\"",
                                    "<textarea action=\"auto_dj_time\"/>\n");
  const std::vector<Case> cases = {
      {"corruptpng", other,
       [](const std::string& base) {
         // The file starts with a correct PNG signature and goes on with filler, so it looks like
         // a picture until it is decoded. It is written in binary mode because the signature
         // contains line-end bytes that must not be changed.
         std::string bytes = "\x89PNG\r\n\x1a\n";
         bytes += std::string(200, '\x7f');
         FILE* f = std::fopen((base + ".png").c_str(), "wb");
         std::fwrite(bytes.data(), 1, bytes.size(), f);
         std::fclose(f);
       }},
      {"nopicture", other, [](const std::string&) {}},
      {"wrongroot", "<notskin skinname=\"x\"/>",
       [](const std::string& base) { WritePicture(base + ".png", 4, 4, *wxRED); }},
      {"garbage", "<skin <<<", [](const std::string& base) { WritePicture(base + ".png", 4, 4, *wxRED); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.write(std::string(c.name) + ".xml", c.xml);
    c.picture(dir_.file(c.name));
    EXPECT_EQ(parseXML(path.c_str(), g_main), 0);
    EXPECT_TRUE(g_main->IsShown());
    EXPECT_EQ(currentSkinWidth, 400);
    EXPECT_EQ(QZBaseWindow::extraControls[GetExtraControlIndex("_mine")], mine);
    EXPECT_EQ(Control("time", -1)->placedInCurrentSkin, 1);
    EXPECT_TRUE(Control("time", -1)->IsShown());
    EXPECT_EQ(Control("auto_dj_time", -1)->placedInCurrentSkin, 0);
    // The good picture has red value 1 at this point, while the pictures written for the broken
    // skins are full red, so a picture swapped in too early is noticed.
    EXPECT_EQ(QZBaseWindow::getSkinImage().GetRed(0, 0), 1);
  }
  EXPECT_TRUE(ui_->MessageBoxCalls().empty());
}

TEST_F(SkinTest, LoadSkinChecksTheScreenAndReportsWhenNothingShows) {
  MakeMainWindow();
  // Nothing found yet: the window comes up with the message.
  loadSkin(0);
  EXPECT_TRUE(g_main->IsShown());
  ASSERT_EQ(Messages(), std::vector<wxString>{kQZNoSkinLoadedMessage});
  // Hidden again so that the next check for a shown window proves something about the next
  // loadSkin call and not about this one. The same is done before the skin that is too large.
  g_main->Hide();

  // Listed (its picture exists) but not loadable (the picture does not decode).
  dir_.write("skins/a_broken.xml", SkinXml("Broken", "screenwidth=\"300\" screenheight=\"200\"", ""));
  dir_.write("skins/a_broken.png", "x");
  WriteSkin("skins/b_big", SkinXml("Big", kCurrent, std::string("<textarea action=\"time\"") + kButton + "/>\n"));
  WriteSkin("skins/c_fits", SkinXml("Fits", "screenwidth=\"300\" screenheight=\"200\" targetversion=\"2\"",
                                    std::string("<textarea action=\"time\"") + kButton + "/>\n"));
  scanDirectoryForSkins(dir_.path() + "/skins", nullptr);
  ASSERT_EQ(cfg_total_skins, 3);

  // One column less than the 400 that the "Big" skin needs, so it is just too wide, while the two
  // 300 x 200 skins fit.
  SetDisplay(399, 900);
  // A skin that does not read, as the first: the window comes up with the message.
  EXPECT_EQ(loadSkin(-5), -1);  // clamped to 0
  EXPECT_TRUE(g_main->IsShown());
  EXPECT_EQ(Messages().back(), kQZNoSkinLoadedMessage);
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Control("time", -1)->placedInCurrentSkin, 0);
  g_main->Hide();

  // Larger than the display while no skin shows (a start): the largest skin that fits and
  // reads shows in its place (the broken one of the same size does not), and the message
  // names it.
  EXPECT_EQ(loadSkin(1), 2);
  EXPECT_TRUE(g_main->IsShown());
  ASSERT_EQ(Messages().size(), 3u);
  // At a start the message has the replacing skin's name added, so only its beginning is compared.
  // Further down, where the current skin stays on screen, the plain message is expected and the
  // comparison is exact.
  EXPECT_TRUE(Messages().back().StartsWith(kQZSkinTooBigMessage)) << Messages().back();
  EXPECT_NE(Messages().back().Find("\"Fits (300x200)\""), wxNOT_FOUND) << Messages().back();
  EXPECT_EQ(currentSkinWidth, 300);
  EXPECT_EQ(currentSkinIndex, 2);
  EXPECT_EQ(Control("time", -1)->placedInCurrentSkin, 1);

  // Once a skin is up, one larger than the display is refused and the one on screen stays.
  EXPECT_EQ(loadSkin(1), 2);
  EXPECT_EQ(Messages().back(), kQZSkinTooBigMessage);
  EXPECT_EQ(Messages().size(), 4u);
  EXPECT_EQ(currentSkinWidth, 300);

  // Once a skin is up, a broken one changes nothing and says nothing.
  EXPECT_EQ(loadSkin(99), 2);  // clamped to 2
  EXPECT_EQ(currentSkinWidth, 300);
  EXPECT_EQ(Control("time", -1)->placedInCurrentSkin, 1);
  EXPECT_EQ(loadSkin(0), 2);
  // Still four messages: a broken skin is reported only while no skin shows. The index returned
  // stays 2, the skin on screen, not the one asked for.
  EXPECT_EQ(Messages().size(), 4u);
  EXPECT_EQ(Control("time", -1)->placedInCurrentSkin, 1);

  // Exactly the display's size: full screen.
  SetDisplay(300, 200);
  FStartMainFrameFullScreen = 0;
  ASSERT_FALSE(g_main->IsFullScreen());
  QZPreferences store(dir_.file("preferences.xml").c_str(), nullptr);
  store.setValue("UserInterface", 2, 0, 0);
  // The global points at an object that lives in this test function. It has to be null again
  // before the function ends, or later code would read a destroyed store; MainFrame is reset for
  // the same reason, as the window goes away in TearDown.
  preferences = &store;
  MainFrame = g_main;
  reloadSkin(-1, -1, -1);
  EXPECT_TRUE(g_main->IsFullScreen()) << "the chosen skin fills the display";
  EXPECT_TRUE(g_display->Changes().empty()) << "the display keeps its mode";
  EXPECT_EQ(FStartMainFrameFullScreen, 1);
  EXPECT_EQ(currentSkinWidth, 300);
  g_main->ShowFullScreen(false);
  MainFrame = nullptr;
  preferences = nullptr;
  FStartMainFrameFullScreen = 0;
}

TEST_F(SkinTest, SkinDefinedControlsAndGroupsWithTheirScripts) {
  MakeMainWindow();
  const std::string xml = SkinXml(
      "Script", kCurrent,
      "<button action=\"_play2\" posx=\"1\" posy=\"1\" width=\"20\" height=\"10\" "
      "onmousedown=\"call('x'); return 7;\" onmouseup=\"return 8;\"/>\n"
      "<textarea action=\"_label\" posx=\"1\" posy=\"20\" width=\"20\" height=\"10\" "
      "onmousedown=\"return 9;\"/>\n"
      "<button action=\"_bad-name\" posx=\"1\" posy=\"40\" width=\"20\" height=\"10\" "
      "onmousedown=\"return 1;\"/>\n"
      "<button action=\"_play2\" posx=\"30\" posy=\"1\" width=\"20\" height=\"10\" "
      "onmousedown=\"return 17;\"/>\n"
      "<group action=\"_pages\" posx=\"300\" posy=\"100\" width=\"90\" height=\"90\" panels=\"2\" "
      "childposabsolute=\"yes\">\n"
      "  <button action=\"deck_play_pause\" deck=\"0\" panel=\"1\" posx=\"350\" posy=\"130\" "
      "width=\"20\" height=\"10\"/>\n"
      "  <textarea action=\"_inner\" panel=\"7\" posx=\"310\" posy=\"110\" width=\"5\" height=\"5\"/>\n"
      "</group>\n"
      "<sg_video action=\"_novideo\"/>\n<none action=\"_nothing\"/>\n");
  const std::string path = WriteSkin("script", xml);
  // An assertion inside the lambda leaves only the lambda. The test would go on after a failed
  // load, and the checks on the indices below are what stop it.
  const std::string log = StdoutOf([&] { ASSERT_EQ(parseXML(path.c_str(), g_main), 1); });

  const int play = GetExtraControlIndex("_play2");
  ASSERT_EQ(play, 0);
  auto* button = dynamic_cast<CQZButton*>(QZBaseWindow::extraControls[play]);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetPosition().x, 30);  // the second element placed it again
  // The tag is the control's position among the skin-defined controls. All scripted buttons share
  // the same two handler functions, and those find the script to call from the tag they are
  // passed.
  EXPECT_EQ(button->GetTag(), play);
  // Bit 1 stands for onmousedown and bit 2 for onmouseup, taken from the element read last. The
  // release handler of the first element stays connected all the same, and its script function
  // still answers 8 below.
  EXPECT_EQ(button->skinScriptHandlerBits, 1);  // the second element had only onmousedown
  EXPECT_EQ(button->OnLeftClick, &FScriptOnMouseDown);
  EXPECT_EQ(button->OnLeftUnClick, &FScriptOnMouseUp);
  const int label = GetExtraControlIndex("_label");
  ASSERT_EQ(label, 1);
  EXPECT_NE(dynamic_cast<CQZStaticText*>(QZBaseWindow::extraControls[label]), nullptr);
  EXPECT_EQ(QZBaseWindow::extraControls[label]->skinScriptHandlerBits, 1);
  EXPECT_EQ(GetExtraControlIndex("_bad-name"), 2);
  // The hyphen cannot be part of a script function's name, so the handler is left out and one line
  // says so. The control itself is made and takes its place in the table as usual.
  EXPECT_EQ(QZBaseWindow::extraControls[2]->skinScriptHandlerBits, 0);
  EXPECT_EQ(Count(log, "_bad-name gets no script handlers"), 1);
  EXPECT_EQ(GetExtraControlIndex("_novideo"), -1);
  EXPECT_EQ(GetExtraControlIndex("_nothing"), -1);
  EXPECT_EQ(GetEngineControlId("_label", 5), 1);

  // The handlers became script functions; the later definition of a name wins.
  EXPECT_EQ(callSkinCallbackFunction("_play2_onmousedown", -1, -1, -1), 17);
  EXPECT_EQ(callSkinCallbackFunction("_play2_onmouseup", -1, -1, -1), 8);
  EXPECT_EQ(callSkinCallbackFunction("_label_onmousedown", -1, -1, -1), 9);

  // The group: its pages, and a child placed relative to the group with its picture where the
  // element said.
  const int pages = GetExtraGroupIndex("_pages");
  ASSERT_EQ(pages, 0);
  EXPECT_EQ(GetEngineGroupId("_pages", 0), 0);
  QZCustomGroup* group = QZBaseWindow::extraGroups[pages];
  EXPECT_EQ(group->pageCount, 2);
  EXPECT_EQ(group->childPosAbsolute, 1);
  QZCustomControl* deckPlay = Control("deck_play_pause", 0);
  EXPECT_EQ(deckPlay->GetParent(), group->GetPanel(1));
  // The element gives window coordinates because of childposabsolute, and the group's corner is
  // taken off: 350 - 300 = 50 and 130 - 100 = 30.
  EXPECT_EQ(deckPlay->GetPosition(), wxPoint(50, 30));
  QZCustomControl* inner = QZBaseWindow::extraControls[GetExtraControlIndex("_inner")];
  ASSERT_NE(inner, nullptr);
  // Page 7 does not exist: the main window; a skin-defined control keeps its position.
  EXPECT_EQ(inner->GetParent(), g_main);
  EXPECT_EQ(inner->GetPosition(), wxPoint(310, 110));

  // Reloading makes the skin's own controls anew and puts the action controls back.
  wxWeakRef<QZCustomControl> oldButton(button);
  // The reference above turns null when the button is destroyed, which is how the next check sees
  // that a new one was made. From here on the plain pointer "button" must not be used.
  ASSERT_EQ(parseXML(path.c_str(), g_main), 1);
  EXPECT_FALSE(oldButton);
  EXPECT_EQ(GetExtraControlIndex("_play2"), 0);
  EXPECT_EQ(QZBaseWindow::extraControls[0]->GetPosition().x, 30);
  EXPECT_EQ(Control("deck_play_pause", 0)->GetParent(), QZBaseWindow::extraGroups[0]->GetPanel(1));
  EXPECT_EQ(Control("deck_play_pause", 0)->GetPosition(), wxPoint(50, 30));
  EXPECT_EQ(callSkinCallbackFunction("_play2_onmousedown", -1, -1, -1), 17);

  // A skin without them takes the action control back from the page, hidden, to rest with
  // the other controls the skin leaves out.
  const std::string plain = WriteSkin("plain", SkinXml("Plain", kCurrent, ""));
  ASSERT_EQ(parseXML(plain.c_str(), g_main), 1);
  EXPECT_EQ(Control("deck_play_pause", 0)->GetParent(), g_main->RestingControls());
  EXPECT_FALSE(Control("deck_play_pause", 0)->IsShown());
  EXPECT_EQ(GetExtraGroupIndex("_pages"), -1);
  EXPECT_EQ(GetExtraControlIndex("_play2"), -1);
  // Calling a function that does not exist answers 0. Getting 0 instead of 17 shows that the
  // handlers of the previous skin do not outlive it.
  EXPECT_EQ(callSkinCallbackFunction("_play2_onmousedown", -1, -1, -1), 0);
}

TEST_F(SkinTest, AGroupReadAgainKeepsTheActionControlsOfItsOldPages) {
  MakeMainWindow();
  const std::string path = WriteSkin(
      "regroup",
      SkinXml("Regroup", kCurrent,
              "<group action=\"_pages\" posx=\"10\" posy=\"10\" width=\"90\" height=\"90\" "
              "panels=\"2\">\n"
              "  <button action=\"deck_play_pause\" deck=\"0\" posx=\"5\" posy=\"5\" width=\"20\" "
              "height=\"10\"/>\n"
              "  <textarea action=\"_inside\" posx=\"5\" posy=\"20\" width=\"20\" height=\"10\"/>\n"
              "</group>\n"
              "<group action=\"_pages\" posx=\"20\" posy=\"20\" width=\"90\" height=\"90\" "
              "panels=\"3\"/>\n"));
  ASSERT_EQ(parseXML(path.c_str(), g_main), 1);
  QZCustomControl* play = Control("deck_play_pause", 0);
  ASSERT_NE(play, nullptr);
  // The second element with the same name replaces the group and its pages. An action control must
  // outlive any skin, so it is moved to the resting place before the page goes down, whereas the
  // skin's own _inside may be destroyed with it. The new group takes the same entry, 0, now with
  // three pages.
  EXPECT_EQ(play->GetParent(), g_main->RestingControls());
  EXPECT_FALSE(play->IsShown());
  EXPECT_EQ(QZBaseWindow::extraGroups[0]->pageCount, 3);
  EXPECT_EQ(GetExtraGroupIndex("_pages"), 0);
  // The skin's own control went down with its page and left no entry behind.
  EXPECT_EQ(GetExtraControlIndex("_inside"), -1);
}

TEST_F(SkinTest, PressingAScriptedButtonCallsItsHandler) {
  MakeMainWindow();
  const std::string path = WriteSkin(
      "press", SkinXml("Press", kCurrent,
                       "<button action=\"_go\" posx=\"1\" posy=\"1\" width=\"20\" height=\"10\" "
                       "onmousedown=\"globalThis.pressed = (globalThis.pressed || 0) + 1; return "
                       "globalThis.pressed;\"/>\n"));
  ASSERT_EQ(parseXML(path.c_str(), g_main), 1);
  FScriptOnMouseDown(1, GetExtraControlIndex("_go"), -1);
  FScriptOnMouseDown(1, GetExtraControlIndex("_go"), -1);
  // The script counts its calls in a global that lasts between them. The two presses bring the
  // count to 2, so this third call answers 3 only if both presses really ran the handler; a lost
  // press would give 2.
  EXPECT_EQ(callSkinCallbackFunction("_go_onmousedown", -1, -1, -1), 3);
  // Tags outside the table or of an empty entry call nothing.
  FScriptOnMouseDown(1, 2000, -1);
  FScriptOnMouseDown(1, -1, -1);
  FScriptOnMouseUp(1, 5, -1);
}

TEST_F(SkinTest, TablesAndScriptLimitsAreKeptBySkipping) {
  MakeMainWindow();
  std::string controls;
  // 3000 controls against 2000 entries leave 1000 refused, and the 12 groups below against 10
  // entries leave 2. Each refused element prints one line, which gives the exact counts checked
  // later.
  for (int i = 0; i < 3000; ++i) {
    controls += "<button action=\"_b" + std::to_string(i) +
                "\" posx=\"1\" posy=\"1\" width=\"4\" height=\"4\" onmousedown=\"return " +
                std::to_string(i) + ";\"/>\n";
  }
  for (int i = 0; i < 12; ++i) {
    controls += "<group action=\"_g" + std::to_string(i) +
                "\" posx=\"0\" posy=\"0\" width=\"10\" height=\"10\" panels=\"1\"/>\n";
  }
  const std::string path = WriteSkin("many", SkinXml("Many", kCurrent, controls));
  std::string log;
  log = StdoutOf([&] { ASSERT_EQ(parseXML(path.c_str(), g_main), 1); });
  EXPECT_EQ(GetExtraControlIndex("_b1999"), 1999);
  EXPECT_EQ(GetExtraControlIndex("_b2000"), -1);
  EXPECT_EQ(Count(log, "all 2000 control entries are taken"), 1000);
  EXPECT_EQ(GetExtraGroupIndex("_g9"), 9);
  EXPECT_EQ(GetExtraGroupIndex("_g10"), -1);
  EXPECT_EQ(Count(log, "all 10 group entries are taken"), 2);
  // The handlers fill the script up to its size; the rest are left out and the script runs.
  const int skipped = Count(log, "the skin's handlers exceed 65535 bytes");
  EXPECT_GT(skipped, 0);
  // Fewer than 2000 skipped means that at least some handlers got into the script. The buttons
  // refused for lack of an entry are not part of this number.
  EXPECT_LT(skipped, 2000);
  EXPECT_EQ(callSkinCallbackFunction("_b0_onmousedown", -1, -1, -1), 0);
  // The check on _b0 alone would prove little, as a missing function answers 0 too. The 5 shows
  // that the script really runs.
  EXPECT_EQ(callSkinCallbackFunction("_b5_onmousedown", -1, -1, -1), 5);
  // Handlers are added in the order of the elements, and a later one is never shorter than an
  // earlier one, since its number has at least as many digits. So once one does not fit, none
  // after it does, and those left out are the last ones: with 500 skipped, 0 to 1499 have handlers
  // and 1500 is the first without.
  const int firstLeftOut = 2000 - skipped;
  EXPECT_EQ(QZBaseWindow::extraControls[firstLeftOut - 1]->skinScriptHandlerBits, 1);
  EXPECT_EQ(QZBaseWindow::extraControls[firstLeftOut]->skinScriptHandlerBits, 0);
}

TEST_F(SkinTest, AnOverlongHandlerIsLeftOut) {
  MakeMainWindow();
  const std::string big = "var s = '" + std::string(100 * 1024, 'a') + "'; return 1;";
  // "return 2;" has 9 characters and the spaces fill the rest, so this handler is exactly as long
  // as the limit and must still be accepted. The one above is far over it.
  const std::string exact = "return 2;" + std::string(kQZSkinHandlerMax - 9, ' ');
  const std::string xml = SkinXml(
      "Handlers", kCurrent,
      "<button action=\"_big\" posx=\"1\" posy=\"1\" width=\"4\" height=\"4\" onmousedown=\"" +
          big + "\" onmouseup=\"return 3;\"/>\n<button action=\"_exact\" posx=\"1\" posy=\"1\" "
                "width=\"4\" height=\"4\" onmousedown=\"" +
          exact + "\"/>\n");
  const std::string path = WriteSkin("handlers", xml);
  const std::string log = StdoutOf([&] { ASSERT_EQ(parseXML(path.c_str(), g_main), 1); });
  EXPECT_EQ(Count(log, "script handler _big_onmousedown skipped: longer than 4095 bytes"), 1);
  QZCustomControl* control = QZBaseWindow::extraControls[GetExtraControlIndex("_big")];
  ASSERT_NE(control, nullptr);
  // Only bit 2 is set: dropping the overlong press handler leaves the release handler of the same
  // element in place.
  EXPECT_EQ(control->skinScriptHandlerBits, 2);
  EXPECT_EQ(callSkinCallbackFunction("_big_onmouseup", -1, -1, -1), 3);
  EXPECT_EQ(callSkinCallbackFunction("_big_onmousedown", -1, -1, -1), 0);
  EXPECT_EQ(callSkinCallbackFunction("_exact_onmousedown", -1, -1, -1), 2);
}

TEST_F(SkinTest, TemplatesAndVideoPreviewFromTheSkin) {
  MakeMainWindow();
  // Set to null so that the later comparison shows that this load filled in the pointer, and not
  // an earlier one in the same program.
  CSamplerGui::FSliderTemplateParamList = nullptr;
  cfg_enable_video_mixing_window = 1;
  const std::string path = WriteSkin(
      "templates",
      SkinXml("Templates", kCurrent,
              "<slider action=\"slider_template\" width=\"77\" height=\"9\"/>\n"
              "<sg_video action=\"video_preview\" posx=\"20\" posy=\"30\" width=\"160\" "
              "height=\"90\"/>\n"));
  ASSERT_EQ(parseXML(path.c_str(), g_main), 1);
  EXPECT_EQ(sliderTemplateParamList.GetInt("width"), 77);
  // The skin gives only a slider template, so the other two must come from the defaults, whose
  // width is 100.
  EXPECT_EQ(buttonTemplateParamList.GetInt("width"), 100);
  EXPECT_EQ(textareaTemplateParamList.GetInt("width"), 100);
  // The sampler strips take the skin's slider template.
  EXPECT_EQ(CSamplerGui::FSliderTemplateParamList, &sliderTemplateParamList);
  EXPECT_FALSE(Control("slider_template", -1)->IsShown());
  EXPECT_EQ(videoPreviewScreenShow, 1);
  EXPECT_EQ(videoPreviewScreenX, 20);
  EXPECT_EQ(videoPreviewScreenY, 30);
  EXPECT_EQ(videoPreviewScreenW, 160);
  EXPECT_EQ(videoPreviewScreenH, 90);
  EXPECT_EQ(previewVideoParentWindow, g_main);
}

// ---- The default skin -------------------------------------------------------------------------

struct DisplayCase {
  int width, height;
  kova::defaultskin::SkinSize expected;
};

class DefaultSkinOnDisplay : public SkinTest, public ::testing::WithParamInterface<DisplayCase> {};

// The expected sizes follow the default rule: 1600 x 1200 is larger than any size offered and gets
// 1440 x 900, while 1024 x 768 is narrower than 1280 and falls to 900 x 600.
INSTANTIATE_TEST_SUITE_P(Displays, DefaultSkinOnDisplay,
                         ::testing::Values(DisplayCase{1600, 1200, {1440, 900}},
                                           DisplayCase{1366, 768, {1366, 768}},
                                           // The 1280 x 800 size is as high as the display:
                                           // no window holds it whole below its menu bar,
                                           // full screen does.
                                           DisplayCase{1366, 800, {1280, 800}},
                                           DisplayCase{1024, 768, {900, 600}},
                                           DisplayCase{900, 600, {900, 600}}),
                         [](const ::testing::TestParamInfo<DisplayCase>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST_P(DefaultSkinOnDisplay, PlacesEveryControlOfTheSet) {
  const DisplayCase& c = GetParam();
  SetDisplay(c.width, c.height);
  // Uses the skins of the build folder in place of a test folder, so the scan reads real skin
  // files. The user's skin folder stays empty from SetUp and cannot add any to the list.
  theAppDir = KOVA_BINARY_DIR;
  MakeMainWindow();
  scanAllSkins(nullptr);
  const int index = getDefaultSkin();
  ASSERT_LT(index, cfg_total_skins);
  EXPECT_EQ(cfg_found_skins[index].name, kova::defaultskin::kSkinName);
  EXPECT_EQ(cfg_found_skins[index].width, c.expected.width);
  EXPECT_EQ(cfg_found_skins[index].height, c.expected.height);

  const std::string log = StdoutOf([&] { loadSkin(index); });
  EXPECT_TRUE(ui_->MessageBoxCalls().empty());
  // An element that the loader refuses leaves a line with "skipped", as in the placement cases, so
  // none may appear for the program's own skin. The whole output is printed if one does.
  EXPECT_EQ(Count(log, "skipped"), 0) << log;
  EXPECT_EQ(currentSkinWidth, c.expected.width);
  EXPECT_EQ(currentSkinHeight, c.expected.height);
  EXPECT_TRUE(g_main->IsShown());
  EXPECT_EQ(g_main->skinWidth, c.expected.width);
  EXPECT_EQ(g_main->skinHeight, c.expected.height);
  // Entries that the skin places but that stay hidden, because every load hides the reserved row
  // and the templates. All other placed controls must be visible, and even the hidden ones need a
  // width.
  const std::set<int> hidden = {311, 1, 195, 242};
  kova::test::ExpectTheDefaultSkinsControlsPlaced([&](int entry, QZCustomControl* control) {
    EXPECT_EQ(control->IsShown(), hidden.count(entry) == 0);
    EXPECT_GT(control->GetSize().x, 0);
  });
  EXPECT_EQ(button_template_ok + slider_template_ok + textarea_template_ok, 3);
  EXPECT_EQ(QZBaseWindow::Groups[0]->pageCount, 7);
  EXPECT_EQ(videoPreviewScreenShow, 1);
  EXPECT_GT(QZBaseWindow::windows[1]->skinWidth, 0);  // the confirmation dialog
  // A skin of the display's own size fills the screen, and so does one as high as it, which
  // leaves no room for the menu bar above it in a window.
  EXPECT_EQ(FStartMainFrameFullScreen, c.height == c.expected.height ? 1 : 0);
  FStartMainFrameFullScreen = 0;
}

}  // namespace
