// The audio period with hosted plug-ins on both decks and on the master allocates and
// frees nothing: the test VST plug-in and an Audio Unit on deck A, a Debian VST plug-in
// on deck B, the mono test plug-in on the master effects. Between periods the main
// thread changes parameters and mixes, the plug-ins report their own changes from
// another thread and the idle pass hands them on. Only the periods themselves are
// counted (the device's I/O procedure runs inside an AudioPeriodScope).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MainFunctions.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZEffectChains.h"
#include "dsp/QZMixer.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/AllocationHook.h"
#include "fixtures/DeckFixture.h"
#include "fixtures/EngineRig.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/PeriodScopedDevices.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"
#include "platform/AudioDevicesTest.h"
#include "platform/AudioUnits.h"
#include "platform/UiHooks.h"
#include "platform/VstAbi.h"
#include "soundio/QZAudioIO.h"
#include "soundio/QZAudioMultiOutput.h"

using kova::platform::AudioBufferList;
using kova::platform::AudioDeviceId;
using kova::platform::AudioIoProc;
using kova::platform::AudioIoTime;
using kova::platform::TestAudioDeviceConfig;
using kova::platform::TestAudioDevices;
using kova::test::AudioPeriodAllocations;
using kova::test::AudioPeriodScope;
using kova::test::GetAudioPeriodAllocations;
using kova::test::ResetAudioPeriodAllocations;
using kova::test::ScopedPluginTable;
using kova::test::TestFxLibrary;
using kova::test::TestFxPath;
namespace au = kova::platform::au;

namespace {

// A unit that halves its input.
class HalfUnit : public au::Unit {
 public:
  // Pulls the upstream audio into the same buffers it then scales, so no scratch memory is needed.
  // A failed pull returns its status at once, leaving the samples unscaled and the render
  // uncounted.
  au::OSStatus Render(uint32_t* flags, const au::TimeStamp& time, uint32_t bus, uint32_t frames,
                      au::BufferList* data) override {
    const au::OSStatus status = PullInput(flags, time, frames, data);
    if (status) return status;
    for (int c = 0; c < 2; ++c) {
      auto* out = static_cast<float*>(data->buffers[c].data);
      for (uint32_t i = 0; i < frames; ++i) out[i] *= 0.5f;
    }
    ++renders;
    return au::kNoErr;
  }
  // Shared by all instances, because the units are built by the registered factory and the test
  // holds no pointer to them.
  static inline std::atomic<int> renders{0};
};

}  // namespace

