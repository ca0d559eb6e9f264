// The search for VST 2 plug-ins: the folders searched, the plug-in files found below them, and
// each one probed by the real probe program in a child process, so that one that crashes or
// hangs while it is made is skipped and this process goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dsp/HostedEffectTestUtil.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/TempDir.h"
#include "platform/VstScan.h"

namespace {

namespace fs = std::filesystem;
namespace vst = kova::platform::vst;
using kova::test::TempDir;
using kova::test::TestFxPath;

// Generous: a probe of a working plug-in answers in a fraction of a second.
constexpr int kPatientDeadlineMs = 60000;

std::string ProbeProgram() {
  return std::string(KOVA_BINARY_DIR) + "/kova-vst-probe";
}

// A built test plug-in copied under folder as name.
std::string CopyVariant(const std::string& variant, const std::string& folder,
                        const std::string& name) {
  fs::create_directories(folder);
  const std::string target = folder + "/" + name;
  if (variant == "TestFx.vst") {
    fs::copy(TestFxPath(variant), target, fs::copy_options::recursive);
  } else {
    fs::copy_file(TestFxPath(variant), target);
  }
  return target;
}

using kova::test::ScopedEnv;

TEST(VstPluginScan, SearchesVstPathWhenSetElseTheFoldersLinuxHostsSearch) {
  {
    ScopedEnv path("VST_PATH", "/opt/a::/opt/b:");
    EXPECT_EQ(vst::VstSearchFolders(), (std::vector<std::string>{"/opt/a", "/opt/b"}));
  }
  ScopedEnv home("HOME", "/home/dj");
  const std::vector<std::string> usual = {"/home/dj/.vst", "/usr/local/lib/vst", "/usr/lib/vst"};
  for (const char* unset : {static_cast<const char*>(nullptr), "", ":"}) {
    ScopedEnv path("VST_PATH", unset);
    EXPECT_EQ(vst::VstSearchFolders(), usual) << (unset ? unset : "(unset)");
  }
}

TEST(VstPluginScan, FindsBundlesAndLibrariesAtAnyDepthInNameOrderOnceEach) {
  TempDir dir;
  const std::string first = dir.file("first");
  const std::string second = dir.file("second");
  CopyVariant("gain", first + "/deep/er", "b.so");
  CopyVariant("gain", first, "a.SO");
  CopyVariant("TestFx.vst", first, "TestFx.vst");
  CopyVariant("gain", second, "c.so");
  dir.write("first/notes.txt", "not a plug-in");
  dir.write("first/libfake.so.1", "not a plug-in name");
  // A link to a file is a plug-in; a link to a folder is not walked into.
  fs::create_symlink(first + "/a.SO", second + "/link.so");
  fs::create_directories(dir.file("elsewhere"));
  CopyVariant("gain", dir.file("elsewhere"), "hidden.so");
  fs::create_directory_symlink(dir.file("elsewhere"), second + "/folder-link");

  const auto found = vst::FindVstCandidates({first, second, dir.file("missing")});
  EXPECT_EQ(found, (std::vector<std::string>{first + "/TestFx.vst", first + "/a.SO",
                                             first + "/deep/er/b.so", second + "/c.so"}))
      << "the bundle's own library and the second way to a.SO are not named again";
}

TEST(VstPluginScan, ProbesEachPluginForItsNameAndChannels) {
  TempDir dir;
  const std::string folder = dir.file("vst");
  const auto candidates = std::vector<std::string>{
      CopyVariant("TestFx.vst", folder, "TestFx.vst"), CopyVariant("gain", folder, "gain.so"),
      CopyVariant("in1_out2", folder, "mono.so"),      CopyVariant("in2_out1", folder, "half.so"),
      CopyVariant("short_name", folder, "short.so"),
  };
  const auto found = vst::ProbeVstCandidates(ProbeProgram(), candidates, kPatientDeadlineMs);
  ASSERT_EQ(found.size(), candidates.size());
  struct Expected {
    const char* name;
    int inputs;
    int outputs;
    bool taken;
  };
  const Expected expected[] = {
      {"TestFx Gain", 2, 2, true},  {"TestFx Gain", 2, 2, true}, {"TestFx Gain", 1, 2, true},
      {"TestFx Gain", 2, 1, false}, {"X", 2, 2, true},
  };
  for (size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(candidates[i]);
    EXPECT_EQ(found[i].file, candidates[i]);
    EXPECT_EQ(found[i].probed.name, expected[i].name);
    EXPECT_EQ(found[i].probed.inputs, expected[i].inputs);
    EXPECT_EQ(found[i].probed.outputs, expected[i].outputs);
    EXPECT_EQ(vst::HostTakesChannels(found[i].probed.inputs, found[i].probed.outputs),
              expected[i].taken);
  }
}

TEST(VstPluginScan, APluginThatCrashesOrGivesNoEffectIsSkippedAndTheScanGoesOn) {
  TempDir dir;
  const std::string folder = dir.file("vst");
  const auto candidates = std::vector<std::string>{
      CopyVariant("crashing_entry", folder, "a-crash.so"),
      CopyVariant("no_entry", folder, "b-no-entry.so"),
      CopyVariant("null_entry", folder, "c-null.so"),
      CopyVariant("bad_magic", folder, "d-magic.so"),
      CopyVariant("throwing_entry", folder, "e-throw.so"),
      dir.write("vst/f-not-a-library.so", "text"),
      CopyVariant("gain", folder, "z-gain.so"),
  };
  const auto found = vst::ProbeVstCandidates(ProbeProgram(), candidates, kPatientDeadlineMs);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].file, folder + "/z-gain.so");
  EXPECT_EQ(found[0].probed.name, "TestFx Gain");
}

TEST(VstPluginScan, APluginThatHangsIsKilledAtTheDeadlineAndSkipped) {
  TempDir dir;
  const std::string folder = dir.file("vst");
  const std::string hanging = CopyVariant("hanging_entry", folder, "hang.so");
  // The hanging plug-in never answers, whatever the deadline; a short one keeps the test short.
  vst::ProbedPlugin probed;
  EXPECT_FALSE(vst::ProbeVstInChild(ProbeProgram(), hanging, 500, probed));
  // The killed probe was reaped: this process has no child left.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  const auto found = vst::ProbeVstCandidates(
      ProbeProgram(), {hanging, CopyVariant("gain", folder, "gain.so")}, 500);
  // Whether the good one answered within the short deadline is the machine's speed; the
  // hanging one is never among the found.
  for (const auto& plugin : found) EXPECT_EQ(plugin.file, folder + "/gain.so");
}

TEST(VstPluginScan, AMissingProbeProgramFindsNothing) {
  TempDir dir;
  vst::ProbedPlugin probed;
  EXPECT_FALSE(
      vst::ProbeVstInChild(dir.file("no-probe"), TestFxPath("gain"), kPatientDeadlineMs, probed));
}

}  // namespace
