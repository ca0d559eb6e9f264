// A plug-in's values in deck A's chain stay exactly what they were over the program's starts
// and closes: the real program runs as a child on the user's data folder and is closed with
// its own close button, as a user does, twice; the chain file is read after each close.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>

#include "fixtures/ChildProgramFixture.h"
#include "fixtures/ChildProgramRig.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/EarlierRunChildProgramFixture.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"

// Last: the X headers' macros would clash with names above.
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kova::test::ChildProgramRig;
using kova::test::PollUntil;

// Debian's dpf-plugins-vst (scripts/install-deps.sh installs it).
const char kEq[] = "/usr/lib/vst/3BandEQ-vst.so";

// The plug-in's own values, as it answers them, that no thousandth meets: Low -23.41 dB, Mid
// 6.26 dB, High -12.08 dB, Master 17.59 dB, Low-Mid Freq 484.48 Hz and Mid-High Freq 2000 Hz;
// val is each in thousandths, the fraction dropped.
struct Param {
  int val;
  std::string exact;
};
const std::map<int, Param> kValues = {{0, {12, "0.012345712"}}, {1, {630, "0.63037956"}},
                                      {2, {248, "0.24841344"}}, {3, {866, "0.86644727"}},
                                      {4, {484, "0.48448133"}}, {5, {52, "0.05263158"}}};
constexpr int kMidHighFreq = 5;

std::string ChainFile() {
  std::string file =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
      "<effects version=\"100\">\n"
      "<effect id=\"0\" enabled=\"yes\" drywetmix=\"1000\" editorvisible=\"no\" x=\"0\" y=\"0\" "
      "type=\"110\" componentid=\"-1\" name=\"3 Band EQ\" filename=\"" +
      std::string(kEq) + "\" >\n";
  for (const auto& [id, p] : kValues) {
    file += "<param id=\"" + std::to_string(id) + "\" val=\"" + std::to_string(p.val) +
            "\" name=\"\" value=\"\" unit=\"\" exact=\"" + p.exact + "\" />\n";
  }
  return file + "</effect>\n</effects>\n\n";
}

struct Written {
  int val;
  std::string exact;
  std::string name;   // the plug-in's name for it
  std::string value;  // and its text
};

// Each parameter line of a chain file by its id.
std::map<int, Written> ParamsInFile(const std::string& bytes) {
  std::map<int, Written> params;
  const std::regex line(
      "<param id=\"(\\d+)\" val=\"(\\d+)\" name=\"([^\"]*)\" value=\"([^\"]*)\" unit=\"[^\"]*\""
      "(?: exact=\"([^\"]*)\")? />");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), line);
       it != std::sregex_iterator(); ++it) {
    params[std::stoi((*it)[1])] = Written{std::stoi((*it)[2]), (*it)[5], (*it)[3], (*it)[4]};
  }
  return params;
}

class PluginValuesScreen : public kova::test::EarlierRunChildProgramFixture {};

TEST_F(PluginValuesScreen, AChainsPluginValuesStayExactOverTwoStartsAndCloses) {
  ASSERT_TRUE(fs::exists(kEq)) << "scripts/install-deps.sh installs dpf-plugins-vst";
  // An earlier run left a library with a track, so a start asks nothing.
  ASSERT_NO_FATAL_FAILURE(RunEarlierWithATrack());
  // The plug-in list names the plug-in, and deck A's chain holds it with the DJ's values.
  const std::string chain = env_.dataFile("Settings/fx_decka.tfx");
  std::ofstream(env_.dataFile("Settings/fx_scanned.xml"), std::ios::trunc)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<exteffects version=\"100\">\n"
         "<exteffect type=\"110\" subType=\"0\" componentId=\"-1\" name=\"3 Band EQ\" filename=\""
      << kEq << "\" />\n</exteffects>\n";
  std::ofstream(chain, std::ios::trunc) << ChainFile();

  kova::test::Screen screen;
  ASSERT_TRUE(screen.ok());
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("start and close " + std::to_string(round));
    // The close button asks whether to exit; Return says yes.
    kova::test::ShownDialog question;
    ASSERT_NO_FATAL_FAILURE(
        StartAndAskToClose(screen, question, kova::test::Audio::kNullOutput));
    ChildProgramRig& program = *program_;
    screen.Key(XK_Return, question.window, question.where.GetPosition() + wxPoint(5, 5));
    ASSERT_NO_FATAL_FAILURE(
        kova::test::ExpectEndedByItsOwnClose(program, ChildProgramRig::CloseTime::kAfterStartUp));

    const std::map<int, Written> written = ParamsInFile(kova::test::ReadFileBytes(chain));
    ASSERT_EQ(written.size(), kValues.size()) << kova::test::ReadFileBytes(chain);
    for (const auto& [id, p] : kValues) {
      EXPECT_EQ(written.at(id).exact, p.exact) << "parameter " << id;
      EXPECT_EQ(written.at(id).val, p.val) << "parameter " << id;
    }
    // The close wrote the file anew, with the plug-in's own texts.
    EXPECT_EQ(written.at(kMidHighFreq).name, "Mid-High Freq");
    EXPECT_NEAR(std::strtod(written.at(kMidHighFreq).value.c_str(), nullptr), 2000.0, 1e-3)
        << "in Hz, as the plug-in tells it";
  }
}

}  // namespace
