// The search for VST 2 plug-ins: the folders searched, the plug-in files found below them, and
// each one probed by the real probe program in a child process, so that one that crashes or
// hangs while it is made is skipped and this process goes on.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/BesidePlugins.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/ProbeEndHeld.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/TempDir.h"
#include "fixtures/Waits.h"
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

// Probes with nothing that cancels them.
vst::VstScanResult ProbeAll(const std::vector<std::string>& candidates, int deadlineMs) {
  vst::ProbeCancel never;
  std::atomic<int> probed{0};
  vst::VstScanResult result =
      vst::ProbeVstCandidates(ProbeProgram(), vst::ProbeEnvironment::OfThisProcess(), candidates,
                              deadlineMs, never, probed);
  EXPECT_EQ(probed.load(), static_cast<int>(candidates.size()));
  return result;
}

vst::ProbeOutcome ProbeOne(const std::string& probe, const std::string& plugin, int deadlineMs,
                           vst::ProbedPlugin& probed) {
  vst::ProbeCancel never;
  return vst::ProbeVstInChild(probe, vst::ProbeEnvironment::OfThisProcess(), plugin, deadlineMs,
                              never, probed);
}

// The processes this one has started and not reaped, as the system lists them.
bool HasChildProcess() {
  std::error_code error;
  for (fs::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error)) {
    std::ifstream children(it->path() / "children");
    std::string pid;
    if (children >> pid) return true;
  }
  return false;
}


bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// The environment a process was started with, one "NAME=value" each.
std::vector<std::string> EnvironmentOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/environ");
  std::vector<std::string> entries;
  for (std::string entry; std::getline(file, entry, '\0');) entries.push_back(entry);
  return entries;
}

// Cancels a search at a known place of its walk, which runs on this thread: the system reports
// the walk's opening of folder with a signal to this thread, taken as the open returns, and
// the signal's handler cancels there and then. It goes on counting the reads of that folder's
// entries that the walk makes after the cancel, each reported the same way.
class CancelWhenTheWalkOpens {
 public:
  CancelWhenTheWalkOpens(const std::string& folder, vst::ProbeCancel& cancel) {
    const int notes = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const int watch =
        notes >= 0 ? inotify_add_watch(notes, folder.c_str(), IN_OPEN | IN_ACCESS | IN_ONLYDIR)
                   : -1;
    notes_.store(notes);
    watch_.store(watch);
    cancel_.store(&cancel);
    cancelled_.store(false);
    readsAfter_.store(0);
    struct sigaction taken = {};
    taken.sa_handler = Taken;
    taken.sa_flags = SA_RESTART;
    sigemptyset(&taken.sa_mask);
    const f_owner_ex thisThread = {F_OWNER_TID, gettid()};
    armed_ = watch >= 0 && sigaction(SIGIO, &taken, &before_) == 0 &&
             fcntl(notes, F_SETOWN_EX, &thisThread) == 0 &&
             fcntl(notes, F_SETFL, fcntl(notes, F_GETFL) | O_ASYNC) == 0;
  }
  ~CancelWhenTheWalkOpens() {
    const int notes = notes_.exchange(-1);
    if (notes >= 0) {
      fcntl(notes, F_SETFL, fcntl(notes, F_GETFL) & ~O_ASYNC);
      close(notes);
    }
    sigaction(SIGIO, &before_, nullptr);
  }
  CancelWhenTheWalkOpens(const CancelWhenTheWalkOpens&) = delete;
  CancelWhenTheWalkOpens& operator=(const CancelWhenTheWalkOpens&) = delete;

  bool armed() const { return armed_; }
  bool cancelled() const { return cancelled_.load(); }
  int readsAfterTheCancel() const { return readsAfter_.load(); }

 private:
  // Takes every note waiting, so that the next one is not merged into one not read yet.
  static void Taken(int) {
    const int savedErrno = errno;
    alignas(inotify_event) char notes[4096];
    for (ssize_t got; (got = read(notes_.load(), notes, sizeof notes)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* note = reinterpret_cast<const inotify_event*>(notes + at);
        // The folder itself (no name), not an entry of it.
        if (note->wd == watch_.load() && note->len == 0) {
          if ((note->mask & IN_OPEN) && !cancelled_.exchange(true)) {
            cancel_.load()->Cancel();
          } else if ((note->mask & IN_ACCESS) && cancelled_.load()) {
            readsAfter_.fetch_add(1);
          }
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + note->len);
      }
    }
    errno = savedErrno;
  }

