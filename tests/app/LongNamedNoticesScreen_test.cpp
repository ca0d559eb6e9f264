// Notices that name files of long names keep to the screen and show each name whole: the
// started program (default skin, its own seams, the toolkit's real boxes) under a window manager
// on a 1440 x 900 and on a 1366 x 768 display. Two playlists of the DJ's, named with 251 bytes of
// one-byte and of two-byte letters without a space, have damaged files: the start tells each in
// a "Damaged file" box, whose rows, joined, give back the file's name, the name it was kept under
// and the list's name as the DJ knows it; the close, which cannot write one of them, names it and
// its list in a box of its own. Every box lies inside the work area, its buttons and title bar
// with it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/timer.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZLanguages.h"
#include "fixtures/MessageListSteps.h"
#include "fixtures/ModalWindowSteps.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "platform/DialogPlace.h"
#include "platform/DisplayModes.h"

namespace {

namespace fs = std::filesystem;
using kova::test::Text;
using kova::test::WriteFileBytes;

// Bounds a hang, never a measure of speed.
constexpr int kPatienceMs = 60000;

// A name of bytes bytes of letter (one letter of one or more bytes) and its capital, with no
// place to break: no space, no hyphen, no '/'.
std::string NameOf(const std::string& letter, const std::string& capital, size_t bytes) {
  std::string name;
  while (name.size() + capital.size() + letter.size() <= bytes) name += capital + letter;
  return name;
}

std::string Joined(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}

// A box the DJ met: its title, its text (rows joined as they show, a box's lines one after
// another), and where the display server shows it, its frame with it.
struct SeenBox {
  std::string title;
  std::string text;
  wxRect frame;
  bool listBox = false;
  // For the box of a list: each line's rows fit the lines' pane.
  bool rowsInsideThePane = true;
};

// The DJ's hands at every box the program shows while they exist: each is read, then answered
// with a click on Yes when it asks, else on OK, through the display server. Steps run from a
// timer, inside the boxes' own loops.
class HandsAtTheBoxes {
 public:
  HandsAtTheBoxes() {
    steps_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    steps_.Start(50);
  }
  ~HandsAtTheBoxes() { steps_.Stop(); }
  const std::vector<SeenBox>& seen() const { return seen_; }

 private:
  void Step() {
    if (stepping_) return;
    stepping_ = true;
    const kova::test::ShownMessageList list = kova::test::ShownMessageListBox();
    GtkWidget* window = kova::test::ShownModalWindow();
    if (list.box && list.box != lastList_ && list.box->IsShownOnScreen()) {
      lastList_ = list.box;
      SeenBox box;
      box.title = list.title;
      box.text = list.Text();
      box.listBox = true;
      box.frame = kova::test::ServerPlaceWhenSettled(list.box);
      const wxRect pane = list.pane->GetScreenRect();
      for (wxWindow* line : list.lineTexts) {
        if (!pane.Contains(line->GetScreenRect())) box.rowsInsideThePane = false;
      }
      seen_.push_back(box);
      kova::test::RealClickInTheMiddle(list.ok);
    } else if (window && window != lastBox_ && GTK_IS_MESSAGE_DIALOG(window) &&
               kova::test::WindowHasTheKeyboard(window)) {
      lastBox_ = window;
      SeenBox box;
      const gchar* title = gtk_window_get_title(GTK_WINDOW(window));
      box.title = title ? title : "";
      gchar* text = nullptr;
      g_object_get(window, "text", &text, nullptr);
      box.text = text ? text : "";
      g_free(text);
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gtk_widget_get_window(window), &frame);
      box.frame = wxRect(frame.x, frame.y, frame.width, frame.height);
      seen_.push_back(box);
      if (!kova::test::ClickTheAnswer(window, GTK_RESPONSE_YES)) {
        kova::test::ClickTheAnswer(window, GTK_RESPONSE_OK);
      }
    }
    stepping_ = false;
  }

  wxTimer steps_;
  std::vector<SeenBox> seen_;
  bool stepping_ = false;
  const wxDialog* lastList_ = nullptr;
  const GtkWidget* lastBox_ = nullptr;
};

