// The language at start: the chosen language file in the resources folder, the shipped
// default copied into place, a damaged file replaced, and the chooser when there is no
// default, all without a window existing yet.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dialog.h>

#include <filesystem>
#include <fstream>

#include "app/MainFunctions.h"
#include "common/QZLanguages.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "platform/UiHooks.h"

namespace {

namespace fs = std::filesystem;
using kova::test::InstallationRig;
using kova::test::ReadFileBytes;

// A minimal language with a single text. Reading "Gut" for txt_ok shows that this file is the
// loaded one, and its bytes show whether it was copied unchanged.
const char kGerman[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<languagestrings language=\"deutsch\" locale=\"Deutsch\" targetversion=\"252\">\n"
    "  <string action=\"txt_ok\" value=\"Gut\"/>\n"
    "</languagestrings>\n";

// The window id of the chooser's language list; it must match the id the dialog gives that
// control.
constexpr int kChoiceId = 10081;

// Kept outside the fixture because the static dialog action has no test object to write to.
wxString theChooserTitle;

class LanguageAtStart : public testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    // The folder step runs before the language step under test, so the folder strings are set by
    // then.
    InitializeApplicationFolders();
  }

  std::string Chosen() const { return env.appDir() + "/Resources/language.xml"; }
  std::string Default() const { return env.appDir() + "/languages/language.xml"; }
  // Only the German file is left to choose from.
  void LeaveOnlyGerman() {
    fs::remove(Default());
    std::ofstream(env.appDir() + "/languages/deutsch.xml") << kGerman;
  }
  // Stands in for the user while the chooser is open, and its return value is the dialog's result.
  // List entries are built as "locale (language)", so the German file appears as "Deutsch
  // (deutsch)". Without the list control it cancels, which makes the calling test fail instead of
  // crash.
  static int ChooseGerman(wxDialog* dialog) {
    theChooserTitle = dialog->GetTitle();
    auto* choice = dynamic_cast<wxChoice*>(dialog->FindWindow(kChoiceId));
    if (!choice) return wxID_CANCEL;
    choice->SetSelection(choice->FindString("Deutsch (deutsch)"));
    return wxID_OK;
  }

  // Both members exist before SetUp runs, so the folder step already works on this installation
  // and with the scripted hooks.
  InstallationRig env;
  kova::test::ScriptedUiHooks hooks;
};

TEST_F(LanguageAtStart, AFirstStartCopiesTheShippedDefaultWithoutAsking) {
  ASSERT_EQ(LoadLanguageFileOrShowLanguageSelector(), 1);
  EXPECT_EQ(ReadFileBytes(Chosen()), ReadFileBytes(Default()));
  EXPECT_EQ(GetTextByName("txt_confirm_exit"), "Do you really want to quit KOVA Sornet?");
  EXPECT_TRUE(hooks.ModalDialogCalls().empty());
  EXPECT_TRUE(hooks.MessageBoxCalls().empty());
}

TEST_F(LanguageAtStart, AChosenLanguageInPlaceIsLoadedAsItIs) {
  std::ofstream(Chosen()) << kGerman;
  ASSERT_EQ(LoadLanguageFileOrShowLanguageSelector(), 1);
  EXPECT_EQ(GetTextByName("txt_ok"), "Gut");
  // Had the shipped default been copied over the choice, these bytes would differ.
  EXPECT_EQ(ReadFileBytes(Chosen()), kGerman);
}

TEST_F(LanguageAtStart, ADamagedOrForeignFileIsReplacedByTheDefault) {
  // Broken XML, well-formed XML with a foreign root element, and an empty file. Each round
  // overwrites the default that the round before put in place.
  for (const char* bad : {"<languagestrings><string", "<?xml version=\"1.0\"?><settings/>", ""}) {
    std::ofstream(Chosen()) << bad;
    ASSERT_EQ(LoadLanguageFileOrShowLanguageSelector(), 1) << bad;
    EXPECT_EQ(ReadFileBytes(Chosen()), ReadFileBytes(Default())) << bad;
  }
  EXPECT_TRUE(hooks.ModalDialogCalls().empty());
}

TEST_F(LanguageAtStart, WithoutADefaultTheChooserAsksAndItsChoiceIsCopied) {
  LeaveOnlyGerman();
  theChooserTitle.clear();
  hooks.QueueDialogAction(ChooseGerman);
  ASSERT_EQ(LoadLanguageFileOrShowLanguageSelector(), 1);
  EXPECT_EQ(hooks.ModalDialogCalls().size(), 1u);
  // Filled by ChooseGerman while the dialog was open; clearing it beforehand rules out a title
  // left by another test.
  EXPECT_EQ(theChooserTitle, "KOVA Sornet 2");
  EXPECT_EQ(ReadFileBytes(Chosen()), kGerman);
  EXPECT_EQ(GetTextByName("txt_ok"), "Gut");
}

TEST_F(LanguageAtStart, ACancelledChooserEndsWithoutAMessage) {
  LeaveOnlyGerman();
  // No dialog action is queued, so the chooser ends as cancelled, and the result 0 tells the
  // caller that no language was loaded.
  EXPECT_EQ(LoadLanguageFileOrShowLanguageSelector(), 0);
  EXPECT_EQ(hooks.ModalDialogCalls().size(), 1u);
  EXPECT_TRUE(hooks.MessageBoxCalls().empty());
  EXPECT_FALSE(fs::exists(Chosen()));
}

TEST_F(LanguageAtStart, OkWithNothingChosenEndsWithTheLoadMessage) {
  LeaveOnlyGerman();
  hooks.QueueDialogAction([](wxDialog* dialog) {
    auto* choice = dynamic_cast<wxChoice*>(dialog->FindWindow(kChoiceId));
    // Clears the list's selection, so OK is pressed with nothing chosen.
    if (choice) choice->SetSelection(wxNOT_FOUND);
    return static_cast<int>(wxID_OK);
  });
  EXPECT_EQ(LoadLanguageFileOrShowLanguageSelector(), 0);
  const auto calls = hooks.MessageBoxCalls();
  ASSERT_EQ(calls.size(), 1u);
  // Only the fixed beginning and the closing quote are compared, because the path between them is
  // not part of this check.
  EXPECT_TRUE(calls[0].message.StartsWith("Can not load language file '")) << calls[0].message;
  EXPECT_TRUE(calls[0].message.EndsWith("'"));
}

TEST_F(LanguageAtStart, AResourcesFolderThatTakesNoCopyStillGetsTheDefault) {
  // With the target folder gone the copy cannot be written, so a result of 1 means the default's
  // texts were loaded without it.
  fs::remove_all(env.appDir() + "/Resources");
  ASSERT_EQ(LoadLanguageFileOrShowLanguageSelector(), 1);
  EXPECT_EQ(GetTextByName("txt_about"), "About KOVA Sornet");
  EXPECT_TRUE(hooks.MessageBoxCalls().empty());
}

}  // namespace