  // What the handler reads: one trap at a time.
  static inline std::atomic<int> notes_{-1};
  static inline std::atomic<int> watch_{-1};
  static inline std::atomic<vst::ProbeCancel*> cancel_{nullptr};
  static inline std::atomic<bool> cancelled_{false};
  static inline std::atomic<int> readsAfter_{0};
  struct sigaction before_ = {};
  bool armed_ = false;
};

// A case ends while a worker it dropped may still be ending its probe beside it, as a dropped
// worker does in the program. The next case counts this process's children and starts copies
// of it: it starts once the earlier cases' probes are reaped.
class VstPluginScan : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kova::test::PollUntil([] { return !HasChildProcess(); }))
        << "an earlier case's probe is not reaped";
  }
};

TEST_F(VstPluginScan, SearchesVstPathWhenSetElseTheFoldersLinuxHostsSearch) {
  EXPECT_EQ(vst::VstSearchFolders("/opt/a::/opt/b:", "/home/dj"),
            (std::vector<std::string>{"/opt/a", "/opt/b"}));
  const std::vector<std::string> usual = {"/home/dj/.vst", "/usr/local/lib/vst", "/usr/lib/vst"};
  for (const char* unset : {static_cast<const char*>(nullptr), "", ":"}) {
    EXPECT_EQ(vst::VstSearchFolders(unset, "/home/dj"), usual) << (unset ? unset : "(unset)");
  }
  const std::vector<std::string> homeless = {"/usr/local/lib/vst", "/usr/lib/vst"};
  for (const char* home : {static_cast<const char*>(nullptr), ""}) {
    EXPECT_EQ(vst::VstSearchFolders(nullptr, home), homeless) << (home ? "empty" : "(unset)");
  }
}