TEST(HostedEffectsInTheAudioPeriod, APluginOnEachDeckAllocatesAndFreesNothing) {
  const char* kEq = "/usr/lib/vst/3BandEQ-vst.so";
  struct stat st;
  // Checked before the system devices are replaced, so a missing plug-in ends the test with no
  // global state to restore.
  ASSERT_EQ(stat(kEq, &st), 0) << "scripts/install-deps.sh installs dpf-plugins-vst";

  auto fresh = std::make_unique<kova::test::PeriodScopedDevices>();
  // The raw pointer is taken before ownership moves away. It is used only until the devices are
  // replaced again at the end.
  kova::test::PeriodScopedDevices* devices = fresh.get();
  kova::platform::ReplaceSystemAudioDevices(std::move(fresh));
  freeScanAudioDevices();
  kova::test::TempDir tmp;
  kova::test::ScriptedUiHooks hooks;
  kova::test::EngineRig rig;
  rig.BuildSources(tmp);
  ASSERT_NO_FATAL_FAILURE(rig.BuildMixer());
  ASSERT_NO_FATAL_FAILURE(rig.AttachMicAndMasterFx());
  rig.mixer->SetFadersTotalPositions(128);
  rig.mixer->SetCrossfaderTotalPositions(128);
  for (int c : {0, 1}) rig.mixer->SetFaderPosition(c, 110);

  // ---- Plug-ins ----
  TestFxLibrary gain("TestFx.vst/Contents/x86_64-linux/TestFx");
  TestFxLibrary mono("in1_out2");
  ScopedPluginTable table;
  const int unitRef = au::RegisterUnit([] { return std::make_unique<HalfUnit>(); });
  // The order of these calls matters: the second argument of AddExternalEffect below picks the
  // entry within its type. For VST, 0 is Gain, 1 is 3 Band EQ and 2 is Mono; the Audio Unit has
  // its own 0.
  table.AddVst(TestFxPath("TestFx.vst"), "Gain");
  table.AddVst(kEq, "3 Band EQ");
  table.AddVst(mono.path(), "Mono");
  table.AddAu(unitRef, "Half");
  CEffect* gainFx = nullptr;
  CEffect* unitFx = nullptr;
  CEffect* eqFx = nullptr;
  CEffect* monoFx = nullptr;
  CQZMixerChannel& channelA = *rig.channels[0];
  CQZMixerChannel& channelB = *rig.channels[1];
  ASSERT_EQ(channelA.AddExternalEffect(kEffectTypeVST, 0, "", "", -1, 1, 1.0f, 0, 0, 0, &gainFx), 1);
  ASSERT_EQ(channelA.AddExternalEffect(kEffectTypeAU, 0, "", "", -1, 1, 0.6f, 0, 0, 0, &unitFx), 1);
  ASSERT_EQ(channelB.AddExternalEffect(kEffectTypeVST, 1, "", "", -1, 1, 1.0f, 0, 0, 0, &eqFx), 1);
  ASSERT_EQ(rig.masterFx->AddExternalEffect(kEffectTypeVST, 2, "", "", -1, 1, 0.5f, 0, 0, 0, &monoFx), 1);
  ASSERT_TRUE(dynamic_cast<CVSTEffect*>(eqFx)->IsLoaded());
  // Static storage lets the lambda reach the counter without a capture.
  static std::atomic<int> automated{0};
  gainFx->automateCallback = [](CEffect*, int, int) { ++automated; };

  // ---- Two playing decks ----
  for (int d = 0; d < 2; ++d) {
    const std::string path = tmp.file("tone" + std::to_string(d) + ".wav");
    ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(d ? 550.0 : 330.0, 10.0, 0.5)));
    CSoundSource& deck = *rig.decks[d];
    ASSERT_EQ(deck.OpenFileName(kova::test::W(path), 0, nullptr, 1), 1);
    // The step limit makes a load that never finishes fail at the IsLoaded check instead of
    // hanging the test.
    for (int step = 0; step < 50 && deck.GetLoadingProgressPercent() < 100; ++step) {
      kova::test::RunDiskStep(deck);
    }
    kova::test::RunDiskStep(deck);
    deck.TakeEventWord();
    ASSERT_EQ(deck.IsLoaded(), 1);
    deck.PlayPause(1);
  }

  TestAudioDeviceConfig config;
  config.bufferFrames = 256;
  const AudioDeviceId device = devices->AddDevice(config);
  scanAudioDevices();
  rig.router->updateAudioDevices(0, -1, 256, nullptr, 0);
  ASSERT_TRUE(devices->IsRunning(device));
  for (int d = 0; d < 4; ++d) rig.router->updateRoutingForOutputDeck(d, 1);

  // ---- Periods, with the main thread at work in between ----
  const int gainCallsBefore = gain.ProcessCalls(true);
  const int rendersBefore = HalfUnit::renders.load();
  ResetAudioPeriodAllocations();
  const long periodsBefore = devices->scopedPeriods;
  for (int b = 0; b < 40; ++b) {
    // Halfway through, the period grows from 256 to 4096 frames, so the count also covers the
    // plug-ins after a change of block size.
    if (b == 20) devices->InjectPeriodChange(device, 4096);
    ASSERT_EQ(devices->Pump(b < 20 ? 5 : 1), b < 20 ? 5 : 1);
    // The value differs on each pass from the one before: it climbs from 300 to 490 over twenty
    // passes, then starts again at 300.
    gainFx->setparam(0, 300 + 10 * (b % 20));
    unitFx->setdrywetmix(b % 2 ? 0.6f : 0.9f);
    eqFx->setparam(3, b % 3 ? 250 : 500);
    monoFx->setdrywetmix(b % 4 ? 0.5f : 0.0f);
    // The thread reports parameter 1, while the main thread sets parameter 0. Joining it before
    // the idle call means the report is already made when that pass runs, and keeps the captured b
    // unchanged while the thread reads it.
    std::thread plugin([&] {
      gain.CallHost(kova::platform::vst::audioMasterAutomate, 1, 0, nullptr, 0.01f * b);
    });
    plugin.join();
    MixerEffectsGuiIdleCall();
  }

  const AudioPeriodAllocations counts = GetAudioPeriodAllocations();
  // Guards against an empty result: zero allocations mean something only if all 120 pumped periods
  // ran inside the scope.
  EXPECT_EQ(devices->scopedPeriods - periodsBefore, 20 * 5 + 20);
  EXPECT_EQ(counts.allocations, 0) << counts.bytes << " bytes; first sizes " << counts.firstSizes[0]
                                   << ", " << counts.firstSizes[1];
  EXPECT_EQ(counts.frees, 0);

  // ---- And the plug-ins did their work ----
  EXPECT_GE(gain.ProcessCalls(true) - gainCallsBefore, 120);
  EXPECT_GE(HalfUnit::renders.load() - rendersBefore, 120);
  // The bound leaves room for the effect to be skipped at mix 0. That mix is set after the pump
  // when b is a multiple of 4, so it applies to the next pump: five passes of 5 periods and five
  // of 1 make 30, and 120 - 30 = 90.
  EXPECT_GE(mono.ProcessCalls(true), 90);
  // Exactly one callback per pass: no report is lost or doubled, and the main thread's own
  // setparam calls add none.
  EXPECT_EQ(automated.load(), 40);
  const std::vector<float> out = devices->CapturedOutput(device);
  double sum = 0;
  for (float v : out) sum += double(v) * v;
  // An RMS level above 0.01 shows that sound reached the device, so the counts were not taken on
  // silence.
  EXPECT_GT(std::sqrt(sum / out.size()), 0.01);

  // The mixer is released explicitly because rig is declared before the plug-in libraries and the
  // table, and so would be destroyed after them. The unit is unregistered only once the mixer is
  // gone, and the device replacement is undone last.
  rig.ReleaseMixer();
  rig.ReleaseSources();
  au::UnregisterUnit(unitRef);
  freeScanAudioDevices();
  kova::platform::ReplaceSystemAudioDevices(nullptr);
}
