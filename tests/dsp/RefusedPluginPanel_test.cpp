// A plug-in the host refuses for its channel counts has nothing a panel could set: the mixer
// channel keeps it in its chain (dry) for this run but asks the panel hooks for no panel.
#include <gtest/gtest.h>

#include "common/QZPointerList.h"
#include "dsp/CEffect.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/RecordingEffectPanels.h"
#include "fixtures/ScriptedUiHooks.h"
#include "platform/UiHooks.h"

namespace {

TEST(RefusedPluginPanel, OnlyThePluginsTheHostTakesGetAPanel) {
  const int savedCount = ExternalEffects;
  ExternalEffects = 0;
  const std::string refused = kova::test::TestFxPath("in2_out1");
  const std::string taken = kova::test::TestFxPath("gain");
  ASSERT_EQ(AddPlugin(kEffectTypeVST, 0, -1, refused, "Half Out"), 1);
  ASSERT_EQ(AddPlugin(kEffectTypeVST, 0, -1, taken, "Gain"), 1);
  kova::test::ScriptedUiHooks hooks;
  kova::test::RecordingEffectPanels& panels = kova::test::InstallPanellessEffectHooks();
  {
    CQZMixerChannel channel(nullptr, nullptr, 0);
    CEffect* half = nullptr;
    CEffect* gain = nullptr;
    ASSERT_EQ(channel.AddExternalEffect(kEffectTypeVST, 0, "", "", -1, 1, 1.0f, 1, 0, 0, &half), 1);
    EXPECT_EQ(panels.creates, 0) << "the refused plug-in asked for a panel";
    ASSERT_EQ(channel.AddExternalEffect(kEffectTypeVST, 1, "", "", -1, 1, 1.0f, 1, 0, 0, &gain), 1);
    EXPECT_EQ(panels.creates, 1);
    EXPECT_EQ(channel.GetExternalEffects()->GetCount(), 2) << "the refused one stays this run";
    ASSERT_NE(dynamic_cast<CVSTEffect*>(half), nullptr);
    EXPECT_TRUE(dynamic_cast<CVSTEffect*>(half)->WasRefused());
    EXPECT_EQ(hooks.MessageBoxCalls().size(), 1u);
  }
  ExternalEffects = savedCount;
}

}  // namespace