TEST_F(VstPluginScan, FindsBundlesAndLibrariesAtAnyDepthInNameOrderOnceEach) {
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

TEST_F(VstPluginScan, ACancelledSearchEndsWithWhatItFoundBeforeTheCancel) {
  TempDir dir;
  const std::string first = dir.file("first");
  const std::string second = dir.file("second");
  CopyVariant("gain", first + "/deep", "a.so");
  CopyVariant("gain", second, "b.so");
  vst::ProbeCancel cancel;
  EXPECT_EQ(vst::FindVstCandidates({first, second}, cancel).size(), 2u) << "before the cancel";
  cancel.Cancel();
  EXPECT_TRUE(vst::FindVstCandidates({first, second}, cancel).empty());
}

TEST_F(VstPluginScan, ACancelDuringTheWalkOfAVastTreeStopsItWhereItIs) {
  // Three levels of eight folders, a plug-in file in each of the 585.
  TempDir dir;
  const std::string tree = dir.file("tree");
  const std::function<void(const std::string&, int)> grow = [&](const std::string& folder,
                                                                int levels) {
    fs::create_directories(folder);
    std::ofstream(folder + "/p.so") << "a plug-in's name";
    for (int n = 0; levels > 0 && n < 8; ++n) grow(folder + "/" + std::to_string(n), levels - 1);
  };
  grow(tree, 3);
  // The cancel comes as the walk opens a folder half-way, which holds so many entries besides
  // that the system reads them in a score of goes.
  const std::string where = tree + "/3/5";
  for (int n = 0; n < 3000; ++n) {
    std::ofstream(where + "/" + std::to_string(n) + std::string(200, 'x') + ".txt");
  }
  const std::vector<std::string> whole = vst::FindVstCandidates({tree});
  ASSERT_EQ(whole.size(), 585u);
  // The walk goes through the tree in name order: what it finds before that folder.
  std::vector<std::string> before;
  for (const std::string& file : whole) {
    if (file.rfind(where + "/", 0) == 0) break;
    before.push_back(file);
  }
  ASSERT_EQ(before.size(), 3u * 73 + 5 * 9) << "the first three folders and five of the fourth";

  vst::ProbeCancel cancel;
  CancelWhenTheWalkOpens trap(where, cancel);
  ASSERT_TRUE(trap.armed()) << "this system reports no folder's opening to a thread";
  const std::vector<std::string> found = vst::FindVstCandidates({tree}, cancel);
  ASSERT_TRUE(trap.cancelled()) << "the walk never opened " << where;
  EXPECT_EQ(found.size(), before.size())
      << "the walk went on after the cancel"
      << (found.size() > before.size() ? ", to " + found[before.size()] : std::string());
  if (found.size() == before.size()) {
    EXPECT_EQ(found, before);
  }
  // The first read comes with the opening, before any entry can be looked at.
  EXPECT_LE(trap.readsAfterTheCancel(), 1) << "reads of the folder's entries after the cancel";
}

TEST_F(VstPluginScan, FindsALibraryInsideAVstFolderThatIsNoBundle) {
  TempDir dir;
  const std::string folder = dir.file("vst");
  // As a distribution installs some: the library straight inside the ".vst" folder.
  const std::string bare = CopyVariant("gain", folder + "/ProM.vst", "ProM.so");
  // A bundle's library reached through a link from elsewhere, before or after the bundle in
  // name order, is the bundle, named once.
  const std::string bundle = CopyVariant("TestFx.vst", folder, "TestFx.vst");
  fs::create_symlink(bundle + "/Contents/x86_64-linux/TestFx.so", folder + "/A-link.so");
  fs::create_symlink(bundle + "/Contents/x86_64-linux/TestFx.so", folder + "/z-link.so");
  // A ".vst" folder with a "Contents" folder but its library elsewhere is searched too.
  const std::string odd = CopyVariant("gain", folder + "/Odd.vst/Contents", "Odd.so");

  EXPECT_EQ(vst::FindVstCandidates({folder}),
            (std::vector<std::string>{folder + "/A-link.so", odd, bare}));
  const auto result = ProbeAll({bare}, kPatientDeadlineMs);
  ASSERT_EQ(result.found.size(), 1u);
  EXPECT_EQ(result.found[0].probed.name, "TestFx Gain");
  EXPECT_EQ(result.found[0].probed.inputs, 2);
  EXPECT_EQ(result.found[0].probed.outputs, 2);
}

TEST_F(VstPluginScan, ProbesEachPluginForItsNameAndChannels) {
  TempDir dir;
  const std::string folder = dir.file("vst");
  const auto candidates = std::vector<std::string>{
      CopyVariant("TestFx.vst", folder, "TestFx.vst"), CopyVariant("gain", folder, "gain.so"),
      CopyVariant("in1_out2", folder, "mono.so"),      CopyVariant("in2_out1", folder, "half.so"),
      CopyVariant("short_name", folder, "short.so"),
  };
  const auto result = ProbeAll(candidates, kPatientDeadlineMs);
  EXPECT_EQ(result.end, vst::VstScanResult::End::kDone);
  const auto& found = result.found;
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

// The probe looks at a plug-in and the libraries it brings as the host does: a run path of many
// of the loader's tokens before the folder of its library keeps it neither long nor large (it
// answers well within its deadline), and the same plug-in with its library cut is skipped.
TEST_F(VstPluginScan, APluginWithManyOfTheLoadersTokensInItsRunPathIsProbedAtOnce) {
  std::string tokens;
  for (int i = 0; i < 18; ++i) tokens += "$ORIGIN/$LIB/$PLATFORM/";
  tokens += ":$ORIGIN";
  TempDir dir;
  const auto how = kova::test::FindsItsLibrary::kLongRunpath;
  const kova::test::BesideCopy whole = kova::test::CopyBesidePlugin(how, dir.file("vst/a/Fx.so"));
  const kova::test::BesideCopy cut =
      kova::test::CopyBesidePluginCutAt("90 %", how, dir.file("vst/b/Fx.so"));
  ASSERT_FALSE(whole.plugin.empty());
  ASSERT_FALSE(cut.plugin.empty());
  ASSERT_TRUE(kova::test::WriteOverTheRunpath(whole.plugin, tokens));
  ASSERT_TRUE(kova::test::WriteOverTheRunpath(cut.plugin, tokens));
  // Generous for a loaded machine; a probe that spells every choice of token runs for minutes.
  const auto found = ProbeAll({whole.plugin, cut.plugin}, 20000).found;
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].file, whole.plugin);
  EXPECT_EQ(found[0].probed.inputs, 2);
}

