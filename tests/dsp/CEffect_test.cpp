#include "dsp/CEffect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/QZStore.h"
#include "fixtures/TempDir.h"
#include "platform/RealtimeCheck.h"

namespace {

using kova::test::ReadFileBytes;
using kova::test::TempDir;

// An effect whose wet signal is 2x + 0.5, and which logs the calls the dry/wet
// mixing makes.
class RecordingEffect : public CEffect {
 public:
  RecordingEffect() : CEffect(nullptr, nullptr) {}
  void start() override {
    log += "start;";
    CEffect::start();
  }
  void stop() override {
    log += "stop;";
    CEffect::stop();
  }
  void clear() override {
    KOVA_TEST_DOUBLE_CODE();
    log += "clear;";
  }
  void process(float block[][2], int frames, float bpm) override {
    KOVA_TEST_DOUBLE_CODE();
    log += "process;";
    lastBlock = &block[0][0];
    lastFrames = frames;
    lastBpm = bpm;
    for (int i = 0; i < frames; ++i) {
      block[i][0] = 2.0f * block[i][0] + 0.5f;
      block[i][1] = 2.0f * block[i][1] + 0.5f;
    }
  }
  std::string log;
  float* lastBlock = nullptr;
  int lastFrames = 0;
  float lastBpm = 0.0f;
};

std::vector<float> Ramp(int frames) {
  std::vector<float> v(2 * frames);
  for (int i = 0; i < 2 * frames; ++i) v[i] = 0.001f * i - 0.3f;
  return v;
}

float (*AsFrames(std::vector<float>& v))[2] {
  return reinterpret_cast<float(*)[2]>(v.data());
}

TEST(CEffectTest, ConstructedStoppedWithFullMixAndEmptyHostFields) {
  RecordingEffect e;
  EXPECT_EQ(e.running.load(), 0);
  EXPECT_FLOAT_EQ(e.getdrywetmix(), 1.0f);
  EXPECT_EQ(e.automateCallback, nullptr);
  EXPECT_EQ(e.ownerChannel, nullptr);
  EXPECT_EQ(e.paramsGui, nullptr);
  EXPECT_EQ(e.needIdle.load(), 0);
  EXPECT_EQ(e.editorButton, 0);
  EXPECT_EQ(e.type, 0);
  EXPECT_EQ(e.allowdrywetmix(), 1);
  EXPECT_EQ(e.getparams(), 0);
  EXPECT_EQ(e.getparam(3), 0);
  int x = 7, y = 9;
  e.geteditorposition(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  char name[8] = "keep";
  e.geteffectname(name);
  EXPECT_STREQ(name, "keep");
  EXPECT_EQ(e.getparamdetails(0, name, name, name), 0);
}

struct DryWetCase {
  float mix;
  int runningBefore;
  const char* expectedLog;
  int runningAfter;
  // -1: block left dry; 1: processed in place; 0: blended.
  int outcome;
};

TEST(CEffectTest, DryWetMixStopsProcessesInPlaceOrBlends) {
  const DryWetCase cases[] = {
      {0.0f, 1, "stop;clear;", 0, -1},
      {0.025f, 1, "stop;clear;", 0, -1},
      {0.025f, 0, "", 0, -1},
      {-0.5f, 0, "", 0, -1},
      {0.026f, 0, "start;process;", 1, 0},
      {0.5f, 1, "process;", 1, 0},
      {0.975f, 1, "process;", 1, 0},
      {0.976f, 0, "start;process;", 1, 1},
      {1.0f, 1, "process;", 1, 1},
  };
  const int frames = 300;
  for (const DryWetCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mix " << c.mix << " running " << c.runningBefore);
    RecordingEffect e;
    e.running = c.runningBefore;
    e.setdrywetmix(c.mix);
    std::vector<float> input = Ramp(frames);
    std::vector<float> block = input;
    e.processDryWet(AsFrames(block), frames, 123.5f);
    EXPECT_EQ(e.log, c.expectedLog);
    EXPECT_EQ(e.running.load(), c.runningAfter);
    for (int i = 0; i < 2 * frames; ++i) {
      const float wet = 2.0f * input[i] + 0.5f;
      float expected = input[i];
      if (c.outcome == 1) expected = wet;
      if (c.outcome == 0) expected = input[i] * (1.0f - c.mix) + wet * c.mix;
      ASSERT_NEAR(block[i], expected, 1e-6f) << "float " << i;
    }
    if (c.outcome == 1) {
      EXPECT_EQ(e.lastBlock, block.data());
    }
    if (c.outcome == 0) {
      // The wet half is made in the effect's own buffer, not in the caller's.
      EXPECT_EQ(e.lastBlock, e.wetBuffer);
    }
    if (c.outcome >= 0) {
      EXPECT_EQ(e.lastFrames, frames);
      EXPECT_FLOAT_EQ(e.lastBpm, 123.5f);
    }
  }
}

TEST(CEffectTest, BlendWeightsAtTheTopOfTheBlendRange) {
  // 0.975 blends 0.025 dry with 0.975 wet: a dry 1.0 with wet 2.5 gives 2.4625.
  RecordingEffect e;
  e.setdrywetmix(0.975f);
  float block[1][2] = {{1.0f, -1.0f}};
  e.processDryWet(block, 1, 120.0f);
  EXPECT_NEAR(block[0][0], 0.025f * 1.0f + 0.975f * 2.5f, 1e-5f);
  EXPECT_NEAR(block[0][1], 0.025f * -1.0f + 0.975f * -1.5f, 1e-5f);
}

TEST(CEffectTest, BlocksOutsideTheWetBufferPassDry) {
  for (float mix : {0.5f, 1.0f}) {
    SCOPED_TRACE(mix);
    RecordingEffect e;
    e.setdrywetmix(mix);
    std::vector<float> input = Ramp(kEffectMaxFrames + 1);
    std::vector<float> block = input;
    e.processDryWet(AsFrames(block), kEffectMaxFrames + 1, 120.0f);
    EXPECT_EQ(block, input);
    EXPECT_EQ(e.log, "");
    e.processDryWet(AsFrames(block), 0, 120.0f);
    e.processDryWet(AsFrames(block), -4, 120.0f);
    EXPECT_EQ(block, input);
    EXPECT_EQ(e.log, "");
  }
}

TEST(CEffectTest, LargestBlockIsBlendedWhole) {
  RecordingEffect e;
  e.setdrywetmix(0.5f);
  std::vector<float> block(2 * kEffectMaxFrames, 1.0f);
  e.processDryWet(AsFrames(block), kEffectMaxFrames, 120.0f);
  for (int i = 0; i < 2 * kEffectMaxFrames; ++i) ASSERT_NEAR(block[i], 1.75f, 1e-6f) << i;
}

TEST(CEffectTest, MixFallingBackToTheBottomStopsOnce) {
  RecordingEffect e;
  float block[2][2] = {{0.1f, 0.2f}, {0.3f, 0.4f}};
  e.setdrywetmix(0.3f);
  e.processDryWet(block, 2, 120.0f);
  e.processDryWet(block, 2, 120.0f);
  e.setdrywetmix(0.01f);
  e.processDryWet(block, 2, 120.0f);
  e.processDryWet(block, 2, 120.0f);
  EXPECT_EQ(e.log, "start;process;process;stop;clear;");
}

TEST(CEffectTest, NoteLengthMaps) {
  struct Case {
    float (*map)(float);
    float p;
    float beats;
  };
  const Case cases[] = {
      {mapParamToBeats1_2__2, 0.0f, 0.5f},    {mapParamToBeats1_2__2, 0.333f, 0.5f},
      {mapParamToBeats1_2__2, 0.334f, 1.0f},  {mapParamToBeats1_2__2, 0.666f, 1.0f},
      {mapParamToBeats1_2__2, 0.667f, 2.0f},  {mapParamToBeats1__16, 0.0f, 1.0f},
      {mapParamToBeats1__16, 0.2f, 1.0f},     {mapParamToBeats1__16, 0.21f, 2.0f},
      {mapParamToBeats1__16, 0.5f, 4.0f},     {mapParamToBeats1__16, 0.7f, 8.0f},
      {mapParamToBeats1__16, 0.8f, 8.0f},     {mapParamToBeats1__16, 1.0f, 16.0f},
      {mapParamToBeats1_4__16, 0.0f, 0.25f},  {mapParamToBeats1_4__16, 0.142f, 0.25f},
      {mapParamToBeats1_4__16, 0.143f, 0.5f}, {mapParamToBeats1_4__16, 0.286f, 1.0f},
      {mapParamToBeats1_4__16, 0.5f, 2.0f},   {mapParamToBeats1_4__16, 0.6f, 4.0f},
      {mapParamToBeats1_4__16, 0.8f, 8.0f},   {mapParamToBeats1_4__16, 0.858f, 16.0f},
      {mapParamToBeats1_4__16, 1.0f, 16.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.map(c.p), c.beats) << "p " << c.p;
}

// ---- Found-plug-in table -------------------------------------------------------

class PluginTableTest : public testing::Test {
 protected:
  void SetUp() override { ExternalEffects = 0; }
  void TearDown() override { ExternalEffects = 0; }
  TempDir dir;
};

TEST_F(PluginTableTest, LookupByTypeAndByAbsoluteIndex) {
  const int types[] = {110, 120, 110, 120, 120};
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(AddPlugin(types[i], 0, i, "", wxString::Format("p%d", i)), 1);
  }
  EXPECT_EQ(GetTotalFoundPlugins(-1), 5);
  EXPECT_EQ(GetTotalFoundPlugins(110), 2);
  EXPECT_EQ(GetTotalFoundPlugins(120), 3);
  EXPECT_EQ(GetTotalFoundPlugins(7), 0);
  EXPECT_EQ(GetFoundPlugin(2, 120), &ExternalEffect[4]);
  EXPECT_EQ(GetFoundPlugin(2, -1), &ExternalEffect[2]);
  EXPECT_EQ(GetFoundPlugin(1, 110), &ExternalEffect[2]);
  EXPECT_EQ(GetFoundPlugin(0, 120)->name, "p1");
  EXPECT_EQ(GetFoundPlugin(2, 110), nullptr);
  EXPECT_EQ(GetFoundPlugin(5, -1), nullptr);
  EXPECT_EQ(GetFoundPlugin(-1, -1), nullptr);
  EXPECT_EQ(GetFoundPlugin(-1, 120), nullptr);
}

TEST_F(PluginTableTest, TableHoldsAtMost300) {
  for (int i = 0; i < 300; ++i) ASSERT_EQ(AddPlugin(110, 0, -1, "f", "n"), 1) << i;
  EXPECT_EQ(AddPlugin(110, 0, -1, "f", "extra"), 0);
  EXPECT_EQ(GetTotalFoundPlugins(-1), 300);
  EXPECT_EQ(ExternalEffect[299].name, "n");
}

TEST_F(PluginTableTest, WritesTheListFileExactly) {
  AddPlugin(110, 0, -1, "/opt/vst/Delay.vst", "Delay & <Echo> \"Pro\"");
  AddPlugin(120, 1635083896, 42, "", wxString::FromUTF8("Hall \xC3\xB6 'x'"));
  AddPlugin(110, -1, -1, "/a b/c.so", "");
  const std::string path = dir.file("fx_scanned.xml");
  ASSERT_EQ(SavePluginsList(wxString::FromUTF8(path.c_str())), 1);
  const std::string expected =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
      "<exteffects version=\"100\">\n"
      "<exteffect type=\"110\" subType=\"0\" componentId=\"-1\" "
      "name=\"Delay &amp; &lt;Echo&gt; &quot;Pro&quot;\" filename=\"/opt/vst/Delay.vst\" />\n"
      "<exteffect type=\"120\" subType=\"1635083896\" componentId=\"42\" "
      "name=\"Hall \xC3\xB6 &#39;x&#39;\" filename=\"\" />\n"
      "<exteffect type=\"110\" subType=\"-1\" componentId=\"-1\" name=\"\" "
      "filename=\"/a b/c.so\" />\n"
      "</exteffects>\n";
  EXPECT_EQ(ReadFileBytes(path), expected);
  // Written through a temporary file that is gone afterwards.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(PluginTableTest, EmptyTableWritesAnEmptyList) {
  const std::string path = dir.file("fx_scanned.xml");
  ASSERT_EQ(SavePluginsList(wxString::FromUTF8(path.c_str())), 1);
  EXPECT_EQ(ReadFileBytes(path),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
            "<exteffects version=\"100\">\n</exteffects>\n");
}

TEST_F(PluginTableTest, WrittenListReadsBackUnchanged) {
  AddPlugin(110, 3, -1, wxString::FromUTF8("/m\xC3\xBAsica/Fx&Co.vst"), "A&B <\"quoted\">");
  AddPlugin(120, 7, 99, "", "Unit\twith tab");
  const std::string path = dir.file("fx_scanned.xml");
  ASSERT_EQ(SavePluginsList(wxString::FromUTF8(path.c_str())), 1);
  ExternalEffects = 0;
  ASSERT_EQ(LoadPluginsList(wxString::FromUTF8(path.c_str())), 1);
  ASSERT_EQ(ExternalEffects, 2);
  EXPECT_EQ(ExternalEffect[0].type, 110);
  EXPECT_EQ(ExternalEffect[0].subType, 3);
  EXPECT_EQ(ExternalEffect[0].componentId, -1);
  EXPECT_EQ(ExternalEffect[0].filename, wxString::FromUTF8("/m\xC3\xBAsica/Fx&Co.vst"));
  EXPECT_EQ(ExternalEffect[0].name, "A&B <\"quoted\">");
  EXPECT_EQ(ExternalEffect[1].type, 120);
  EXPECT_EQ(ExternalEffect[1].subType, 7);
  EXPECT_EQ(ExternalEffect[1].componentId, 99);
  EXPECT_EQ(ExternalEffect[1].name, "Unit\twith tab");
}

TEST_F(PluginTableTest, ReaderTakesExteffectElementsInOrderWithDefaults) {
  const std::string path = dir.write("fx_scanned.xml",
                                     "<?xml version=\"1.0\"?>\n"
                                     "<exteffects version=\"7\">\n"
                                     "  <!-- a comment -->\n"
                                     "  <exteffect type=\"120\" name=\"First\"/>\n"
                                     "  <other type=\"110\" name=\"Skipped\"/>\n"
                                     "  <exteffect filename=\"/x.so\"><child/></exteffect>\n"
                                     "</exteffects>\n");
  ASSERT_EQ(LoadPluginsList(wxString::FromUTF8(path.c_str())), 1);
  ASSERT_EQ(ExternalEffects, 2);
  EXPECT_EQ(ExternalEffect[0].type, 120);
  EXPECT_EQ(ExternalEffect[0].subType, -1);
  EXPECT_EQ(ExternalEffect[0].componentId, -1);
  EXPECT_EQ(ExternalEffect[0].name, "First");
  EXPECT_EQ(ExternalEffect[0].filename, "");
  EXPECT_EQ(ExternalEffect[1].type, -1);
  EXPECT_EQ(ExternalEffect[1].name, "");
  EXPECT_EQ(ExternalEffect[1].filename, "/x.so");
}

TEST_F(PluginTableTest, ReadingStopsAtAFullTable) {
  std::string xml = "<exteffects version=\"100\">\n";
  for (int i = 0; i < 301; ++i) {
    xml += "<exteffect type=\"110\" subType=\"0\" componentId=\"-1\" name=\"n" + std::to_string(i) +
           "\" filename=\"\" />\n";
  }
  xml += "</exteffects>\n";
  const std::string path = dir.write("fx_scanned.xml", xml);
  EXPECT_EQ(LoadPluginsList(wxString::FromUTF8(path.c_str())), 0);
  ASSERT_EQ(ExternalEffects, 300);
  EXPECT_EQ(ExternalEffect[0].name, "n0");
  EXPECT_EQ(ExternalEffect[299].name, "n299");
}

TEST_F(PluginTableTest, ExactlyFullFileReadsSuccessfully) {
  std::string xml = "<exteffects>";
  for (int i = 0; i < 300; ++i) xml += "<exteffect type=\"120\"/>";
  xml += "</exteffects>";
  const std::string path = dir.write("fx_scanned.xml", xml);
  EXPECT_EQ(LoadPluginsList(wxString::FromUTF8(path.c_str())), 1);
  EXPECT_EQ(GetTotalFoundPlugins(120), 300);
}

TEST_F(PluginTableTest, BrokenOrForeignFileLeavesAnEmptyTableAndADebugLine) {
  struct Case {
    const char* name;
    const char* bytes;  // null: no file at all
  };
  const Case cases[] = {
      {"truncated", "<exteffects version=\"100\">\n<exteffect type=\"110\" name=\"A\" />\n<exte"},
      {"wrong root", "<effects><exteffect type=\"110\" name=\"A\"/></effects>"},
      {"not xml", "\x01\x02garbage"},
      {"empty", ""},
      {"missing", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExternalEffects = 0;
    AddPlugin(110, 0, -1, "/old.so", "Old");
    const std::string path =
        c.bytes ? dir.write("fx_scanned.xml", c.bytes) : dir.file("absent/fx_scanned.xml");
    testing::internal::CaptureStdout();
    const int result = LoadPluginsList(wxString::FromUTF8(path.c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ExternalEffects, 0);
    EXPECT_EQ(GetFoundPlugin(0, -1), nullptr);
    EXPECT_EQ(ExternalEffect[0].name, "");
    EXPECT_NE(out.find("-- qnt: plug-in list not read"), std::string::npos) << out;
    EXPECT_NE(out.find(path), std::string::npos) << out;
    if (!c.bytes) continue;
    // The file is kept under a new name, so the list written at shut-down replaces nothing.
    EXPECT_FALSE(std::filesystem::exists(path));
    const std::string kept = path + ".damaged-1";
    EXPECT_EQ(kova::test::ReadFileBytes(kept), c.bytes);
    AddPlugin(110, 0, -1, "/new.so", "New");
    EXPECT_EQ(SavePluginsList(wxString::FromUTF8(path.c_str())), 1);
    EXPECT_EQ(kova::test::ReadFileBytes(kept), c.bytes);
    std::filesystem::remove(kept);
  }
}

// A damaged list whose every kept-aside name is taken stays as it is, whatever this run
// found, and is named at the close.
TEST_F(PluginTableTest, ADamagedListThatCannotBeKeptAsideIsNeverWrittenOver) {
  QZStore::TakeNotSaved();
  const std::string path = dir.write("fx_scanned.xml", "<exteffects><exteffect type=");
  for (int n = 1; n <= 1000; ++n) dir.write("fx_scanned.xml.damaged-" + std::to_string(n), "");
  EXPECT_EQ(LoadPluginsList(wxString::FromUTF8(path.c_str())), 0);
  AddPlugin(110, 0, -1, "/found/in/this/run.so", "Found");
  EXPECT_EQ(SavePluginsList(wxString::FromUTF8(path.c_str())), 0);
  EXPECT_EQ(kova::test::ReadFileBytes(path), "<exteffects><exteffect type=");
  EXPECT_EQ(QZStore::TakeNotSaved(), std::vector<std::string>{path});
}

TEST_F(PluginTableTest, WriteFailureKeepsWhatWasThere) {
  AddPlugin(110, 0, -1, "/a.so", "A");
  // No such folder.
  EXPECT_EQ(SavePluginsList(wxString::FromUTF8(dir.file("absent/fx_scanned.xml").c_str())), 0);
  // A folder took the file's place after the list was read: the temporary file is
  // written but cannot replace it.
  const std::string target = dir.file("fx_scanned.xml");
  LoadPluginsList(wxString::FromUTF8(target.c_str()));
  AddPlugin(110, 0, -1, "/a.so", "A");
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  EXPECT_EQ(SavePluginsList(wxString::FromUTF8(target.c_str())), 0);
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left behind";
}

TEST_F(PluginTableTest, SaveReplacesAnOlderFile) {
  const std::string path = dir.write(
      "fx_scanned.xml",
      "<exteffects version=\"100\">\n<exteffect type=\"110\" name=\"An older and longer list\" "
      "filename=\"/opt/vst/Older.vst\" />\n</exteffects>\n");
  ASSERT_EQ(LoadPluginsList(wxString::FromUTF8(path.c_str())), 1);
  ExternalEffects = 0;
  AddPlugin(120, 0, 5, "", "U");
  ASSERT_EQ(SavePluginsList(wxString::FromUTF8(path.c_str())), 1);
  EXPECT_EQ(ReadFileBytes(path),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
            "<exteffects version=\"100\">\n"
            "<exteffect type=\"120\" subType=\"0\" componentId=\"5\" name=\"U\" filename=\"\" />\n"
            "</exteffects>\n");
}

}  // namespace
