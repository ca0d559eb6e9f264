// Choosing a skin as a DJ does it: the started program (default skin, its own seams) on the
// 1440 x 900 test display, the settings opened with the skin's own settings button, and the
// skin list of the settings dialog worked with the real mouse or the real keyboard through the
// display server. Only the program's questions and messages are answered by scripted hooks.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZActions.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SettingsSteps.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "gui/QZPreferences.h"
#include "platform/UiHooks.h"

namespace {

namespace fs = std::filesystem;
using kova::platform::DisplayMode;

constexpr int kScreenWidth = 1440;
constexpr int kScreenHeight = 900;

// How long the program may take to answer on a loaded machine; never reached when it works.
constexpr int kPatienceMs = 60000;

// How the DJ works the skin list.
enum class Hand { kMouse, kKeyboard };

std::string HandName(const testing::TestParamInfo<Hand>& info) {
  return info.param == Hand::kMouse ? "Mouse" : "Keyboard";
}

// The found-skins index of the skin of that name and size; -1 when none is listed.
int FoundSkin(const char* name, int width, int height) {
  for (int i = 0; i < cfg_total_skins; ++i) {
    const TQZFoundSkin& skin = cfg_found_skins[i];
    if (skin.name == name && skin.width == width && skin.height == height) return i;
  }
  return -1;
}

class SkinChoiceScreen : public kova::test::StartedProgramFixture,
                         public testing::WithParamInterface<Hand> {
 protected:
  void SetUpTheProgram() override {
    UseDisplay(DisplayMode{kScreenWidth, kScreenHeight, 24, 60});
    WriteSkinLargerThanTheScreen();
  }
  // A skin of the DJ's own, made for a screen larger than this one, in the Skins folder.
  void WriteSkinLargerThanTheScreen() {
    const fs::path folder = env_.dataFile("Skins");
    fs::create_directories(folder);
    FILE* xml = std::fopen((folder / "wall.xml").c_str(), "w");
    ASSERT_NE(xml, nullptr);
    std::fputs(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<skin skinname=\"Wall\" screenwidth=\"1920\" screenheight=\"1080\" targetversion=\"2\">\n"
        "  <window action=\"main\" width=\"1920\" height=\"1080\"/>\n"
        "</skin>\n",
        xml);
    std::fclose(xml);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler());
    wxImage picture(16, 16);
    ASSERT_TRUE(
        picture.SaveFile(wxString::FromUTF8((folder / "wall.png").c_str()), wxBITMAP_TYPE_PNG));
  }

  void Start() { ASSERT_TRUE(StartTheProgram()); }

  // The messages the program has shown that tell of a skin too large for the screen.
  std::vector<wxString> TooBigMessages() const {
    std::vector<wxString> found;
    for (const auto& call : hooks_.MessageBoxCalls()) {
      if (call.message.StartsWith(kQZSkinTooBigMessage)) found.push_back(call.message);
    }
    return found;
  }

  bool WorkInSettings(const std::function<void(wxDialog*)>& steps) {
    return kova::test::WorkInSettings(hooks_, steps);
  }

  static wxComboBox* SkinList(wxDialog* dialog) {
    return dialog ? dynamic_cast<wxComboBox*>(dialog->FindWindow(ID_CFG_SKIN)) : nullptr;
  }

  // The DJ clicks into the skin list's field, which takes the keyboard, and steps with the
  // arrow keys to the item.
  static void ChooseWithTheKeyboard(wxComboBox* list, int item) {
    kova::test::RealClick(list, list->GetSize().x / 3, list->GetSize().y / 2);
    ASSERT_TRUE(
        kova::test::PumpUntil([list] { return kova::test::HasTheKeyboard(list); }, kPatienceMs))
        << "the skin list takes the keyboard";
    const int from = list->GetSelection();
    ASSERT_NE(from, wxNOT_FOUND);
    for (int step = from; step != item; step += item > from ? 1 : -1) {
      kova::test::RealChar(item > from ? WXK_DOWN : WXK_UP);
    }
  }

