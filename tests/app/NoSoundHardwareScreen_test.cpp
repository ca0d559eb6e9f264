// A machine without sound hardware: the started program tells the DJ once that there is no
// audio device, and its main window still comes up, playing to the "Null output" stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZLanguages.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/WxToolkit.h"
#include "platform/AudioDevices.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"
#include "soundio/QZAudioMultiOutput.h"

namespace {

using kova::platform::DisplayMode;
using kova::platform::FakeDisplays;

class NoSoundHardwareScreen : public kova::test::StartedProgramFixture {};

TEST_F(NoSoundHardwareScreen, TheNoticeShowsOnceAndTheMainWindowStillComesUp) {
  kova::test::PrepareApplicationStart();
  // The devices the program makes when ALSA lists none, as on a machine without a sound card.
  kova::platform::ReplaceSystemAudioDevices(kova::platform::CreateAudioDevices(nullptr, false));
  ASSERT_TRUE(kova::platform::IsNoSoundHardwareStandIn(kova::platform::SystemAudioDevices()));

  ASSERT_TRUE(RunApplicationStart());
  const std::string notice = GetTextByName("txt_no_audio").utf8_string();
  ASSERT_FALSE(notice.empty());
  std::vector<std::string> messages;
  for (const auto& call : hooks_.MessageBoxCalls()) messages.push_back(call.message.utf8_string());
  EXPECT_EQ(messages, std::vector<std::string>{notice}) << "the notice, once, and nothing else";
  ASSERT_NE(MainFrame, nullptr);
  EXPECT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsShownOnScreen(); }, 60000));
  // Start-up went on as before: the engine plays to the stand-in, the machine's first device.
  ASSERT_NE(audioOutput, nullptr);
  EXPECT_EQ(audioOutput->GetFirstDevice(), 0);
}

}  // namespace
