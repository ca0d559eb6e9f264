// A recording never replaces an earlier one without the DJ's word: the started program (default
// skin, its own seams, the toolkit's real save chooser and question) on the 1440 x 900 test
// display with a real window manager (openbox). The DJ clicks the skin's Rec button, types the
// earlier recording's name without its extension into the chooser and presses Return: the
// program asks first, Return there keeps the file and leaves Rec off, and a click on Yes
// records into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/SaveChooserSteps.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZButton.h"
#include "gui/QZGuiCore.h"
#include "platform/AudioDevicesTest.h"
#include "soundio/QZAudioMultiOutput.h"
#include "soundio/QZRecorder.h"

namespace {

// Bounds a hang, never a measure of speed.
constexpr int kPatienceMs = 60000;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using kova::test::DjAtTheSaveDialogs;
using kova::test::ShownChooser;
using kova::test::ShownQuestion;

class RecordingReplaceScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs> {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    // A library with a song, as a DJ's earlier run left it: this start asks for no songs.
    const std::string song = dir_.file("Earlier song.wav");
    ASSERT_TRUE(kova::test::WriteWav(song, kova::test::MakeSine(440.0, 2.0, 0.3)));
    ASSERT_NE(kova::test::EarlierRunWithATrack(song, "recording", -1), wxDefaultPosition);

    ASSERT_TRUE(StartTheProgram());
    devices_ = kova::platform::SystemTestAudioDevices();
    ASSERT_NE(devices_, nullptr);
    rec_ = dynamic_cast<CQZButton*>(GetActionControl(GetActionIndex("recording"), -1));
    ASSERT_NE(rec_, nullptr);
    ASSERT_TRUE(rec_->IsShownOnScreen());
  }

  // A real click in the middle of the skin's Rec button, with the DJ's hands at the dialogs it
  // brings up; returns once they have begun and every dialog has gone again.
  void ClickRec(const DjAtTheSaveDialogs& dj) {
    const wxSize size = rec_->GetClientSize();
    kova::test::RealClick(rec_, size.x / 2, size.y / 2);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return dj.typing(); }, kPatienceMs))
        << "no chooser came for the name; Rec is " << rec_->GetSwitched() << "; "
        << DjAtTheSaveDialogs::Describe();
    kova::test::PumpUntil([] { return !ShownChooser() && !ShownQuestion(); }, kPatienceMs);
  }

  bool Recording() const {
    return audioOutput && audioOutput->GetRecorder() && audioOutput->GetRecorder()->IsRecording();
  }

  // Runs the audio for `periods` periods and waits until the recorder's writer has taken what
  // they queued.
  void RunAudio(int periods) {
    CQZRecorder* recorder = audioOutput ? audioOutput->GetRecorder() : nullptr;
    ASSERT_NE(recorder, nullptr);
    for (int done = 0; done < periods; done += 20) {
      devices_->Pump(std::min(20, periods - done));
      ASSERT_TRUE(
          kova::test::PumpUntil([&] { return recorder->GetQueuedBytes() == 0; }, kPatienceMs));
    }
  }

  kova::test::TempDir dir_;
  kova::platform::TestAudioDevices* devices_ = nullptr;
  CQZButton* rec_ = nullptr;
};

TEST_F(RecordingReplaceScreen, TypingAnEarlierRecordingsNameAsksFirstAndOnlyYesReplacesIt) {
  // The chooser opens in the home folder, where the earlier recording lies.
  const std::string earlier = env_.home() + "/mymix.aif";
  const std::string earlierBytes = "the earlier recording, thirty seconds of a set";
  std::ofstream(earlier, std::ios::binary) << earlierBytes;

  // Return at the question: its default keeps the file.
  {
    DjAtTheSaveDialogs dj("mymix", DjAtTheSaveDialogs::Answer::kReturn);
    ASSERT_NO_FATAL_FAILURE(ClickRec(dj));
    EXPECT_EQ(dj.nameAtReturn, "mymix");
    ASSERT_TRUE(dj.asked) << "no question came after the chooser; mymix.aif now holds "
                          << FileBytes(earlier).size() << " bytes; " << dj.found();
    EXPECT_NE(dj.question.find("mymix.aif"), std::string::npos) << dj.question;
    EXPECT_EQ(dj.questionTitle, GetTextByName("txt_saverec_title").utf8_string())
        << "the question stands as the recording's own";
    EXPECT_TRUE(dj.noIsTheDefault) << "Return must not replace the file";
    EXPECT_TRUE(dj.done());
  }
  EXPECT_EQ(rec_->GetSwitched(), 0) << "Rec stays off";
  EXPECT_FALSE(Recording());
  devices_->Pump(50);
  EXPECT_EQ(FileBytes(earlier), earlierBytes) << "the earlier recording is kept";

  // A click on Yes: the new recording takes the file's place and grows as the audio runs.
  {
    DjAtTheSaveDialogs dj("mymix", DjAtTheSaveDialogs::Answer::kClickYes);
    ASSERT_NO_FATAL_FAILURE(ClickRec(dj));
    ASSERT_TRUE(dj.asked) << dj.found();
    EXPECT_TRUE(dj.done());
    EXPECT_FALSE(dj.gaveUp());
  }
  ASSERT_TRUE(kova::test::PumpUntil([&] { return Recording(); }, kPatienceMs))
      << "Yes starts the recording";
  EXPECT_EQ(rec_->GetSwitched(), 1) << "Rec is lit";
  RunAudio(100);
  const std::string recorded = FileBytes(earlier);
  EXPECT_NE(recorded.substr(0, earlierBytes.size()), earlierBytes)
      << "the new recording took the earlier one's place";
  RunAudio(100);
  EXPECT_GT(FileBytes(earlier).size(), recorded.size()) << "the recording runs into mymix.aif";

  // A second click stops it: an AIFF file stays.
  const wxSize size = rec_->GetClientSize();
  kova::test::RealClick(rec_, size.x / 2, size.y / 2);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return !Recording(); }, kPatienceMs));
  EXPECT_EQ(FileBytes(earlier).compare(0, 4, "FORM"), 0);
}

}  // namespace
