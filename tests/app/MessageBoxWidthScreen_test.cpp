// A box of the started program never grows wider than 72 bold characters of the toolkit's
// font, however long a word of its message: a playlist of the DJ's named with a long word of
// narrow letters is found damaged at the start, and the box that tells of it (the toolkit's
// real box) shows the word cut into rows that fill, and keep to, that width.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/timer.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZLanguages.h"
#include "fixtures/ModalWindowSteps.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolkitWaits.h"

namespace {

constexpr int kPatienceMs = 60000;
// The widest a box's message is laid out, in bold characters of the toolkit's font.
constexpr int kMessageColumns = 72;

// A box the DJ met: its title, its text as the box shows it (rows apart), and the width the
// box's message takes as the toolkit lays it out.
struct SeenBox {
  std::string title;
  std::string text;
  int labelWidth = 0;
};

// The widest text of the box's message labels, as the box lays them out.
int WidestLabel(GtkWidget* widget) {
  int widest = 0;
  if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget)) {
    int width = 0, height = 0;
    pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(widget)), &width, &height);
    widest = width;
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next) {
      widest = std::max(widest, WidestLabel(GTK_WIDGET(child->data)));
    }
    g_list_free(children);
  }
  return widest;
}

// The DJ's hands at every box of the toolkit's while they exist: each is read, then answered
// with a click on its OK through the display server. Steps run from a timer, inside the boxes'
// own loops.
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
    GtkWidget* window = kova::test::ShownModalWindow();
    if (window && window != lastBox_ && GTK_IS_MESSAGE_DIALOG(window) &&
        gtk_widget_get_mapped(window)) {
      lastBox_ = window;
      SeenBox box;
      const gchar* title = gtk_window_get_title(GTK_WINDOW(window));
      box.title = title ? title : "";
      gchar* text = nullptr;
      g_object_get(window, "text", &text, nullptr);
      box.text = text ? text : "";
      g_free(text);
      box.labelWidth = WidestLabel(window);
      seen_.push_back(box);
      if (!kova::test::ClickTheAnswer(window, GTK_RESPONSE_OK)) {
        kova::test::ClickTheAnswer(window, GTK_RESPONSE_YES);
      }
    }
    stepping_ = false;
  }

  wxTimer steps_;
  std::vector<SeenBox> seen_;
  bool stepping_ = false;
  const GtkWidget* lastBox_ = nullptr;
};

std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    rows.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return rows;
    start = end + 1;
  }
}

class MessageBoxWidthScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs> {};

TEST_F(MessageBoxWidthScreen, ABoxIsNeverWiderThanItsSeventyTwoBoldCharacters) {
  // A name of narrow letters without a place to break, far longer than a box's row.
  std::string name;
  while (name.size() < 240) name += "il";
  const std::string file = env_.dataFile("Playlists/" + name + ".twl");
  kova::test::WriteFileBytes(env_.dataFile("Database/lists.twx"),
                             "<?xml version=\"1.0\"?>\n<lists version=\"100\">\n"
                             "<list name=\"Music\" type=\"1\" />\n<list name=\"" + name +
                                 "\" type=\"0\" />\n</lists>\n");
  kova::test::WriteFileBytes(env_.dataFile("Database/Music.twl"),
                             "<?xml version=\"1.0\"?>\n<list><song titl=\"One\" /></list>\n");
  // Cut short by a crash: the start tells the DJ it was kept aside.
  kova::test::WriteFileBytes(file, "<?xml version=\"1.0\"?>\n<list><song ti");

  std::vector<SeenBox> seen;
  {
    HandsAtTheBoxes hands;
    ASSERT_TRUE(StartTheProgram());
    kova::test::WaitUntilTheMainWindowStaysPut();
    ASSERT_TRUE(kova::test::PumpUntil([&] { return !hands.seen().empty(); }, kPatienceMs));
    seen = hands.seen();
  }
  const std::string damaged = GetTextByName("txt_store_notice_title").utf8_string();
  const auto notice = std::find_if(seen.begin(), seen.end(),
                                   [&](const SeenBox& box) { return box.title == damaged; });
  ASSERT_NE(notice, seen.end()) << "no box told of the damaged list";

  // The width of 72 bold characters of the toolkit's font, as the box's rows are measured.
  wxFont bold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  bold.MakeBold();
  wxBitmap canvas(1, 1);
  wxMemoryDC dc(canvas);
  dc.SetFont(bold);
  const int limit = dc.GetCharWidth() * kMessageColumns;
  const auto widthOf = [&dc](const std::string& text) {
    return dc.GetTextExtent(wxString::FromUTF8(text.c_str())).x;
  };
  const int widestLetter = std::max(widthOf("i"), widthOf("l"));
  // A row leaves room within the limit for the space the toolkit may set after it.
  const int room = limit - widthOf(" ");
  ASSERT_GT(room, 20 * widestLetter) << "the rows hold many letters each";

  // The rows made of the name alone (the last one may be short).
  std::vector<std::string> nameRows;
  for (const std::string& row : Rows(notice->text)) {
    if (row.size() > 8 && row.find_first_not_of("il") == std::string::npos) nameRows.push_back(row);
  }
  ASSERT_GE(nameRows.size(), 2u) << "the name is cut into rows:\n" << notice->text;
  for (size_t i = 0; i < nameRows.size(); ++i) {
    const int width = widthOf(nameRows[i]);
    EXPECT_LE(width, room) << "row " << i << " of " << limit << " px: " << nameRows[i];
    if (i + 1 < nameRows.size()) {
      EXPECT_GT(width, room - widestLetter) << "row " << i << " is filled: " << nameRows[i];
    }
  }
  EXPECT_LE(notice->labelWidth, limit) << "the box's message as the toolkit lays it out";
  EXPECT_GT(notice->labelWidth, limit / 2);
}

}  // namespace
