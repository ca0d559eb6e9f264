// A display test that finds no display must not pass as one that ran: under CI it fails,
// elsewhere it skips. Proved by running a display test of this very program again, as a
// child without a display.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"

extern char** environ;

namespace {

struct ChildRun {
  int exitCode = -1;
  std::string output;
};

// Runs this test program on one display test with the environment given: the display and
// CI taken away, then `extra` added.
ChildRun RunDisplayTestWithout(const std::vector<std::string>& extra,
                               const kova::test::TempDir& dir) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("CI=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const std::string log = dir.file("child.log");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=LanguageScanTest.ChoiceListsEntriesAndSelectsUsableEnglish";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  ChildRun run;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  run.output = text.str();
  return run;
}

TEST(DisplayTestsUnderCi, WithoutADisplayTheyFailUnderCiAndSkipElsewhere) {
  kova::test::TempDir dir;
  const ChildRun ci = RunDisplayTestWithout({"CI=true"}, dir);
  EXPECT_NE(ci.exitCode, 0) << ci.output;
  EXPECT_NE(ci.output.find("[  FAILED  ] LanguageScanTest.ChoiceListsEntriesAndSelectsUsableEnglish"),
            std::string::npos)
      << ci.output;
  EXPECT_NE(ci.output.find("no display"), std::string::npos) << ci.output;

  for (const char* elsewhere : {"", "CI=false"}) {
    SCOPED_TRACE(elsewhere);
    const ChildRun local =
        RunDisplayTestWithout(*elsewhere ? std::vector<std::string>{elsewhere}
                                         : std::vector<std::string>{},
                              dir);
    EXPECT_EQ(local.exitCode, 0) << local.output;
    EXPECT_NE(local.output.find("[  SKIPPED ] LanguageScanTest.ChoiceListsEntriesAndSelectsUsableEnglish"),
              std::string::npos)
        << local.output;
  }
}

}  // namespace