class LongNamedNotices
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs> {
 protected:
  void SeeEveryNameWhole() {
    ASSERT_TRUE(RunAWindowManager());
    const wxRect screen = wxDisplay(0u).GetGeometry();
    UseDisplay(kova::platform::DisplayMode{screen.width, screen.height, 24, 60});
    // File names of 255 bytes with their ".twl"; the lists' names as the DJ gave them.
    const std::string oneByte = NameOf("a", "W", 251);
    const std::string twoBytes = NameOf("\xC3\xA9", "\xC3\x89", 251);
    const std::string oneByteFile = env_.dataFile("Playlists/" + oneByte + ".twl");
    const std::string twoBytesFile =
        env_.dataFile("Playlists/" + std::string(twoBytes.size(), '_') + ".twl");
    WriteFileBytes(env_.dataFile("Database/lists.twx"),
                   "<?xml version=\"1.0\"?>\n<lists version=\"100\">\n"
                   "<list name=\"Music\" type=\"1\" />\n<list name=\"" + oneByte +
                       "\" type=\"0\" />\n<list name=\"" + twoBytes + "\" type=\"0\" />\n"
                       "</lists>\n");
    WriteFileBytes(env_.dataFile("Database/Music.twl"),
                   "<?xml version=\"1.0\"?>\n<list><song titl=\"One\" /></list>\n");
    // Cut short by a crash: nothing reads of either.
    for (const std::string& file : {oneByteFile, twoBytesFile}) {
      WriteFileBytes(file, "<?xml version=\"1.0\"?>\n<list><song ti");
    }

    std::vector<SeenBox> seen;
    {
      HandsAtTheBoxes hands;
      ASSERT_TRUE(StartTheProgram());
      kova::test::WaitUntilTheMainWindowStaysPut();
      seen = hands.seen();
    }
    const wxRect area = kova::platform::WorkAreaOf(MainFrame);
    const std::string damaged = GetTextByName("txt_store_notice_title").utf8_string();
    std::vector<SeenBox> notices;
    for (const SeenBox& box : seen) {
      if (box.title == damaged) notices.push_back(box);
    }
    ASSERT_EQ(notices.size(), 2u) << "one notice a damaged list";
    struct Told {
      std::string file;
      std::string list;
    };
    for (const Told& told : {Told{oneByteFile, oneByte}, Told{twoBytesFile, twoBytes}}) {
      SCOPED_TRACE(told.list);
      const auto notice = std::find_if(notices.begin(), notices.end(), [&](const SeenBox& box) {
        return Joined(box.text).find(told.file) != std::string::npos;
      });
      ASSERT_NE(notice, notices.end()) << "the file's name shows whole";
      const std::string text = Joined(notice->text);
      // Where it was kept: the name as the file system took it, its start with ".damaged-1".
      const std::string folder = fs::path(told.file).parent_path().string() + "/";
      const size_t aside = text.find(folder, text.find(told.file) + told.file.size());
      ASSERT_NE(aside, std::string::npos) << notice->text;
      const size_t end = text.find(".damaged-1", aside);
      ASSERT_NE(end, std::string::npos) << notice->text;
      const std::string asideName = text.substr(aside + folder.size(), end + 10 - aside - folder.size());
      EXPECT_TRUE(fs::is_regular_file(folder + asideName)) << asideName;
      EXPECT_NE(text.find(told.list), std::string::npos) << "the list as the DJ knows it";
      EXPECT_TRUE(area.Contains(notice->frame))
          << "work area " << Text(area) << ", box " << Text(notice->frame);
    }

    // A folder stands where the one-byte list's file goes: the close cannot write it.
    fs::create_directories(oneByteFile + "/in the way");
    seen.clear();
    {
      HandsAtTheBoxes hands;
      auto* close = kova::test::Control<QZCustomControl>("close");
      ASSERT_NE(close, nullptr);
      kova::test::RealClickInTheMiddle(close);
      ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame == nullptr; }, kPatienceMs));
      seen = hands.seen();
    }
    const std::string heading = GetTextByName("txt_stores_not_saved").utf8_string();
    std::vector<SeenBox> naming;
    for (const SeenBox& box : seen) {
      if (box.text.rfind(heading, 0) == 0) naming.push_back(box);
    }
    ASSERT_EQ(naming.size(), 1u) << "one box names the files not saved";
    const SeenBox& box = naming.front();
    const std::string text = Joined(box.text);
    EXPECT_NE(text.find(oneByteFile), std::string::npos) << box.text;
    EXPECT_NE(text.find(oneByte + "\xE2\x80\x9D"), std::string::npos)
        << "the list as the DJ knows it: " << box.text;
    EXPECT_TRUE(box.rowsInsideThePane);
    EXPECT_TRUE(area.Contains(box.frame)) << "work area " << Text(area) << ", box " << Text(box.frame);
  }
};

class LongNamedNotices1440x900Screen : public LongNamedNotices {};
class LongNamedNotices1366x768Screen : public LongNamedNotices {};

TEST_F(LongNamedNotices1440x900Screen, EveryBoxKeepsToTheScreenAndShowsEachNameWhole) {
  SeeEveryNameWhole();
}
TEST_F(LongNamedNotices1366x768Screen, EveryBoxKeepsToTheScreenAndShowsEachNameWhole) {
  SeeEveryNameWhole();
}

}  // namespace
