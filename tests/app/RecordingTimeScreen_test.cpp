// The recording's running time beside the skin's Rec button in the started program: blank
// until the DJ presses Rec, then the length recorded so far in the decks' time format as
// the audio runs, and blank again once the recording is stopped. The file's header keeps up
// with the recording as it grows (a second behind at most, never ahead) and states its whole
// length once it is stopped. An MP3 recording is on the disk second by second, as a kill
// would leave it. A set longer than one file holds (its header's sizes, or the folder's limit
// of a file) goes on in the next files, which the stop names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/MainFunctions.h"
#include "app/QZSkins.h"
#include "codecs/QZPcmFileCodec.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "fixtures/RecordedAiff.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZButton.h"
#include "gui/QZGuiCore.h"
#include "gui/QZStaticText.h"
#include "platform/AudioDevicesTest.h"
#include "platform/UiHooks.h"
#include "soundio/QZAudioMultiOutput.h"
#include "soundio/QZRecorder.h"

namespace {


// Ten milliseconds a period, so that the time shown is a whole count of periods.
constexpr int kPeriodFrames = 441;

using kova::test::Control;

std::string Caption(const char* action) {
  auto* text = Control<CQZStaticText>(action);
  return text ? text->GetCaption().utf8_string() : std::string("<no such control>");
}

using kova::test::WaitForDisplayPasses;

class RecordingTimeScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    ASSERT_TRUE(StartTheProgram());
    kova::test::WaitUntilTheMainWindowStaysPut();
    devices_ = kova::platform::SystemTestAudioDevices();
    ASSERT_NE(devices_, nullptr);
    for (kova::platform::AudioDeviceId id : devices_->DeviceIds()) {
      devices_->InjectPeriodChange(id, kPeriodFrames);
    }
  }
  // Rec pressed through the display server and the file it asks for answered with path: the
  // Rec button once the time shows that the recording started, else null.
  CQZButton* RecordInto(const std::string& path) {
    auto* rec = Control<CQZButton>("recording");
    if (rec == nullptr) {
      ADD_FAILURE() << "no Rec button";
      return nullptr;
    }
    hooks_.QueueFileChoice(true, {wxString::FromUTF8(path.c_str())});
    PressRec(rec);
    if (!kova::test::PumpUntil([] { return Caption("record_time") != ""; }, 30000)) {
      ADD_FAILURE() << "the recording did not start";
      return nullptr;
    }
    return rec;
  }
  static void PressRec(CQZButton* rec) {
    const wxSize size = rec->GetSize();
    kova::test::RealClick(rec, size.x / 2, size.y / 2);
  }
  // Runs the audio for `periods` periods, a fifth of a second at a time: the recorder's
  // queue holds one second, so each slice waits until its writer has taken what is queued.
  void RunAudio(int periods) {
    CQZRecorder* recorder = audioOutput ? audioOutput->GetRecorder() : nullptr;
    ASSERT_NE(recorder, nullptr);
    for (int done = 0; done < periods; done += 20) {
      devices_->Pump(std::min(20, periods - done));
      ASSERT_TRUE(kova::test::PumpUntil([&] { return recorder->GetQueuedBytes() == 0; }, 30000));
    }
  }
  // The time the display tick shows once it has caught up with `expected`.
  std::string WaitForTime(const std::string& expected) {
    kova::test::PumpUntil([&] { return Caption("record_time") == expected; }, 30000);
    return Caption("record_time");
  }
  // The decks' format for a whole number of hundredths of a second.
  static std::string DeckFormat(int minutes, int seconds, int hundredths) {
    char text[32];
    if (dontUseLabelsOnTimePitch) {
      std::snprintf(text, sizeof(text), "%02d:%02d.%d", minutes, seconds, hundredths / 10);
    } else {
      std::snprintf(text, sizeof(text), "%02d:%02d.%02d", minutes, seconds, hundredths);
    }
    return text;
  }

  // While `recorded` frames are in the recording, its file as a kill would leave it: the
  // header states all of them but the last second at most, and never more than the file holds.
  static void ExpectHeaderKeepsUp(const std::string& file, int64_t recorded) {
    kova::test::RecordedAiff grown;
    const bool caughtUp = kova::test::PumpUntil(
        [&] {
          grown = kova::test::ReadRecordedAiff(file);
          return grown.presentFrames >= recorded - 2048 && grown.statedFrames > recorded - 44100;
        },
        30000);
    EXPECT_TRUE(caughtUp) << recorded << " frames recorded: the file holds " << grown.presentFrames
                          << ", its header states " << grown.statedFrames;
    EXPECT_TRUE(grown.Consistent());
    EXPECT_LE(grown.statedFrames, grown.presentFrames);
  }

  kova::test::TempDir dir_;
  kova::platform::TestAudioDevices* devices_ = nullptr;
};


