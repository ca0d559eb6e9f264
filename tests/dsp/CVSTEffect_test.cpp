#include "dsp/CVSTEffect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/CaptureStdout.h"
#include "fixtures/EffectSteps.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/TempDir.h"
#include "platform/UiHooks.h"
#include "platform/VstAbi.h"

using kova::test::AsFrames;
using kova::test::FixedTempoSource;
using kova::test::ScopedPluginTable;
using kova::test::ScriptedUiHooks;
using kova::test::StdoutOf;
using kova::test::TestFxLibrary;
using kova::test::TestFxPath;
using kova::test::TwoTones;
namespace vst = kova::platform::vst;

namespace {

// What the host sends while it builds a plug-in of version 2 or more with two programs
// and three parameters and no editor, in order.
std::vector<int> ConstructionOpcodes(bool startProcess) {
  std::vector<int> ops = {58, 45, 47, 48, 49, 22, 10, 11, 0, 10, 11, 2, 5, 2, 5, 2};
  for (int i = 0; i < 3; ++i) ops.insert(ops.end(), {8, 7, 6});
  ops.push_back(44);
  ops.push_back(12);
  if (startProcess) ops.push_back(71);
  ops.push_back(12);
  return ops;
}

std::unique_ptr<CVSTEffect> Host(ScopedPluginTable& table, const std::string& path,
                                 CAudioSignalSource* source = nullptr) {
  const int n = table.AddVst(path, "entry");
  return std::make_unique<CVSTEffect>(nullptr, n, source);
}

std::vector<float> Processed(CVSTEffect& e, std::vector<float> block) {
  e.process(AsFrames(block), static_cast<int>(block.size() / 2), 120.0f);
  return block;
}

}  // namespace

TEST(CVSTEffect, BuildsAndReleasesAPluginInTheHostsOrder) {
  struct Case {
    const char* variant;
    int version;
    bool startStop;
  };
  for (const Case& c : {Case{"gain", 2400, true}, Case{"v2300", 2300, true}}) {
    SCOPED_TRACE(c.variant);
    TestFxLibrary lib(c.variant);
    ASSERT_TRUE(lib.ok());
    ScopedPluginTable table;
    const int idBefore = gVSTID;
    auto e = Host(table, lib.path());
    ASSERT_TRUE(e->IsLoaded());
    EXPECT_EQ(e->GetPluginVersion(), c.version);
    EXPECT_EQ(lib.Log(), ConstructionOpcodes(c.startStop));
    // The plug-in asked for the current id while its entry point ran.
    EXPECT_EQ(lib.IdAtEntry(), idBefore);
    EXPECT_EQ(gVSTID, idBefore + 1);
    EXPECT_EQ(e->needIdle.load(), 1);
    // The host's own effect sits in the record's first host field.
    EXPECT_EQ(e->GetRecord()->resvd1, reinterpret_cast<intptr_t>(e.get()));
    EXPECT_EQ(e->GetRecord()->resvd2, 0);

    lib.Reset();
    e.reset();
    EXPECT_EQ(lib.Log(), (std::vector<int>{72, 12, 1}));
  }
}

TEST(CVSTEffect, OldPluginsGetNoVersionTwoCalls) {
  TestFxLibrary lib("v1");
  ScopedPluginTable table;
  auto e = Host(table, lib.path());
  ASSERT_TRUE(e->IsLoaded());
  std::vector<int> expected = {58, 22, 10, 11, 0, 10, 11, 2, 5, 2, 5, 2};
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {8, 7, 6});
  expected.insert(expected.end(), {12, 12});
  EXPECT_EQ(lib.Log(), expected);
  // Without effGetEffectName the name comes from the file.
  char name[kEffectTextSize] = "unchanged";
  e->geteffectname(name);
  EXPECT_STREQ(name, "v1.so");
  lib.Reset();
  e.reset();
  EXPECT_EQ(lib.Log(), (std::vector<int>{12, 1}));
}

TEST(CVSTEffect, SuccessiveLoadsSeeTheIdGrow) {
  TestFxLibrary lib("gain");
  ScopedPluginTable table;
  const int first = gVSTID;
  auto a = Host(table, lib.path());
  EXPECT_EQ(lib.IdAtEntry(), first);
  auto b = Host(table, lib.path());
  EXPECT_EQ(lib.IdAtEntry(), first + 1);
  // A plug-in that does not load leaves the id alone.
  auto failed = Host(table, TestFxPath("bad_magic"));
  EXPECT_EQ(gVSTID, first + 2);
}

