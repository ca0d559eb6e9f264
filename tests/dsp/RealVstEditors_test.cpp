// The editors of VST 2 plug-ins that Debian ships for Linux (package lsp-plugins-vst,
// installed by scripts/install-deps.sh), under the virtual display. These plug-ins draw
// their editor from a thread of their own, started when the editor opens: closing an
// effect whose editor is open or hidden must leave that thread nothing to draw into.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <memory>
#include <string>
#include <vector>

#include "dsp/CEffectEditorDialog.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/MixerSources.h"
#include "fixtures/WxToolkit.h"

using kova::test::ScopedPluginTable;
using kova::test::ToneSource;

namespace {

const char kCompressor[] = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";
const char kEqualiser[] = "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so";

bool Installed(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// The toolkit's turn between user actions, long enough for a plug-in's own thread to draw.
// No editor idle call is made: until the host makes one, these plug-ins draw from their
// thread.
void ToolkitTurn() {
  for (int i = 0; i < 10; ++i) {
    wxTheApp->Yield(true);
    wxMilliSleep(5);
  }
}

enum class Removal { kEditorOpen, kEditorHidden, kOneOfEachHidden };

const char* Name(Removal removal) {
  switch (removal) {
    case Removal::kEditorOpen:
      return "editor open";
    case Removal::kEditorHidden:
      return "editor hidden";
    case Removal::kOneOfEachHidden:
      return "two plug-ins, one editor hidden";
  }
  return "";
}

}  // namespace

// The effects are made as the plug-in menu makes them (editor visible), used, and removed
// from their channel; a fault in the teardown ends this process, so each round that
// passes is a teardown the plug-ins' drawing threads survived. Run it repeated
// (--gtest_repeat) to see a teardown that fails only now and then.
TEST(RealVstEditors, EffectsWithOpenOrHiddenEditorsAreRemovedSafelyTimeAfterTime) {
  KOVA_REQUIRE_DISPLAY();
  ASSERT_TRUE(Installed(kCompressor)) << "scripts/install-deps.sh installs lsp-plugins-vst";
  ASSERT_TRUE(Installed(kEqualiser));
  for (Removal removal : {Removal::kEditorOpen, Removal::kEditorHidden, Removal::kOneOfEachHidden}) {
    SCOPED_TRACE(Name(removal));
    for (int round = 0; round < 2; ++round) {
      ScopedPluginTable table;
      table.AddVst(kCompressor, "Compressor");
      table.AddVst(kEqualiser, "Equaliser");
      ToneSource tone(1000.0, 0.5f);
      CQZMixerChannel channel(&tone, nullptr, 0);
      CEffect* first = nullptr;
      CEffect* second = nullptr;
      ASSERT_EQ(channel.AddExternalEffect(kEffectTypeVST, -1, "Compressor", kCompressor, -1, 1,
                                          1.0f, 1, 0, 0, &first),
                1);
      if (removal == Removal::kOneOfEachHidden) {
        ASSERT_EQ(channel.AddExternalEffect(kEffectTypeVST, -1, "Equaliser", kEqualiser, -1, 1,
                                            1.0f, 1, 0, 0, &second),
                  1);
      }
      std::vector<CEffect*> effects{first};
      if (second) effects.push_back(second);
      for (CEffect* effect : effects) {
        auto* vst = dynamic_cast<CVSTEffect*>(effect);
        ASSERT_NE(vst, nullptr);
        ASSERT_TRUE(vst->IsLoaded());
        ASSERT_EQ(vst->haseditor(), 1);
        ASSERT_EQ(vst->geteditorvisible(), 1);
      }
      ToolkitTurn();
      std::vector<float> out(2 * 512);
      channel.GetSamples(out.data(), 512);
      if (removal != Removal::kEditorOpen) {
        first->edit();  // hides the editor
        ASSERT_EQ(first->geteditorvisible(), 0);
      }
      ToolkitTurn();
      for (CEffect* effect : effects) ASSERT_EQ(channel.RemoveExternalEffect(effect, -1), 1);
      ToolkitTurn();
    }
  }
}