TEST_F(VstPluginScan, APluginThatCrashesOrGivesNoEffectIsSkippedAndTheScanGoesOn) {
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
  const auto found = ProbeAll(candidates, kPatientDeadlineMs).found;
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].file, folder + "/z-gain.so");
  EXPECT_EQ(found[0].probed.name, "TestFx Gain");
}

TEST_F(VstPluginScan, APluginThatHangsIsKilledAtTheDeadlineAndSkipped) {
  TempDir dir;
  const std::string folder = dir.file("vst");
  const std::string hanging = CopyVariant("hanging_entry", folder, "hang.so");
  // The hanging plug-in never answers, whatever the deadline; a short one keeps the test short.
  vst::ProbedPlugin probed;
  EXPECT_EQ(ProbeOne(ProbeProgram(), hanging, 500, probed), vst::ProbeOutcome::kSkipped);
  // The killed probe was reaped: this process has no child left.
  EXPECT_TRUE(NoChildLeft());

  const auto found = ProbeAll({hanging, CopyVariant("gain", folder, "gain.so")}, 500).found;
  // Whether the good one answered within the short deadline is the machine's speed; the
  // hanging one is never among the found.
  for (const auto& plugin : found) EXPECT_EQ(plugin.file, folder + "/gain.so");
}

TEST_F(VstPluginScan, AMissingProbeProgramIsToldApartFromAPluginThatGaveNothing) {
  TempDir dir;
  vst::ProbedPlugin probed;
  EXPECT_EQ(ProbeOne(dir.file("no-probe"), TestFxPath("gain"), kPatientDeadlineMs, probed),
            vst::ProbeOutcome::kProbeNotStarted);
  EXPECT_EQ(ProbeOne(ProbeProgram(), TestFxPath("no_entry"), kPatientDeadlineMs, probed),
            vst::ProbeOutcome::kSkipped);

  // The scan stops at the first probe that does not start.
  vst::ProbeCancel never;
  std::atomic<int> probed_count{0};
  const auto result = vst::ProbeVstCandidates(
      dir.file("no-probe"), vst::ProbeEnvironment::OfThisProcess(),
      {TestFxPath("gain"), TestFxPath("in1_out2")}, kPatientDeadlineMs, never, probed_count);
  EXPECT_EQ(result.end, vst::VstScanResult::End::kProbeNotStarted);
  EXPECT_TRUE(result.found.empty());
  EXPECT_EQ(probed_count.load(), 0);
}

TEST_F(VstPluginScan, ACancelKillsTheProbeThatWaitsOnAHangingPlugin) {
  TempDir dir;
  const std::string hanging = CopyVariant("hanging_entry", dir.file("vst"), "hang.so");
  vst::ProbeCancel cancel;
  vst::ProbeOutcome outcome = vst::ProbeOutcome::kAnswered;
  // Should the cancel not end the probe, its deadline does, with another outcome.
  const vst::ProbeEnvironment environment = vst::ProbeEnvironment::OfThisProcess();
  std::thread probing([&] {
    vst::ProbedPlugin probed;
    outcome = vst::ProbeVstInChild(ProbeProgram(), environment, hanging, kPatientDeadlineMs, cancel,
                                   probed);
  });
  ASSERT_TRUE(kova::test::PollUntil(HasChildProcess)) << "the probe did not start";
  cancel.Cancel();
  probing.join();
  EXPECT_EQ(outcome, vst::ProbeOutcome::kCancelled);
  EXPECT_TRUE(NoChildLeft());

  // Once cancelled, no probe starts.
  vst::ProbedPlugin probed;
  EXPECT_EQ(vst::ProbeVstInChild(ProbeProgram(), environment, TestFxPath("gain"),
                                 kPatientDeadlineMs, cancel, probed),
            vst::ProbeOutcome::kCancelled);
  EXPECT_FALSE(HasChildProcess());
}

TEST_F(VstPluginScan, TheWorkerScansTheFoldersBesideTheThreadThatStartedIt) {
  TempDir dir;
  const std::string folder = dir.file("vst");
  const std::string good = CopyVariant("gain", folder + "/ProM.vst", "ProM.so");
  CopyVariant("crashing_entry", folder, "crash.so");
  vst::VstScanWorker worker(ProbeProgram(), {folder, dir.file("missing")}, kPatientDeadlineMs);
  ASSERT_TRUE(kova::test::PollUntil([&] { return worker.Finished(); }));
  EXPECT_EQ(worker.Candidates(), 2);
  EXPECT_EQ(worker.Probed(), 2);
  EXPECT_EQ(worker.Candidate(0), good);
  EXPECT_EQ(worker.Result().end, vst::VstScanResult::End::kDone);
  ASSERT_EQ(worker.Result().found.size(), 1u);
  EXPECT_EQ(worker.Result().found[0].file, good);
}

