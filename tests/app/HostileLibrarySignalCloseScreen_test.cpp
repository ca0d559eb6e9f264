// A library file that declares a document type with a megabyte entity used in every song's
// fields: the started program keeps it aside without expanding anything, and a signal's close
// still ends in a few seconds and writes no larger a library than the songs it holds. The real
// program runs as a child on a fresh home folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "fixtures/ChildProgramFixture.h"
#include "fixtures/ChildProgramRig.h"
#include "fixtures/HostileXml.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kova::test::PollUntil;
using kova::test::ChildProgramRig;

// A close asked for by a signal ends within this, however large the files are.
constexpr auto kSignalClose = 10s;

std::string LibraryWithAMegabyteEntity() {
  std::string text = kova::test::XmlStoreHead({"list", nullptr});
  text += "<!--" + std::string(300 * 1024, 'c') + "-->\n";
  text += "<!DOCTYPE list [\n" + kova::test::MegabyteEntityDeclarations("big") + "]>\n";
  text += "<list version=\"100\" count=\"1000\">\n";
  for (int n = 0; n < 1000; ++n) {
    text += "<song numb=\"" + std::to_string(n + 1) +
            "\" arti=\"&big;\" titl=\"&big;\" fnam=\"/music/" + std::to_string(n) +
            ".mp3\" />\n";
  }
  return text + "</list>\n";
}

class HostileLibrarySignalCloseScreen : public kova::test::ChildProgramFixture {};

TEST_F(HostileLibrarySignalCloseScreen, AMegabyteEntityIsNotExpandedAndASignalCloseEndsSoon) {
  const std::string text = LibraryWithAMegabyteEntity();
  const std::string library =
      dir_.write("home/Documents/KOVA-SOR/Database/Database.twl", text);
  const std::string aside = library + ".damaged-1";
  ChildProgramRig& program = StartTheProgram(kova::test::Audio::kNullOutput);
  ASSERT_TRUE(program.started());
  // Start-up has read the library once the file is kept aside.
  ASSERT_TRUE(PollUntil([&] { return program.Ended() || fs::exists(aside); }))
      << "the library was not kept aside\n" << program.Log();
  ASSERT_FALSE(program.Ended()) << program.Log();

  program.Signal(SIGTERM);
  ASSERT_TRUE(PollUntil([&] { return program.Ended(); }, kSignalClose))
      << "the close takes longer than " << kSignalClose.count() << " s\n" << program.Log();
  EXPECT_TRUE(WIFEXITED(program.status()) && WEXITSTATUS(program.status()) == 0)
      << program.Log();
  EXPECT_EQ(kova::test::ReadFileBytes(aside), text) << "kept aside as it was";
  std::error_code error;
  const auto written = fs::file_size(library, error);
  if (!error) {
    EXPECT_LT(written, 16384u) << "the library written at the close holds no song";
  }
}

}  // namespace
