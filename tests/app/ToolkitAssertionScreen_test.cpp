// An assertion of the toolkit's in the program the DJ runs is one line of its output, and the
// program goes on: no box comes up whose Stop would end it with nothing of the session saved.
// The real program runs as a child on a user's data folder whose plug-in list (edited by hand,
// say) names a plug-in without a name: the toolkit asserts on the effect-add menu's entry with
// no label when the start builds the menu. The DJ then picks a plug-in from that menu with the
// skin's own button and the keys, and closes with the close button, all through the display
// server.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "app/ToolkitAssertions.h"
#include "fixtures/ChildProgramFixture.h"
#include "fixtures/ChildProgramRig.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/EarlierRunChildProgramFixture.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/PluginMenuSteps.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"

// Last: the X headers' macros would clash with names above.
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using kova::test::ChildProgramRig;
using kova::test::PollUntil;
using kova::test::Screen;
using kova::test::XWindow;

// What the toolkit's own checks of a menu entry's label say.
const char kEmptyLabelCondition[] = "wxIsStockID(GetId())";
const char kEmptyLabelMessage[] = "A non-stock menu item with an empty label?";
const char kNoStockLabelMessage[] = "invalid stock item ID";

// The lines of text that hold part.
std::vector<std::string> LinesHolding(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

std::string Titles(const std::vector<kova::test::ShownDialog>& dialogs) {
  std::string titles;
  for (const auto& dialog : dialogs) titles += "'" + dialog.title + "' ";
  return titles;
}

class ToolkitAssertionScreen : public kova::test::EarlierRunChildProgramFixture {};

TEST_F(ToolkitAssertionScreen, AnAssertionIsOneLineOfOutputAndTheProgramGoesOnWithoutABox) {
  const std::string track = dir_.file("track.wav");
  ASSERT_TRUE(kova::test::WriteWav(track, kova::test::MakeSine(440.0, 2.0)));
  const std::vector<wxPoint> controls =
      kova::test::EarlierRunWithATrack(track, {{"fx_add", 0}, {"close", -1}});
  ASSERT_EQ(controls.size(), 2u);
  const wxPoint addInWindow = controls[0];
  closeInWindow_ = controls[1];
  ASSERT_NE(addInWindow, wxDefaultPosition);
  ASSERT_NE(closeInWindow_, wxDefaultPosition);
  // Written after the earlier run, whose close writes the list it found.
  kova::test::WriteFoundPluginFiles(
      env_, {{"Gain", kova::test::TestFxPath("gain")}, {"", kova::test::TestFxPath("gain")}});

  Screen screen;
  ASSERT_TRUE(screen.ok());
  ChildProgramRig& program = StartTheProgram(env_.home(), kova::test::Audio::kNullOutput);
  ASSERT_TRUE(program.started());
  const auto asserted = [&] {
    return program.Log().find(kova::app::kToolkitAssertionMark) != std::string::npos;
  };

  // The start runs through with no box of any kind: the toolkit's assertion is in the output
  // by the time the main window shows alone.
  XWindow mainWindow = 0;
  std::vector<kova::test::ShownDialog> boxes;
  ASSERT_TRUE(PollUntil([&] {
    boxes = screen.DialogsOf(program.pid());
    if (program.Ended() || !boxes.empty()) return true;
    mainWindow = screen.FullScreenWindowOf(program.pid());
    return mainWindow && asserted();
  })) << "the main window or the assertion did not come\n"
      << program.Log();
  ASSERT_FALSE(program.Ended()) << program.Log();
  ASSERT_TRUE(boxes.empty()) << "boxes: " << Titles(boxes) << "\n" << program.Log();

  // The DJ presses deck A's effect-add button: the plug-in menu pops up at the pointer. A click
  // the window took before it was ready is made again, but only after a generous while: a
  // second click while the menu is on its way would close it again.
  wxPoint button;
  XWindow menu = 0;
  ASSERT_TRUE(PollUntil(
      [&] {
        button = screen.Origin(mainWindow) + addInWindow;
        screen.Click(button.x, button.y);
        return PollUntil(
            [&] {
              const XWindow top = screen.TopAt(button.x + 8, button.y + 8);
              if (top == mainWindow || !screen.IsPopup(top)) return false;
              menu = top;
              return true;
            },
            10s);
      },
      60s))
      << "no menu came up at " << button.x << ", " << button.y << "\n"
      << screen.Describe() << program.Log();
  // The keys go to the menu's window, whether or not it holds the keyboard yet; the pointer
  // stays off the menu. The first Down marks the scan entry, the next steps over the separator
  // to the first plug-in, and Return chooses it.
  const wxPoint offTheMenu = screen.Origin(mainWindow) + wxPoint(2, 2);
  for (const kova::test::XKeySym key : {XK_Down, XK_Down, XK_Return}) {
    screen.Key(key, menu, offTheMenu);
  }
  EXPECT_TRUE(PollUntil([&] { return !screen.IsPopup(menu); })) << "the menu took the choice";

  // The close button asks whether to exit, the only box of the run; Return says yes, and the
  // close saves the session.
  const kova::test::ShownDialog question =
      kova::test::ClickCloseUntilAsked(screen, program, mainWindow, closeInWindow_);
  ASSERT_FALSE(program.Ended()) << program.Log();
  ASSERT_NE(question.window, 0u) << screen.Describe() << program.Log();
  boxes = screen.DialogsOf(program.pid());
  ASSERT_EQ(boxes.size(), 1u) << "boxes: " << Titles(boxes) << "\n" << program.Log();
  screen.Key(XK_Return, question.window, question.where.GetPosition() + wxPoint(5, 5));
  int status = 0;
  ASSERT_TRUE(program.WaitForEnd(&status)) << program.Log();
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status) << "\n"
                                    << program.Log();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "exit status " << WEXITSTATUS(status) << "\n"
      << program.Log();

  // The entry without a label makes the toolkit assert twice: on the label, then on the stock
  // label it falls back to, which an id of the program's own does not have. Each is one line
  // that names the toolkit's check and what it says.
  const std::string log = program.Log();
  const std::vector<std::string> lines = LinesHolding(log, kova::app::kToolkitAssertionMark);
  ASSERT_EQ(lines.size(), 2u) << log;
  EXPECT_NE(lines[0].find(kEmptyLabelCondition), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(kEmptyLabelMessage), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(kNoStockLabelMessage), std::string::npos) << lines[1];

  // The plug-in the DJ chose from the menu is in deck A's chain, as the close saved it.
  const std::string chain = kova::test::ReadFileBytes(env_.dataFile("Settings/fx_decka.tfx"));
  EXPECT_EQ(LinesHolding(chain, "<effect id=").size(), 1u) << chain;
  EXPECT_NE(chain.find("<effect id=\"0\""), std::string::npos) << chain;
  EXPECT_NE(chain.find("name=\"Gain\""), std::string::npos) << chain;
}

}  // namespace