TEST_F(VstPluginScan, TheWorkersProbesStartWithTheEnvironmentItWasMadeWith) {
  TempDir dir;
  const std::string folder = dir.file("vst");
  const std::string first = CopyVariant("hanging_entry", folder, "a-hang.so");
  const std::string second = CopyVariant("hanging_entry", folder, "b-hang.so");
  std::optional<ScopedEnv> mark(std::in_place, "KOVA_SCAN_MARK", "made");
  vst::VstScanWorker worker(ProbeProgram(), {folder}, kPatientDeadlineMs);
  pid_t probe = 0;
  ASSERT_TRUE(kova::test::PollUntil([&] { return (probe = kova::test::ProbeOf(first)) > 0; }));
  EXPECT_THAT(EnvironmentOf(probe), testing::Contains("KOVA_SCAN_MARK=made"));

  // The owner changes its environment while the worker waits on its first probe; then that
  // probe ends and the worker starts the next one.
  mark.reset();
  ScopedEnv changed("KOVA_SCAN_MARK", "changed");
  ScopedEnv added("KOVA_SCAN_ADDED", "after the worker was made");
  kill(probe, SIGKILL);
  ASSERT_TRUE(kova::test::PollUntil([&] { return (probe = kova::test::ProbeOf(second)) > 0; }));
  const std::vector<std::string> environment = EnvironmentOf(probe);
  EXPECT_THAT(environment, testing::Contains("KOVA_SCAN_MARK=made"));
  EXPECT_THAT(environment,
              testing::Not(testing::Contains(testing::StartsWith("KOVA_SCAN_ADDED="))));
  EXPECT_THAT(environment, testing::Contains(testing::StartsWith("PATH=")))
      << "the probe has the rest of the environment";
}

TEST_F(VstPluginScan, TheWorkerTellsAMissingProbeProgramEvenWithNothingToProbe) {
  TempDir dir;
  for (const bool withPlugin : {false, true}) {
    SCOPED_TRACE(withPlugin ? "a plug-in to probe" : "no plug-in");
    const std::string folder = dir.file(withPlugin ? "with" : "without");
    fs::create_directories(folder);
    if (withPlugin) CopyVariant("gain", folder, "gain.so");
    vst::VstScanWorker worker(dir.file("no-probe"), {folder}, kPatientDeadlineMs);
    ASSERT_TRUE(kova::test::PollUntil([&] { return worker.Finished(); }));
    EXPECT_EQ(worker.Result().end, vst::VstScanResult::End::kProbeNotStarted);
    EXPECT_TRUE(worker.Result().found.empty());
  }
}

TEST_F(VstPluginScan, ACancelledOrDroppedWorkerEndsItsHangingProbe) {
  TempDir dir;
  const std::string folder = dir.file("vst");
  CopyVariant("hanging_entry", folder, "a-hang.so");
  CopyVariant("gain", folder, "b-gain.so");
  // Should the cancel not end the hanging probe, its deadline does, and the good plug-in
  // after it is probed.
  constexpr int kNeverMs = kPatientDeadlineMs;
  {
    vst::VstScanWorker worker(ProbeProgram(), {folder}, kNeverMs);
    ASSERT_TRUE(kova::test::PollUntil(HasChildProcess));
    worker.Cancel();
    ASSERT_TRUE(kova::test::PollUntil([&] { return worker.Finished(); }));
    EXPECT_EQ(worker.Result().end, vst::VstScanResult::End::kCancelled);
    EXPECT_EQ(worker.Probed(), 0) << "the good plug-in after it was not probed";
    EXPECT_TRUE(NoChildLeft());
  }
  {
    auto worker = std::make_unique<vst::VstScanWorker>(ProbeProgram(),
                                                       std::vector<std::string>{folder}, kNeverMs);
    ASSERT_TRUE(kova::test::PollUntil(HasChildProcess));
    worker.reset();
    // The worker ends by itself, its probe killed and reaped.
    EXPECT_TRUE(kova::test::PollUntil([] { return !HasChildProcess(); }));
  }
}