TEST(CVSTEffect, PluginsThatDoNotLoadPassAudioUnchanged) {
  kova::test::TempDir tmp;
  mkdir((tmp.path() + "/Empty.vst").c_str(), 0755);
  struct Case {
    std::string path;
    const char* stdoutHas;
  };
  const Case cases[] = {
      {tmp.path() + "/Empty.vst", "stays dry"},
      {tmp.path() + "/missing.so", "not loaded"},
      {"relative/gain.so", "not absolute"},
      {TestFxPath("no_entry"), "can not load mainEntryPoint function"},
      {TestFxPath("null_entry"), "gave no effect record"},
      {TestFxPath("bad_magic"), "gave no effect record"},
      {TestFxPath("throwing_entry"), "gave no effect record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ScopedPluginTable table;
    std::unique_ptr<CVSTEffect> e;
    const std::string out = StdoutOf([&] { e = Host(table, c.path); });
    EXPECT_NE(out.find(c.stdoutHas), std::string::npos) << out;
    EXPECT_FALSE(e->IsLoaded());
    EXPECT_EQ(e->getparams(), 0);
    EXPECT_EQ(e->haseditor(), 0);
    e->start();
    const std::vector<float> in = TwoTones(256);
    EXPECT_EQ(Processed(*e, in), in);
    std::vector<float> mixed = in;
    e->setdrywetmix(0.5f);
    e->processDryWet(AsFrames(mixed), 256, 120.0f);
    EXPECT_EQ(mixed, in);
  }
}

TEST(CVSTEffect, ChannelLayoutsOtherThanMonoOrStereoInStereoOutAreRefused) {
  struct Case {
    const char* variant;
    bool loads;
  };
  const Case cases[] = {{"in1_out2", true},
                        {"gain", true},
                        {"in2_out1", false},
                        {"in3_out2", false},
                        {"in3_out2_throwing_close", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    TestFxLibrary lib(c.variant);
    ScriptedUiHooks ui;
    ScopedPluginTable table;
    auto e = Host(table, lib.path());
    EXPECT_EQ(e->IsLoaded() != 0, c.loads);
    EXPECT_EQ(e->WasRefused() != 0, !c.loads);
    const auto calls = ui.MessageBoxCalls();
    if (c.loads) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    // The plug-in's name from the found-plug-in table, then the reason.
    EXPECT_EQ(calls[0].message,
              "\"entry\": VST plugins must have mono/stereo input and stereo output to be "
              "loaded ok");
    EXPECT_EQ(calls[0].caption, "Message");
    EXPECT_TRUE(calls[0].style & wxOK);
    const std::vector<int> log = lib.Log();
    ASSERT_GE(log.size(), 2u);
    // Switched off and closed right after the layout check; nothing after that.
    EXPECT_EQ(log[log.size() - 2], 12);
    EXPECT_EQ(log.back(), 1);
    EXPECT_EQ(log[log.size() - 3], 11);
    lib.Reset();
    e->start();
    const std::vector<float> in = TwoTones(128);
    EXPECT_EQ(Processed(*e, in), in);
    e.reset();
    EXPECT_TRUE(lib.Log().empty());
  }
}

TEST(CVSTEffect, MonoInputFeedsBothOutputsFromTheLeft) {
  TestFxLibrary lib("in1_out2");
  ScopedPluginTable table;
  auto e = Host(table, lib.path());
  e->start();
  const std::vector<float> in = TwoTones(64);
  const std::vector<float> out = Processed(*e, in);
  for (int i = 0; i < 64; ++i) {
    EXPECT_FLOAT_EQ(out[2 * i], in[2 * i]);
    EXPECT_FLOAT_EQ(out[2 * i + 1], in[2 * i]);
  }
}

TEST(CVSTEffect, VersionChoosesProcessReplacingOrTheAccumulatingProcess) {
  struct Case {
    const char* variant;
    float sign;  // the test plug-in's accumulating process inverts
    bool replacing;
  };
  for (const Case& c : {Case{"gain", 1.0f, true}, Case{"v2300", -1.0f, false}}) {
    SCOPED_TRACE(c.variant);
    TestFxLibrary lib(c.variant);
    ScopedPluginTable table;
    auto e = Host(table, lib.path());
    e->setparam(0, 250);  // gain 0.5
    e->start();
    const std::vector<float> in = TwoTones(4410);
    const std::vector<float> out = Processed(*e, in);
    for (size_t i = 0; i < in.size(); i += 97) EXPECT_FLOAT_EQ(out[i], c.sign * 0.5f * in[i]) << i;
    EXPECT_EQ(lib.ProcessCalls(c.replacing), 1);
    EXPECT_EQ(lib.ProcessCalls(!c.replacing), 0);
  }
}

TEST(CVSTEffect, BlocksAboveTheLimitOrWhileStoppedPassUnchanged) {
  TestFxLibrary lib("gain");
  ScopedPluginTable table;
  auto e = Host(table, lib.path());
  e->setparam(0, 100);
  const std::vector<float> big = TwoTones(4411);
  e->start();
  EXPECT_EQ(Processed(*e, big), big);
  EXPECT_EQ(lib.ProcessCalls(true), 0);
  const std::vector<float> limit = TwoTones(4410);
  EXPECT_NE(Processed(*e, limit), limit);
  e->stop();
  EXPECT_EQ(Processed(*e, limit), limit);
}

TEST(CVSTEffect, DryWetBlendsThePluginsOutput) {
  TestFxLibrary lib("gain");
  ScopedPluginTable table;
  auto e = Host(table, lib.path());
  e->setparam(0, 0);  // silence
  e->setdrywetmix(0.25f);
  std::vector<float> block = TwoTones(512);
  const std::vector<float> in = block;
  e->processDryWet(AsFrames(block), 512, 120.0f);
  EXPECT_EQ(e->running.load(), 1);
  for (size_t i = 0; i < in.size(); i += 31) EXPECT_FLOAT_EQ(block[i], 0.75f * in[i]);
}

TEST(CVSTEffect, HostCallbackAnswers) {
  TestFxLibrary lib("gain");
  ScopedPluginTable table;
  FixedTempoSource tempo(128.5f);
  auto withSource = Host(table, lib.path(), &tempo);
  EXPECT_EQ(lib.CallHost(vst::audioMasterTempoAt), 1285000);
  tempo.bpm = 93.33333f;
  EXPECT_EQ(lib.CallHost(vst::audioMasterTempoAt), 933333);
  auto withoutSource = Host(table, lib.path());
  EXPECT_EQ(lib.CallHost(vst::audioMasterTempoAt), 1200000);

  EXPECT_EQ(lib.CallHost(vst::audioMasterVersion), 2300);
  EXPECT_EQ(lib.CallHost(vst::audioMasterCurrentId), gVSTID);
  EXPECT_EQ(lib.CallHost(vst::audioMasterGetNumAutomatableParameters), 128);
  EXPECT_EQ(lib.CallHost(vst::audioMasterGetAutomationState), 4);
  EXPECT_EQ(lib.CallHost(vst::audioMasterGetVendorVersion), 1000);
  char text[64];
  std::memset(text, 'x', sizeof(text));
  EXPECT_EQ(lib.CallHost(vst::audioMasterGetVendorString, 0, 0, text), 0);
  EXPECT_STREQ(text, "ONDREL");
  EXPECT_EQ(lib.CallHost(vst::audioMasterGetProductString, 0, 0, text), 0);
  EXPECT_STREQ(text, "Tarnvale");
  // No time, rate, block size or canDo answers.
  for (int op : std::vector<int>{vst::audioMasterGetTime, vst::audioMasterGetSampleRate,
                 vst::audioMasterGetBlockSize, vst::audioMasterCanDo, vst::audioMasterIdle, 99}) {
    EXPECT_EQ(lib.CallHost(op, 0, 0, text), 0) << op;
  }
  withoutSource->needIdle = 0;
  EXPECT_EQ(lib.CallHost(vst::audioMasterNeedIdle), 0);
  EXPECT_EQ(withoutSource->needIdle.load(), 1);
}

TEST(CVSTEffect, ParametersScaleToThousandths) {
  TestFxLibrary lib("gain");
  ScopedPluginTable table;
  auto e = Host(table, lib.path());
  ASSERT_EQ(e->getparams(), 3);
  vst::AEffect* record = e->GetRecord();
  // Times 1000, the fraction dropped.
  record->setParameter(record, 1, 0.4567f);
  EXPECT_EQ(e->getparam(1), 456);
  record->setParameter(record, 1, 0.4564f);
  EXPECT_EQ(e->getparam(1), 456);
  e->setparam(2, 250);
  EXPECT_FLOAT_EQ(record->getParameter(record, 2), 0.25f);
  EXPECT_EQ(e->getparam(2), 250);
  // Every value set reads back the same, also those whose float times 1000 comes out a hair
  // below the whole number (251, 253, 502, ...).
  for (int v = 0; v <= 1000; ++v) {
    e->setparam(2, v);
    ASSERT_EQ(e->getparam(2), v);
  }

  char name[kEffectTextSize], value[kEffectTextSize], unit[kEffectTextSize];
  EXPECT_EQ(e->getparamdetails(1, name, value, unit), 1);
  EXPECT_STREQ(name, "Mix");
  EXPECT_STREQ(value, "0.46");
  EXPECT_STREQ(unit, "%");
  // Outside the plug-in's parameters nothing is asked and nothing is changed.
  std::strcpy(name, "keep");
  for (int n : {-1, 3, 1000}) {
    EXPECT_EQ(e->getparamdetails(n, name, value, unit), 0);
    EXPECT_EQ(e->getparam(n), 0);
    e->setparam(n, 500);
  }
  EXPECT_STREQ(name, "keep");
  EXPECT_EQ(e->getparam(0), 500);
}

TEST(CVSTEffect, LongPluginTextsAreCutToTheBuffers) {
  TestFxLibrary lib("long_texts");
  ScopedPluginTable table;
  auto e = Host(table, lib.path());
  ASSERT_TRUE(e->IsLoaded());
  char name[kEffectTextSize + 8];
  std::memset(name, 'z', sizeof(name));
  e->geteffectname(name);
  EXPECT_EQ(std::strlen(name), static_cast<size_t>(kEffectTextSize - 1));
  EXPECT_EQ(name[kEffectTextSize], 'z');
  char value[kEffectTextSize + 8], unit[kEffectTextSize + 8];
  std::memset(value, 'z', sizeof(value));
  std::memset(unit, 'z', sizeof(unit));
  EXPECT_EQ(e->getparamdetails(0, name, value, unit), 1);
  for (const char* t : {name, value, unit}) {
    EXPECT_EQ(std::strlen(t), static_cast<size_t>(kEffectTextSize - 1));
    EXPECT_EQ(t[0], 'W');
    EXPECT_EQ(t[kEffectTextSize], 'z');
  }
}

TEST(CVSTEffect, DisplayNameComesFromThePluginOrTheFile) {
  struct Case {
    const char* variant;
    const char* name;
  };
  const Case cases[] = {{"gain", "TestFx Gain"}, {"short_name", "short_name.so"},
                        {"two_entries", "Macho"}, {"TestFx.vst", "TestFx Gain"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    ScopedPluginTable table;
    auto e = Host(table, TestFxPath(c.variant));
    // The first entry point in the host's order wins: the later one's record would be
    // refused for its seven outputs.
    EXPECT_TRUE(e->IsLoaded());
    char name[kEffectTextSize] = {};
    e->geteffectname(name);
    EXPECT_STREQ(name, c.name);
  }
}

TEST(CVSTEffect, NameFromFilenameOrBundle) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {{"/usr/lib/vst/Delay.vst", "Delay"}, {"/x/Echo.VST", "Echo"},
                        {"/x/Echo.vst/", "Echo"},           {"/p/plug.so", "plug.so"},
                        {".vst", ".vst"},                   {"a.vst", "a"},
                        {"Name", "Name"}};
  for (const Case& c : cases) {
    char name[64];
    GetVstNameFromFilenameOrBundle(c.path, name, sizeof(name));
    EXPECT_STREQ(name, c.name) << c.path;
  }
  char small[6];
  GetVstNameFromFilenameOrBundle("/x/LongerName.vst", small, sizeof(small));
  EXPECT_STREQ(small, "Longe");
}

TEST(CVSTEffect, BundleFolderAndAlreadyLoadedLibraries) {
  const std::string bundle = TestFxPath("TestFx.vst");
  EXPECT_EQ(vst::PluginLibrary::LibraryFileOf(bundle), bundle + "/Contents/x86_64-linux/TestFx.so");
  EXPECT_EQ(vst::PluginLibrary::LibraryFileOf(bundle + "/"),
            bundle + "/Contents/x86_64-linux/TestFx.so");
  bool already = true;
  std::unique_ptr<vst::PluginLibrary> first(vst::PluginLibrary::Load(bundle, &already));
  ASSERT_TRUE(first);
  EXPECT_FALSE(already);
  std::unique_ptr<vst::PluginLibrary> second(vst::PluginLibrary::Load(bundle, &already));
  ASSERT_TRUE(second);
  EXPECT_TRUE(already);
  EXPECT_NE(second->Symbol("VSTPluginMain"), nullptr);
  EXPECT_EQ(second->Symbol("main_macho"), nullptr);
}

TEST(CVSTEffect, AutomationFromAnyThreadReachesTheHookAtIdle) {
  TestFxLibrary lib("gain");
  ScopedPluginTable table;
  auto e = Host(table, lib.path());
  struct Seen {
    int parameter, value;
    std::thread::id thread;
  };
  static std::vector<Seen> seen;
  seen.clear();
  e->automateCallback = [](CEffect*, int parameter, int value) {
    seen.push_back({parameter, value, std::this_thread::get_id()});
  };
  std::thread plugin([&] {
    lib.CallHost(vst::audioMasterAutomate, 1, 0, nullptr, 0.75f);
    lib.CallHost(vst::audioMasterAutomate, 0, 0, nullptr, 1.7f);
    lib.CallHost(vst::audioMasterAutomate, 2, 0, nullptr, -0.3f);
    lib.CallHost(vst::audioMasterAutomate, 3, 0, nullptr, 0.5f);    // no such parameter
    lib.CallHost(vst::audioMasterAutomate, -1, 0, nullptr, 0.5f);
    lib.CallHost(vst::audioMasterAutomate, 500, 0, nullptr, 0.5f);
    lib.CallHost(vst::audioMasterAutomate, 1, 0, nullptr, 0.2509f);  // the latest wins
  });
  plugin.join();
  EXPECT_TRUE(seen.empty());
  e->callEditorRefreshFromIdle();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].parameter, 0);
  EXPECT_EQ(seen[0].value, 1000);
  EXPECT_EQ(seen[1].parameter, 1);
  EXPECT_EQ(seen[1].value, 250);  // the fraction dropped
  EXPECT_EQ(seen[2].parameter, 2);
  EXPECT_EQ(seen[2].value, 0);
  for (const Seen& s : seen) EXPECT_EQ(s.thread, std::this_thread::get_id());
  e->callEditorRefreshFromIdle();
  EXPECT_EQ(seen.size(), 3u);
}

