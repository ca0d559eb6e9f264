// The window commands on a fake display: full screen with and without a change of display
// mode, the question before a change, minimising out of full screen and coming back, and the
// small commands (About, Help, the settings lookup).
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include <memory>

#include "app/MainFunctions.h"
#include "app/QZSkins.h"
#include "common/QZLanguages.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZGuiCore.h"
#include "gui/QZPreferences.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace {

using kova::platform::DisplayMode;
using kova::platform::FakeDisplays;

// The skins below are measured against this: 1440 x 900 matches it and 1280 x 800 does not.
const DisplayMode kScreen{1440, 900, 24, 60};

// Full screen covers the display: these tests take it one at a time.
class WindowCommandsScreen : public testing::Test {
 protected:
  // Sets by hand the globals that a program start would fill, because these tests call the
  // commands without starting the program. The globals outlive each test, so every one the
  // commands read is put back here.
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    // Questions() recognises the question by its text in the loaded language, so this comes before
    // any command.
    LoadLanguage(wxString::FromUTF8(kova::test::InstallationRig::EnglishLanguageFile()));
    window = new QZMainWindow(kQZApplicationTitle, 100, 100, 400, 400, nullptr, 0);
    window->Show();
    MainFrame = window;
    // A default mode means that none is saved; one left by an earlier test could be restored when
    // full screen is left.
    initialDisplayMode = DisplayMode();
    // No skin of the found ones shows: none has a size to offer in another's place.
    currentSkinIndex = -1;
    wasWindowFullScreen = 0;
    shouldSetWindowFullScreen = 0;
  }
  // Runs even if SetUp ended early, when window is still null. MainFrame is cleared first so that
  // nothing reaches the window through it while it goes.
  void TearDown() override {
    MainFrame = nullptr;
    if (window) window->Destroy();
    currentSkinWidth = currentSkinHeight = 0;
    // What leaving full screen asks of the display tick is not for a program started later.
    FRefitMainFrameToSkinPasses = 0;
    ForgetWindowsBeforeFullScreen();
  }
  // Sets just the two sizes that the full-screen command goes by; no skin is loaded.
  void SkinOf(int width, int height) {
    currentSkinWidth = width;
    currentSkinHeight = height;
  }
  // Counts over everything the hooks have recorded in this test, so the number grows: two refusals
  // give 1 and then 2.
  int Questions() const {
    int n = 0;
    for (const auto& call : hooks.MessageBoxCalls()) {
      if (call.message == GetTextByName("txt_confirm_screen_resolution_change")) ++n;
    }
    return n;
  }

  // Members are built before SetUp and destroyed after TearDown, so the fake display and the
  // scripted answers are in place whenever the window is used.
  FakeDisplays display{kScreen};
  kova::test::ScriptedUiHooks hooks;
  QZMainWindow* window = nullptr;
};

TEST_F(WindowCommandsScreen, ASkinOfTheDisplaysSizeGoesFullScreenWithoutAskingOrChangingTheMode) {
  SkinOf(1440, 900);
  FMaximizeApp(0, 0, -1);
  EXPECT_TRUE(window->IsFullScreen());
  EXPECT_EQ(Questions(), 0);
  EXPECT_TRUE(display.Changes().empty());
  // The mode is saved on entry even though nothing was switched.
  EXPECT_EQ(initialDisplayMode, kScreen);

  // In a window the menu bar would push the skin's bottom off the screen, and there is no
  // other size of it to show instead.
  FMaximizeApp(0, 0, -1);
  EXPECT_TRUE(window->IsFullScreen()) << "a skin that cannot show whole in a window stays";
  EXPECT_TRUE(display.Changes().empty());
}

TEST_F(WindowCommandsScreen, RefusingTheResolutionQuestionChangesNothingAndTheNextPressAsksAgain) {
  SkinOf(1280, 800);
  hooks.QueueAnswer(wxNO);
  FMaximizeApp(0, 0, -1);
  EXPECT_FALSE(window->IsFullScreen());
  EXPECT_TRUE(display.Changes().empty());
  EXPECT_EQ(Questions(), 1);

  // One queued answer serves one question, so the second press needs its own.
  hooks.QueueAnswer(wxNO);
  FMaximizeApp(0, 0, -1);
  EXPECT_EQ(Questions(), 2);
  EXPECT_FALSE(window->IsFullScreen());
}

TEST_F(WindowCommandsScreen, AgreeingSwitchesToTheSkinsSizeAndLeavingSwitchesBack) {
  SkinOf(1280, 800);
  hooks.QueueAnswer(wxYES);
  FMaximizeApp(0, 0, -1);
  EXPECT_TRUE(window->IsFullScreen());
  ASSERT_EQ(display.Changes().size(), 1u);
  // Width and height come from the skin; 24 and 60 are carried over from the current mode.
  EXPECT_EQ(display.Changes()[0], (DisplayMode{1280, 800, 24, 60}));

  // The same command toggles. No answer is queued, as leaving asks nothing, and the second change
  // must be the mode saved on entry.
  FMaximizeApp(0, 0, -1);
  EXPECT_FALSE(window->IsFullScreen());
  ASSERT_EQ(display.Changes().size(), 2u);
  EXPECT_EQ(display.Changes()[1], kScreen);
}