  // The choice is made; done() tells when the program has answered it.
  void Choose(wxComboBox* list, int item, Hand hand, const std::function<bool()>& done) {
    if (hand == Hand::kMouse) {
      kova::test::ChooseWithTheMouse(list, item);
    } else {
      ChooseWithTheKeyboard(list, item);
    }
    EXPECT_TRUE(kova::test::PumpUntil(done, kPatienceMs)) << "the program answers the choice";
  }
};

// ---- A skin larger than the screen ---------------------------------------------------------

TEST_P(SkinChoiceScreen, ASkinLargerThanTheScreenIsRefusedAndTheSkinInUseStaysChosen) {
  Start();
  const int inUse = FoundSkin("KOVA Sornet", kScreenWidth, kScreenHeight);
  const int wall = FoundSkin("Wall", 1920, 1080);
  ASSERT_GE(inUse, 0);
  ASSERT_GE(wall, 0);
  ASSERT_EQ(currentSkinWidth, kScreenWidth);
  // The arrow keys apply each skin they step onto: with the keyboard the skin in use when the
  // wall comes is the one listed just before it (a smaller default size, which fits).
  const int kept = GetParam() == Hand::kKeyboard ? wall - 1 : inUse;
  ASSERT_GE(kept, inUse);
  const int keptWidth = cfg_found_skins[kept].width, keptHeight = cfg_found_skins[kept].height;
  ASSERT_LE(keptWidth, kScreenWidth);
  ASSERT_LE(keptHeight, kScreenHeight);

  ASSERT_TRUE(WorkInSettings([&](wxDialog* dialog) {
    wxComboBox* list = SkinList(dialog);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetSelection(), inUse);
    ASSERT_GT(static_cast<int>(list->GetCount()), wall);

    Choose(list, wall, GetParam(), [&] { return !TooBigMessages().empty(); });
    EXPECT_EQ(TooBigMessages().size(), 1u) << "the refusal, once";
    EXPECT_EQ(list->GetSelection(), kept) << "the list shows the skin in use again";
    EXPECT_EQ(list->GetStringSelection(),
              "KOVA Sornet (" + std::to_string(keptWidth) + "x" + std::to_string(keptHeight) + ")");
    EXPECT_EQ(currentSkinWidth, keptWidth);
    EXPECT_EQ(currentSkinHeight, keptHeight);
    EXPECT_TRUE(MainFrame->IsShown());
  }));
  EXPECT_EQ(kova::test::StoredSetting(env_, "UserInterface"), kept)
      << "the settings file keeps the skin in use";

  // The next start shows the skin in use, without a word.
  CloseTheProgram();
  EXPECT_EQ(kova::test::StoredSetting(env_, "UserInterface"), kept);
  Start();
  EXPECT_EQ(currentSkinWidth, keptWidth);
  EXPECT_EQ(TooBigMessages().size(), 1u) << "no refusal at the next start";
}

// A stored skin that the screen cannot hold (the DJ's large screen is gone, or the choice was
// stored by an earlier version): the start shows the largest installed skin that fits and says
// so once; the DJ's choice stays stored until the DJ changes it.
class SkinStartScreen : public SkinChoiceScreen {};

TEST_F(SkinStartScreen, AStoredSkinLargerThanTheScreenGivesWayToTheLargestThatFits) {
  // Resources first, then the DJ's Skins folder: the default sizes, then the wall.
  const int wall = static_cast<int>(std::size(kova::defaultskin::kSizes));
  kova::test::WriteStoredSettings(env_, {{"UserInterface", wall}});
  Start();
  ASSERT_EQ(FoundSkin("Wall", 1920, 1080), wall);
  const int largest = FoundSkin("KOVA Sornet", kScreenWidth, kScreenHeight);
  ASSERT_GE(largest, 0);

  EXPECT_TRUE(MainFrame->IsShownOnScreen()) << "a start ends with the main window shown";
  EXPECT_EQ(currentSkinWidth, kScreenWidth);
  EXPECT_EQ(currentSkinHeight, kScreenHeight);
  ASSERT_EQ(TooBigMessages().size(), 1u) << "the DJ is told once";
  EXPECT_NE(TooBigMessages()[0].Find("KOVA Sornet (1440x900)"), wxNOT_FOUND) << TooBigMessages()[0];

  // The settings show the DJ's choice; the close keeps it; the next start on this screen
  // shows the largest that fits again and says so again.
  ASSERT_TRUE(WorkInSettings([&](wxDialog* dialog) {
    ASSERT_NE(SkinList(dialog), nullptr);
    EXPECT_EQ(SkinList(dialog)->GetSelection(), wall);
  }));
  CloseTheProgram();
  EXPECT_EQ(kova::test::StoredSetting(env_, "UserInterface"), wall);
  Start();
  EXPECT_EQ(currentSkinWidth, kScreenWidth);
  EXPECT_EQ(TooBigMessages().size(), 2u) << "told again at the next start";
}