TEST_F(RecordingTimeScreen, TheTimeRunsWhileRecordingAndIsBlankOtherwise) {
  auto* rec = Control<CQZButton>("recording");
  ASSERT_NE(rec, nullptr);
  ASSERT_TRUE(rec->IsShownOnScreen());
  ASSERT_NE(Control<CQZStaticText>("record_time"), nullptr);
  WaitForDisplayPasses(2);
  EXPECT_EQ(Caption("record_time"), "") << "nothing records yet";

  // Rec asks where to record: a file in the test's own folder.
  const std::string take = dir_.file("take.aif");
  hooks_.QueueFileChoice(true, {wxString::FromUTF8(take.c_str())});
  const wxSize size = rec->GetSize();
  kova::test::RealClick(rec, size.x / 2, size.y / 2);
  ASSERT_TRUE(kova::test::PumpUntil([] { return Caption("record_time") != ""; }, 30000))
      << "the recording did not start";
  EXPECT_EQ(Caption("record_time"), DeckFormat(0, 0, 0));
  EXPECT_TRUE(std::filesystem::exists(take));

  RunAudio(100);
  EXPECT_EQ(WaitForTime(DeckFormat(0, 1, 0)), DeckFormat(0, 1, 0));
  ExpectHeaderKeepsUp(take, 100 * kPeriodFrames);
  RunAudio(150);
  EXPECT_EQ(WaitForTime(DeckFormat(0, 2, 50)), DeckFormat(0, 2, 50));
  ExpectHeaderKeepsUp(take, 250 * kPeriodFrames);

  // A second click stops the recording: the time goes.
  kova::test::RealClick(rec, size.x / 2, size.y / 2);
  EXPECT_EQ(WaitForTime(""), "");
  WaitForDisplayPasses(2);
  EXPECT_EQ(Caption("record_time"), "") << "a stopped recording shows no time";
  EXPECT_GE(std::filesystem::file_size(take), 250u * kPeriodFrames * 4)
      << "two and a half seconds of 16-bit stereo";
  // The stop states every frame, and the file holds nothing more.
  const kova::test::RecordedAiff stopped = kova::test::ReadRecordedAiff(take);
  EXPECT_TRUE(stopped.Consistent());
  EXPECT_EQ(stopped.statedFrames, 250 * kPeriodFrames);
  EXPECT_EQ(stopped.presentFrames, 250 * kPeriodFrames);
  EXPECT_EQ(stopped.fileBytes, stopped.formSize + 8);
}

// The file at path as the system holds it now (what a kill leaves: nothing of the program's
// own buffers), taken aside and decoded by ffmpeg: the seconds it plays.
double SecondsAKillWouldLeave(const kova::test::TempDir& dir, const std::string& path) {
  const std::string aside = dir.file("as-killed.mp3");
  kova::test::WriteFileBytes(aside, kova::test::ReadFileBytes(path));
  const std::string pcm = kova::test::ToolOutput("ffmpeg -v quiet -nostdin -i '" + aside +
                                                 "' -f s16le -ac 1 -ar 44100 - 2>/dev/null");
  return static_cast<double>(pcm.size()) / 2 / 44100;
}