TEST(CVSTEffect, IdleAsksThePluginWhileItWantsIdle) {
  TestFxLibrary lib("gain");
  ScopedPluginTable table;
  auto e = Host(table, lib.path());
  lib.Reset();
  e->callEditorRefreshFromIdle();
  // The test plug-in answers effIdle with 0: it wants no more.
  EXPECT_EQ(lib.Log(), std::vector<int>{53});
  EXPECT_EQ(e->needIdle.load(), 0);
  e->callEditorRefreshFromIdle();
  EXPECT_EQ(lib.Log(), std::vector<int>{53});
  // Without an editor there is nothing to show, move or open.
  EXPECT_EQ(e->haseditor(), 0);
  e->edit();
  EXPECT_EQ(e->geteditorvisible(), 0);
  int x = 7, y = 7;
  e->geteditorposition(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(CVSTEffect, AnIdleRequestMadeDuringIdleIsKept) {
  TestFxLibrary lib("gain");
  ScopedPluginTable table;
  auto e = Host(table, lib.path());
  lib.AskIdleDuringIdle(true);
  e->callEditorRefreshFromIdle();
  // effIdle answered 0, but the plug-in asked again while it ran.
  EXPECT_EQ(e->needIdle.load(), 1);
  lib.AskIdleDuringIdle(false);
  lib.Reset();
  e->callEditorRefreshFromIdle();
  EXPECT_EQ(lib.Log(), std::vector<int>{53});
  EXPECT_EQ(e->needIdle.load(), 0);
}

// The plug-in's own thread asks for idle while the main thread takes the requests.
TEST(CVSTEffect, IdleRequestsFromAPluginThreadReachTheMainThread) {
  TestFxLibrary lib("gain");
  ScopedPluginTable table;
  auto e = Host(table, lib.path());
  e->needIdle.store(0);
  lib.Reset();
  std::atomic<bool> done{false};
  std::thread plugin([&] {
    for (int i = 0; i < 2000; ++i) lib.CallHost(vst::audioMasterNeedIdle);
    done.store(true);
  });
  while (!done.load()) e->callEditorRefreshFromIdle();
  plugin.join();
  // The last request is either taken already or still waiting.
  e->callEditorRefreshFromIdle();
  EXPECT_EQ(e->needIdle.load(), 0);
  EXPECT_GE(lib.Log().size(), 1u);
}

TEST(CVSTEffect, ExceptionFromCloseIsCaught) {
  TestFxLibrary lib("throwing_close");
  ScopedPluginTable table;
  auto e = Host(table, lib.path());
  ASSERT_TRUE(e->IsLoaded());
  lib.Reset();
  EXPECT_NO_THROW(e.reset());
  EXPECT_EQ(lib.Log(), (std::vector<int>{72, 12, 1}));
}