// ---- A live change to a smaller skin ---------------------------------------------------------

TEST_P(SkinChoiceScreen, AfterAChangeToASmallerSkinTheWindowHoldsTheWholeSkinBelowItsMenuBar) {
  // The bottom was cut off only on a desktop: its window manager gives a window that leaves
  // full screen back the outer size it had.
  if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
  Start();
  const int small = FoundSkin("KOVA Sornet", 1280, 800);
  ASSERT_GE(small, 0);
  ASSERT_TRUE(MainFrame->IsFullScreen());

  ASSERT_TRUE(WorkInSettings([&](wxDialog* dialog) {
    ASSERT_NE(SkinList(dialog), nullptr);
    Choose(SkinList(dialog), small, GetParam(), [] { return currentSkinWidth == 1280; });
  }));
  ASSERT_EQ(currentSkinWidth, 1280);
  ASSERT_EQ(currentSkinHeight, 800);
  EXPECT_FALSE(MainFrame->IsFullScreen());

  // The toolkit settles the window's size after it shows again.
  kova::test::PumpUntil([] { return MainFrame->GetClientSize() == wxSize(1280, 800); },
                        kPatienceMs);
  kova::test::WaitUntilTheMainWindowStaysPut();
  EXPECT_EQ(MainFrame->GetClientSize(), wxSize(1280, 800));
  ASSERT_NE(MainFrame->menuBar, nullptr);
  EXPECT_TRUE(MainFrame->menuBar->IsShownOnScreen()) << "the menu bar is back above the skin";
  auto* list = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(kova::test::WhollyInside(list, MainFrame))
      << "the track list with its scroll bars lies inside the window";
  // On the screen: the window's client area begins below the bar and holds the whole skin.
  const wxRect client(MainFrame->GetClientAreaOrigin() + MainFrame->GetPosition(),
                      MainFrame->GetClientSize());
  EXPECT_TRUE(wxRect(0, 0, kScreenWidth, kScreenHeight).Contains(client))
      << client.x << "," << client.y << " " << client.width << " x " << client.height;

  // For a person to look at: the window as the display server shows it.
  if (const char* folder = std::getenv("KOVA_CAPTURE_DIR"); folder && std::getenv("DISPLAY")) {
    kova::test::WaitForTheNextFrame(MainFrame);
    const std::string command =
        std::string("ffmpeg -loglevel error -y -f x11grab -video_size 1440x900 -i '") +
        std::getenv("DISPLAY") + "' -frames:v 1 '" + folder + "/skin_change_" +
        (GetParam() == Hand::kMouse ? "mouse" : "keyboard") + ".png'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }

  // A fresh start with the same skin is the same.
  CloseTheProgram();
  EXPECT_EQ(kova::test::StoredSetting(env_, "UserInterface"), small);
  Start();
  EXPECT_EQ(currentSkinWidth, 1280);
  kova::test::PumpUntil([] { return MainFrame->GetClientSize() == wxSize(1280, 800); },
                        kPatienceMs);
  EXPECT_EQ(MainFrame->GetClientSize(), wxSize(1280, 800)) << "a fresh start";
}

INSTANTIATE_TEST_SUITE_P(Hands, SkinChoiceScreen, testing::Values(Hand::kMouse, Hand::kKeyboard),
                         HandName);

}  // namespace