// The decks are silent: a quiet set, whose first seconds encode to less than a file buffer.
TEST_F(RecordingTimeScreen, AnMp3RecordingIsOnTheDiskSecondBySecond) {
  const std::string take = dir_.file("take.mp3");
  CQZButton* rec = RecordInto(take);
  ASSERT_NE(rec, nullptr);
  CQZRecorder* recorder = audioOutput->GetRecorder();
  ASSERT_EQ(recorder->GetKind(), CQZRecorder::kKindMp3) << "no MP3 encoder library";

  // Each whole second reaches the disk once encoded; the encoder keeps back a few frames.
  RunAudio(150);
  EXPECT_GT(SecondsAKillWouldLeave(dir_, take), 0.9) << "after 1.5 s";
  RunAudio(100);
  EXPECT_GT(SecondsAKillWouldLeave(dir_, take), 1.9) << "after 2.5 s";
  RunAudio(100);
  EXPECT_GT(SecondsAKillWouldLeave(dir_, take), 2.9) << "after 3.5 s";

  PressRec(rec);
  EXPECT_EQ(WaitForTime(""), "");
  const double stopped = SecondsAKillWouldLeave(dir_, take);
  EXPECT_GT(stopped, 3.45) << "the stop encodes the rest";
  EXPECT_LT(stopped, 3.6);
}

// Recording files count at most a second of sound while alive: a set crosses a file's end in
// seconds, through the program's own Rec, writer thread and stop.
struct OneSecondFiles {
  OneSecondFiles() { CPcmFileCodec::SetSizeLimitForTesting(44100 * 4); }
  ~OneSecondFiles() { CPcmFileCodec::SetSizeLimitForTesting(0); }
};

bool Told(const kova::test::ScriptedUiHooks& hooks, const char* text) {
  for (const auto& call : hooks.MessageBoxCalls()) {
    if (call.message.Find(GetTextByName(text).BeforeFirst('%')) != wxNOT_FOUND) return true;
  }
  return false;
}

std::string AllTold(const kova::test::ScriptedUiHooks& hooks) {
  std::string text;
  for (const auto& call : hooks.MessageBoxCalls()) text += "\n  " + call.message.utf8_string();
  return text;
}

// A set longer than a file holds goes on in the next files beside the first, which the DJ is
// told of at the stop; the files hold the set between them.
TEST_F(RecordingTimeScreen, ASetLongerThanAFileHoldsGoesOnInTheNextFilesNamedAtTheStop) {
  OneSecondFiles limit;
  const std::string take = dir_.file("take.aif");
  CQZButton* rec = RecordInto(take);
  ASSERT_NE(rec, nullptr);

  RunAudio(250);
  EXPECT_EQ(WaitForTime(DeckFormat(0, 2, 50)), DeckFormat(0, 2, 50)) << "it records on";
  EXPECT_TRUE(rec->GetSwitched()) << "the recording goes on";
  EXPECT_FALSE(Told(hooks_, "txt_not_enough_disk_space_rec")) << AllTold(hooks_);

  PressRec(rec);
  EXPECT_EQ(WaitForTime(""), "");
  ASSERT_TRUE(kova::test::PumpUntil([&] { return Told(hooks_, "txt_recording_went_on"); }, 30000))
      << "the stop names the next files:" << AllTold(hooks_);
  for (const auto& call : hooks_.MessageBoxCalls()) {
    if (call.message.Find("take (2).aif") == wxNOT_FOUND) continue;
    EXPECT_NE(call.message.Find("take (3).aif"), wxNOT_FOUND) << call.message;
  }
  const int64_t frames[] = {44100, 44100, 250 * kPeriodFrames - 2 * 44100};
  const std::string files[] = {take, dir_.file("take (2).aif"), dir_.file("take (3).aif")};
  for (int i = 0; i < 3; ++i) {
    const kova::test::RecordedAiff part = kova::test::ReadRecordedAiff(files[i]);
    EXPECT_TRUE(part.Consistent()) << files[i];
    EXPECT_EQ(part.statedFrames, frames[i]) << files[i];
    EXPECT_EQ(part.presentFrames, frames[i]) << files[i];
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.file("take (4).aif")));
  EXPECT_FALSE(Told(hooks_, "txt_not_enough_disk_space_rec")) << AllTold(hooks_);
}

