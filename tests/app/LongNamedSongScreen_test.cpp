// A song whose file name is as long as the file system takes, tagged as a DJ tags it in the
// started program: the song in the library list, the skin's Edit info button, a new title typed
// into the tag editor and Update pressed, all through the display server on a desktop
// (openbox). The title reaches the file with no box, and the save clears what an ended save of
// the song left beside it while a file that only looks like one stays. The same for a song on a
// FAT or exFAT stick, whose file system says names may have 1530 bytes and keeps 255
// characters.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "app/MainFunctions.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZStore.h"
#include "fixtures/EndedProcess.h"
#include "fixtures/FatStickRig.h"
#include "fixtures/LongNames.h"
#include "fixtures/ModalWindowSteps.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TaggedFiles.h"
#include "fixtures/TempDir.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "tags/QZTags.h"

namespace {

namespace fs = std::filesystem;

// How long the program may take to answer on a loaded machine; never reached when it works.
constexpr int kPatienceMs = 60000;

wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string TitleTag(const std::string& path) {
  QZTag tag;
  wxString title;
  tag.Open(W(path), 1, 0);
  tag.GetField(kColumnTitle, title);
  tag.Close();
  return title.utf8_string();
}

struct LongNamedSong {
  const char* what;
  std::string name;
  bool onAStick;
};

void PrintTo(const LongNamedSong& song, std::ostream* out) { *out << song.what; }

class LongNamedSongScreen : public kova::test::StartedProgramFixture,
                            public testing::WithParamInterface<LongNamedSong> {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    // The first start's add dialog is cancelled by the script.
    ASSERT_TRUE(StartTheProgram());
    kova::test::WaitUntilTheMainWindowStaysPut();
  }

  kova::test::TempDir music_;
};

TEST_P(LongNamedSongScreen, TheTagEditorsUpdateWritesTheTitleIntoTheFile) {
  const std::string& name = GetParam().name;
  std::optional<kova::test::FatStickRig> stick;
  if (GetParam().onAStick) {
    stick.emplace(music_.path());
    ASSERT_TRUE(stick->active());
  }
  const std::string path = music_.file(name);
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(path));
  const long nameMax = QZFileReplacement::LongestNameIn(music_.path());
  if (stick) ASSERT_EQ(nameMax, kova::test::FatStickRig::kSaidNameMax);
  // What an ended save left, in the form a save makes here: on a stick the shorter one, since
  // the longer one may pass the characters the stick keeps.
  const std::string leftover = QZFileReplacement::ShorterTemporaryName(
      name, kova::test::EndedProcessId(), "q1W2e3", nameMax);
  const std::string lookAlike = leftover.substr(1);
  music_.write(leftover, "an ended save's copy");
  music_.write(lookAlike, "the DJ's");

  auto* view = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
  ASSERT_NE(view, nullptr);
  CQZAbstractList* list = view->GetCurrentList();
  ASSERT_NE(list, nullptr);
  list->AddFile(W(path), 0);
  ASSERT_EQ(list->GetCount(), 1);
  list->SetMainCursor(0);

  // From here the tag editor is the toolkit's own dialog, for the hands below.
  hooks_.QueueDialogAction(
      [this](wxDialog* dialog) { return hooks_.kova::platform::UiHooks::RunModalDialog(dialog); });
  const std::string typed = "renamed at the limit";
  wxString shownBeforeUpdate;
  kova::test::HandsAtTheNextDialog hands([&](wxDialog* dialog) {
    auto* title = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(ID_TAG_TITLE));
    wxWindow* update = dialog->FindWindow(wxID_OK);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(update, nullptr);
    // The click gives the field the keyboard, Ctrl+A takes all its text, and the letters
    // typed then take its place; each step waits until the field shows the one before it.
    kova::test::RealClickInTheMiddle(title);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return wxWindow::FindFocus() == title; }, kPatienceMs))
        << "the click gave the Title field no keyboard";
    const auto allSelected = [title] {
      long from = -1, to = -1;
      title->GetSelection(&from, &to);
      return from == 0 && to == title->GetLastPosition();
    };
    kova::test::RealChar('a', wxMOD_CONTROL);
    ASSERT_TRUE(kova::test::PumpUntil(allSelected, kPatienceMs)) << "Ctrl+A took not all the text";
    for (char letter : typed) kova::test::RealChar(letter);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return title->GetValue() == typed; }, kPatienceMs))
        << "the Title field shows \"" << title->GetValue() << "\"";
    shownBeforeUpdate = title->GetValue();
    kova::test::RealClickInTheMiddle(update);
    EXPECT_TRUE(kova::test::PumpUntil([dialog] { return !dialog->IsShown(); }, kPatienceMs))
        << "Update did not close the tag editor";
  });
  auto* editInfo = kova::test::Control<QZCustomControl>("list_tag_edit");
  ASSERT_NE(editInfo, nullptr);
  kova::test::RealClickInTheMiddle(editInfo);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return hands.done(); }, kPatienceMs))
      << "Edit info opened no tag editor";
  EXPECT_FALSE(hands.leftOpen());
  EXPECT_EQ(shownBeforeUpdate, typed);

  for (const auto& call : hooks_.MessageBoxCalls()) {
    ADD_FAILURE() << "a box: " << call.message;
  }
  EXPECT_EQ(TitleTag(path), typed) << "the file's own title";
  EXPECT_EQ(list->GetLineStrings(0)->columns[kColumnTitle], typed) << "the list's line";
  EXPECT_EQ(NamesIn(music_.path()), (std::set<std::string>{name, lookAlike}));
  EXPECT_EQ(kova::test::ReadFileBytes(music_.file(lookAlike)), "the DJ's");
}

INSTANTIATE_TEST_SUITE_P(
    Names, LongNamedSongScreen,
    testing::Values(LongNamedSong{"Of233Bytes", kova::test::LongFileName(233, ".mp3"), false},
                    LongNamedSong{"Of255Bytes", kova::test::LongFileName(255, ".mp3"), false},
                    LongNamedSong{"Of240CharactersOnAStick", std::string(236, 'a') + ".mp3", true},
                    LongNamedSong{"Of255BytesOfWideCharactersOnAStick",
                                  kova::test::LongFileName(255, ".mp3"), true}),
    [](const testing::TestParamInfo<LongNamedSong>& info) { return info.param.what; });

}  // namespace