TEST_F(WindowCommandsScreen, WithoutASkinSizeTheModeStaysAfterAYes) {
  // 0 x 0 differs from the display, so the question is still asked, but there is no size to switch
  // to after the yes.
  SkinOf(0, 0);
  hooks.QueueAnswer(wxYES);
  FMaximizeApp(0, 0, -1);
  EXPECT_TRUE(window->IsFullScreen());
  EXPECT_TRUE(display.Changes().empty());
}

TEST_F(WindowCommandsScreen, LeavingFullScreenWithNoSavedModeChangesNoMode) {
  // Goes around FMaximizeApp, which would have saved the mode, so initialDisplayMode is still the
  // default one.
  window->ShowFullScreen(true, wxFULLSCREEN_ALL);
  FMaximizeApp(0, 0, -1);
  EXPECT_FALSE(window->IsFullScreen());
  EXPECT_TRUE(display.Changes().empty());
}

TEST_F(WindowCommandsScreen, MinimisingFromFullScreenComesBackToFullScreenOnActivation) {
  SkinOf(1440, 900);
  FMaximizeApp(0, 0, -1);
  ASSERT_TRUE(window->IsFullScreen());
  FMinimizeApp(0, 0, -1);
  EXPECT_FALSE(window->IsFullScreen());
  EXPECT_EQ(wasWindowFullScreen, 1);
  EXPECT_TRUE(display.Changes().empty()) << "minimising does not restore the mode";

  OnWindowActivatedEvent(0, -1, -1);
  EXPECT_EQ(shouldSetWindowFullScreen, 0) << "a deactivation asks for nothing";
  // Activation moves the mark from one flag to the other, so a further activation would not ask
  // again. The return to full screen itself is not run here, only the request for it.
  OnWindowActivatedEvent(1, -1, -1);
  EXPECT_EQ(shouldSetWindowFullScreen, 1);
  EXPECT_EQ(wasWindowFullScreen, 0);
}

TEST_F(WindowCommandsScreen, MinimisingAWindowThatIsNotFullScreenAsksForNoReturn) {
  FMinimizeApp(0, 0, -1);
  OnWindowActivatedEvent(1, -1, -1);
  EXPECT_EQ(shouldSetWindowFullScreen, 0);
}

TEST_F(WindowCommandsScreen, WithoutAMainWindowTheCommandsDoNothing) {
  // The window lives on through the fixture's own pointer, which the last check and TearDown use.
  MainFrame = nullptr;
  // This size would bring up the question if the command got that far, so an empty list of message
  // boxes proves that it stopped early.
  SkinOf(1280, 800);
  FMaximizeApp(0, 0, -1);
  FMinimizeApp(0, 0, -1);
  FCloseApp(0, 0, -1);
  EXPECT_TRUE(hooks.MessageBoxCalls().empty());
  EXPECT_FALSE(window->IsFullScreen());
}

TEST_F(WindowCommandsScreen, AboutAndHelpShowTheirMessages) {
  wxString aboutTitle;
  wxString aboutMessage;
  // Queued before FAboutApp, because the action has to run while the dialog is open. The texts are
  // copied out, as the dialog may be gone afterwards.
  hooks.QueueDialogAction([&](wxDialog* dialog) {
    aboutTitle = dialog->GetTitle();
    for (wxWindow* child : dialog->GetChildren()) {
      if (auto* text = dynamic_cast<wxStaticText*>(child)) aboutMessage = text->GetLabelText();
    }
    // The cast makes the lambda return int rather than wxWidgets' enum type.
    return static_cast<int>(wxID_OK);
  });
  FAboutApp(0, 0, -1);
  EXPECT_EQ(aboutMessage, "KOVA Sornet 2 - v2.5.2");
  EXPECT_EQ(aboutTitle, "About KOVA Sornet");
  FHelpApp(0, 0, -1);
  const auto calls = hooks.MessageBoxCalls();
  // About is a dialog and Help a message box, so only Help is recorded here.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].message, "-");
  EXPECT_EQ(calls[0].caption, "");
  EXPECT_EQ(GetApplicationMainWindow(), window);
  EXPECT_EQ(HasSpecialDialogs(), 0);
  EXPECT_EQ(ShowSpecialConfirmationDialog("x", "y"), 0);
}

TEST(IntPreference, AnswersTheDefaultUntilAStoreHoldsTheKey) {
  // A store left by another test would make the first check below meaningless.
  ASSERT_EQ(preferences, nullptr);
  EXPECT_EQ(getIntPreference("RememberHistory", 7), 7) << "before the store exists";
  QZPreferences store(nullptr, nullptr);
  preferences = &store;
  EXPECT_EQ(getIntPreference("RememberHistory", 7), 7);
  store.setValue("RememberHistory", 1, 0, 0);
  store.setValue("Skin", "Night", 0, 0);
  // The stored 1 differs from the default 7, so the answer shows which of the two was used.
  EXPECT_EQ(getIntPreference("RememberHistory", 7), 1);
  EXPECT_EQ(getIntPreference("Skin", 7), 7) << "a text is no integer";
  // The store is a local object, so the global must let go of it before the test returns.
  preferences = nullptr;
}

}  // namespace