// A folder that keeps smaller files than the recording's header counts (here the program's own
// file-size limit, which the system holds to as a FAT stick holds to its 4 GiB - 1 bytes): the
// recording ends its file where the folder still keeps it whole and goes on in the one next
// file, which the stop names; the two hold the set between them, each header whole.
TEST_F(RecordingTimeScreen, ASetLongerThanItsFolderKeepsInAFileGoesOnInTheOneNextFileNamedAtTheStop) {
  constexpr int64_t kFileFrames = 44100 + 22050;
  const unsigned long largestFile = 54 + kFileFrames * 4 + 2;
  kova::test::ScopedFileSizeLimit limit(largestFile);
  ASSERT_TRUE(limit.active());
  const std::string take = dir_.file("take.aif");
  CQZButton* rec = RecordInto(take);
  ASSERT_NE(rec, nullptr);

  RunAudio(250);
  EXPECT_EQ(WaitForTime(DeckFormat(0, 2, 50)), DeckFormat(0, 2, 50)) << "it records on";
  EXPECT_TRUE(rec->GetSwitched()) << "the recording goes on";
  PressRec(rec);
  EXPECT_EQ(WaitForTime(""), "");
  ASSERT_TRUE(kova::test::PumpUntil([&] { return Told(hooks_, "txt_recording_went_on"); }, 30000))
      << "the stop names the next file:" << AllTold(hooks_);
  const wxString wentOn = GetTextByName("txt_recording_went_on").BeforeFirst('%');
  for (const auto& call : hooks_.MessageBoxCalls()) {
    if (call.message.Find(wentOn) == wxNOT_FOUND) continue;
    EXPECT_NE(call.message.Find("take (2).aif"), wxNOT_FOUND) << call.message;
    EXPECT_EQ(call.message.Find("take.aif"), wxNOT_FOUND) << "not the first file: " << call.message;
    EXPECT_EQ(call.message.Find("take (3).aif"), wxNOT_FOUND) << call.message;
  }
  EXPECT_FALSE(Told(hooks_, "txt_not_enough_disk_space_rec")) << AllTold(hooks_);
  EXPECT_FALSE(Told(hooks_, "txt_recording_file_full")) << AllTold(hooks_);

  const int64_t frames[] = {kFileFrames, 250 * kPeriodFrames - kFileFrames};
  const std::string files[] = {take, dir_.file("take (2).aif")};
  for (int i = 0; i < 2; ++i) {
    const kova::test::RecordedAiff part = kova::test::ReadRecordedAiff(files[i]);
    EXPECT_TRUE(part.Consistent()) << files[i];
    EXPECT_EQ(part.statedFrames, frames[i]) << files[i];
    EXPECT_EQ(part.presentFrames, frames[i]) << files[i];
    EXPECT_EQ(part.fileBytes, part.formSize + 8) << files[i];
    EXPECT_LE(static_cast<uint64_t>(part.fileBytes), largestFile) << files[i];
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.file("take (3).aif")));
}

// Where no next file can be made (its folder went away), the recording stops and the DJ is
// told the file is full, not the disk.
TEST_F(RecordingTimeScreen, AFullFileWithoutANextOneStopsTheRecordingAndSaysWhy) {
  OneSecondFiles limit;
  const std::string folder = dir_.file("gone");
  std::filesystem::create_directory(folder);
  const std::string take = folder + "/take.aif";
  CQZButton* rec = RecordInto(take);
  ASSERT_NE(rec, nullptr);
  std::filesystem::remove_all(folder);

  CQZRecorder* recorder = audioOutput->GetRecorder();
  ASSERT_TRUE(kova::test::PumpUntil(
      [&] {
        if (recorder->GetWriteFailed() == 0 && recorder->IsRecording()) devices_->Pump(10);
        return Told(hooks_, "txt_recording_file_full") ||
               Told(hooks_, "txt_not_enough_disk_space_rec");
      },
      30000))
      << "nothing told" << AllTold(hooks_);
  EXPECT_TRUE(Told(hooks_, "txt_recording_file_full")) << AllTold(hooks_);
  EXPECT_FALSE(Told(hooks_, "txt_not_enough_disk_space_rec")) << AllTold(hooks_);
  EXPECT_TRUE(kova::test::PumpUntil([&] { return !rec->GetSwitched(); }, 30000))
      << "Rec shows the recording stopped";
  EXPECT_FALSE(recorder->IsRecording());
}

}  // namespace