TEST_F(VstPluginScan, ADroppedWorkerStuckOnItsProbesEndHoldsNoOneAndReapsItLater) {
  TempDir dir;
  const std::string hanging = CopyVariant("hanging_entry", dir.file("vst"), "a-hang.so");
  auto worker = std::make_unique<vst::VstScanWorker>(
      ProbeProgram(), std::vector<std::string>{dir.file("vst")}, kPatientDeadlineMs);
  pid_t probe = 0;
  ASSERT_TRUE(kova::test::PollUntil([&] { return (probe = kova::test::ProbeOf(hanging)) > 0; }));
  // Far beyond the moment a dropped worker takes to be let go of; a worker that is waited
  // for holds this thread until then.
  kova::test::ProbeEndHeld held(probe, std::chrono::seconds(60));
  if (!held.Attached()) GTEST_SKIP() << "this system lets no process trace the probe";

  worker.reset();
  EXPECT_TRUE(held.Holding()) << "the owner waited until the probe's end was let go";
  // The worker has killed its probe and waits for its end, which the tracer holds.
  EXPECT_TRUE(kova::test::PollUntil([&] { return kova::test::ProcessState(probe) == 'Z'; }));
  EXPECT_TRUE(kova::test::StillAChild(probe));

  held.LetGo();
  EXPECT_TRUE(kova::test::PollUntil([&] { return !kova::test::StillAChild(probe); }))
      << "the worker reaps its probe once the system lets it";
  EXPECT_TRUE(kova::test::PollUntil([] { return !HasChildProcess(); }));
}

// The folder the cases below give the program they start: the plug-in, and the notes the two
// processes leave each other.
constexpr char kProgramFolderVariable[] = "KOVA_SCAN_PROGRAM_FOLDER";

// A program of its own for a case below: this test program started again on one disabled case
// (a copy of this process made without a start would wait for ever on a lock a thread of this
// one held as it was copied). It runs in folder; what it prints goes to folder/output.
pid_t StartProgramCase(const std::string& caseName, const std::string& folder) {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return -1;
  const std::string filter = "--gtest_filter=VstPluginScan." + caseName;
  std::vector<std::string> arguments = {self, "--gtest_also_run_disabled_tests", filter};
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (text.rfind("GTEST_", 0) != 0) environment.push_back(text);
  }
  environment.push_back(std::string(kProgramFolderVariable) + "=" + folder);
  std::vector<char*> argv, envp;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = folder + "/output";
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t program = -1;
  const int started = posix_spawn(&program, self, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return started == 0 ? program : -1;
}

// The started program's folder; empty when this process is not one.
std::string ProgramFolder() {
  const char* folder = std::getenv(kProgramFolderVariable);
  return folder ? folder : "";
}

// A note one process leaves the other: written whole before it shows under its name.
void LeaveNote(const std::string& folder, const std::string& name, const std::string& text) {
  {
    std::ofstream out(folder + "/" + name + ".part");
    out << text;
  }
  fs::rename(folder + "/" + name + ".part", folder + "/" + name);
}

std::string NoteOf(const std::string& folder, const std::string& name) {
  std::ifstream in(folder + "/" + name);
  std::string text;
  std::getline(in, text);
  return text;
}

// Waits for the started program's probe: 0 when it told none, or ended first.
pid_t ProbeTheProgramTells(const std::string& folder, pid_t program) {
  bool told = false;
  kova::test::PollUntil([&] {
    told = fs::exists(folder + "/probe");
    return told || waitpid(program, nullptr, WNOHANG | WNOWAIT) == program;
  });
  return told ? static_cast<pid_t>(std::atoi(NoteOf(folder, "probe").c_str())) : 0;
}

// Waits for the started program's end: its wait status, or -1 when it had to be killed.
int EndOf(pid_t program) {
  int status = -1;
  if (!kova::test::PollUntil([&] { return waitpid(program, &status, WNOHANG) == program; })) {
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    return -1;
  }
  return status;
}

