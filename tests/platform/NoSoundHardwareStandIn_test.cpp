// Which "Null output" stands in for missing sound hardware (the one the user is told about)
// and which was chosen on purpose.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/AudioDevices.h"
#include "platform/AudioDevicesTest.h"

namespace {

using namespace kova::platform;

TEST(NoSoundHardwareStandIn, OnlyTheFallBackForAnEmptyAlsaListCounts) {
  const std::unique_ptr<AudioDevices> fallBack = CreateAudioDevices(nullptr, false);
  EXPECT_TRUE(IsNoSoundHardwareStandIn(*fallBack));

  // Chosen through the environment: the same device, on any machine, and nothing to tell.
  for (bool scanAlsa : {false, true}) {
    const std::unique_ptr<AudioDevices> chosen = CreateAudioDevices("null", scanAlsa);
    EXPECT_STREQ(chosen->BackendName(), "null");
    ASSERT_EQ(chosen->DeviceIds().size(), 1u);
    std::string name;
    ASSERT_TRUE(chosen->GetName(chosen->DeviceIds()[0], name));
    EXPECT_EQ(name, kNullOutputDeviceName);
    EXPECT_FALSE(IsNoSoundHardwareStandIn(*chosen)) << scanAlsa;
  }

  TestAudioDevices none;
  EXPECT_FALSE(IsNoSoundHardwareStandIn(none));
  TestAudioDevices one;
  one.AddDevice(TestAudioDeviceConfig{});
  EXPECT_FALSE(IsNoSoundHardwareStandIn(one));
}

}  // namespace