// The program of AProbeEndsWithTheProgramThatStartedIt.
TEST_F(VstPluginScan, DISABLED_ProgramThatEndsWhileItsWorkerProbes) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty()) << "the program of another case";
  vst::VstScanWorker worker(ProbeProgram(), {folder + "/vst"}, kPatientDeadlineMs);
  pid_t probe = 0;
  kova::test::PollUntil([&] { return (probe = kova::test::ProbeOf(folder + "/vst")) > 0; });
  LeaveNote(folder, "probe", std::to_string(probe));
  _exit(0);
}

TEST_F(VstPluginScan, AProbeEndsWithTheProgramThatStartedIt) {
  TempDir dir;
  const std::string hanging = CopyVariant("hanging_entry", dir.file("vst"), "a-hang.so");
  // A program that ends while its scan's worker waits on a hanging plug-in's probe: it does
  // not wait for the worker, which has no time left to kill the probe.
  const pid_t program = StartProgramCase("DISABLED_ProgramThatEndsWhileItsWorkerProbes", dir.path());
  ASSERT_GT(program, 0);
  const pid_t probe = ProbeTheProgramTells(dir.path(), program);
  const int status = EndOf(program);
  ASSERT_GT(probe, 0) << "the probe did not start\n" << kova::test::ReadFileBytes(dir.file("output"));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  const auto probeRuns = [&] {
    const char state = kova::test::ProcessState(probe);
    return state != 0 && state != 'Z';
  };
  EXPECT_TRUE(kova::test::PollUntil([&] { return !probeRuns(); }))
      << "the probe runs on after its program";
  if (probeRuns()) kill(probe, SIGKILL);

  // A probe whose program has gone before the probe could be told to end with it: no one
  // reads its answer any more.
  int answer[2];
  ASSERT_EQ(pipe(answer), 0);
  close(answer[0]);
  // The copy only starts the probe: it calls nothing that may take a lock.
  const std::string probeProgram = ProbeProgram();
  const pid_t late = fork();
  ASSERT_GE(late, 0);
  if (late == 0) {
    dup2(answer[1], vst::kProbeAnswerFd);
    execl(probeProgram.c_str(), probeProgram.c_str(), hanging.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(answer[1]);
  int lateStatus = 0;
  const bool ended =
      kova::test::PollUntil([&] { return waitpid(late, &lateStatus, WNOHANG) == late; });
  EXPECT_TRUE(ended) << "the probe of a gone program runs on";
  if (!ended && kill(late, SIGKILL) == 0) waitpid(late, &lateStatus, 0);
}

// The program of AProgramEndsWhileTheWorkerItDroppedIsStuck: it ends as a program ends, its
// exit handlers and destructors run.
TEST_F(VstPluginScan, DISABLED_ProgramThatDropsItsStuckWorkerAndEnds) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty()) << "the program of another case";
  auto worker = std::make_unique<vst::VstScanWorker>(
      ProbeProgram(), std::vector<std::string>{folder + "/vst"}, kPatientDeadlineMs);
  pid_t probe = 0;
  kova::test::PollUntil([&] { return (probe = kova::test::ProbeOf(folder + "/vst")) > 0; });
  LeaveNote(folder, "probe", std::to_string(probe));
  kova::test::PollUntil([&] { return fs::exists(folder + "/go"); });
  worker.reset();
  std::exit(0);
}

TEST_F(VstPluginScan, AProgramEndsWhileTheWorkerItDroppedIsStuck) {
  TempDir dir;
  CopyVariant("hanging_entry", dir.file("vst"), "a-hang.so");
  // A program that drops its scan's worker, stuck on its probe's end, and ends: under the
  // address checker a use of freed memory makes the end a failure.
  const pid_t program =
      StartProgramCase("DISABLED_ProgramThatDropsItsStuckWorkerAndEnds", dir.path());
  ASSERT_GT(program, 0);
  const pid_t probe = ProbeTheProgramTells(dir.path(), program);
  std::optional<kova::test::ProbeEndHeld> held;
  if (probe > 0) held.emplace(probe, std::chrono::seconds(60));
  LeaveNote(dir.path(), "go", "go");
  const int status = EndOf(program);
  ASSERT_GT(probe, 0) << "the probe did not start\n" << kova::test::ReadFileBytes(dir.file("output"));
  if (!held->Attached()) GTEST_SKIP() << "this system lets no process trace the probe";
  EXPECT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(held->Holding()) << "the program ended only once the worker was let go";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "wait status " << status << "\n"
      << kova::test::ReadFileBytes(dir.file("output"));
}

}  // namespace
