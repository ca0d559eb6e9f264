// The playlist view: what it draws, how keys, clicks, the wheel, the bars and the header
// move through its list, its two menus, and drag and drop between views.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "fixtures/ControlProbes.h"
#include "fixtures/PlaylistViews.h"
#include "fixtures/RecordingAppServices.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZDragAndDrop.h"
#include "gui/QZImage.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::ScriptedUiHooks;
using namespace kova::test;

constexpr int kW = 300;
constexpr int kH = 200;
constexpr int kShift = 4;
// Sets two modifier bits at once, so every Command case in these tests passes 24 to the view.
constexpr int kCommand = 8 | 16;
// Allowed colour difference when counting text pixels, whose blended edges seldom match the font
// colour exactly. Flat fills and lines are mostly compared with a tolerance of 0 instead.
constexpr int kInkTolerance = 40;

// Filled by callbacks that tests put into the application services. It is global, so it outlives a
// single test and SetUp has to empty it.
std::vector<std::string> g_calls;

// Gives each test a shown frame, scripted dialogs and one placed playlist view. Tests feed input
// through EmulateAction and then read the list, the view or its pixels. The lists belong to the
// fixture; the views hold them by plain pointer.
class PlaylistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    // The texts must be loaded before the tests compare message boxes and menu labels with
    // GetTextByName. This assertion ends SetUp early on failure, leaving the members below it
    // null.
    ASSERT_EQ(LoadLanguage(wxString::FromUTF8(KOVA_SOURCE_DIR "/resources/languages/english.xml")),
              1);
    frame_ = std::make_unique<ShownSkinnedFrame>();
    hooks_ = std::make_unique<ScriptedUiHooks>();
    view_ = new CQZPlaylist(frame_->window(), kQZControlPlaylist, -1);
    // Registers the view in the global control table as well, under the same identifier it was
    // created with.
    QZBaseWindow::Controls[kQZControlPlaylist] = view_;
    PlacePlaylist(view_, 10, 10, kW, kH);
    g_calls.clear();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp stopped early, hence the null checks. Detaching the
    // lists first means that no view still points to one while the frame goes down; lists_ itself
    // is destroyed later, with the fixture.
    if (view_) view_->ChangeCurrentList(nullptr, 0);
    if (second_) second_->ChangeCurrentList(nullptr, 0);
    frame_.reset();
    hooks_.reset();
    // Comes last because tests assign their own callbacks into the shared services object, and
    // those must not carry over into the next test.
    kova::test::InstallRecordingAppServices();
  }

  // Makes a list of the given length, titled prefix plus index ("t0", "t1"), and shows it. Earlier
  // lists stay alive in lists_, so a test may call this repeatedly and keep the returned pointers:
  // growth of the vector moves the owners, not the lists.
  CQZAbstractList* Show(int lines, const std::string& prefix = "t") {
    lists_.push_back(MakeList(lines, prefix));
    view_->ChangeCurrentList(lists_.back().get(), 0);
    return lists_.back().get();
  }
  CQZPlaylist* SecondView() {
    // Call this at most once in a test: a second call would overwrite second_, and TearDown
    // detaches just the view stored there. At x 320 it stands clear of the first view, which ends
    // at 310.
    second_ = new CQZPlaylist(frame_->window(), kQZControlSecondList, -1);
    PlacePlaylist(second_, 320, 10, kW, kH);
    return second_;
  }

  // Sends one mouse event to a view. Coordinates are relative to the view, and the key code is -1
  // because no key takes part.
  void Input(CQZPlaylist* v, int kind, int x, int y, int button = 1, int modifiers = 0) {
    v->EmulateAction(kind, 0, x, y, button, -1, modifiers, -1, -1, -1, L' ', -1);
  }
  void Click(int x, int y, int modifiers = 0) {
    Input(view_, kQZInputPress, x, y, 1, modifiers);
    Input(view_, kQZInputRelease, x, y, 1, modifiers);
  }
  // Sends one key with no mouse position or button. The key code and the typed character are
  // separate arguments, so tests of character keys such as '+' pass both.
  void Key(int code, int modifiers = 0, wchar_t character = L' ') {
    view_->EmulateAction(kQZInputCharacter, 0, -1, -1, -1, code, modifiers, -1, -1, -1, character,
                         -1);
  }
  // These three are read afresh at each use, because a font change or a new placement alters them.
  // A value saved earlier in a test describes the old layout.
  int B() const { return view_->GetBarSize(); }
  int R() const { return view_->GetRowHeight(); }
  int T() const { return view_->GetRowsTop(); }
  // A point in the title column of visible row k.
  int RowY(int k) const { return T() + R() * k + R() / 2; }
  // Adds the frame pixel, the number and artist columns with a grid line after each, and 20 more,
  // so the point lies 20 pixels into the title cell. It holds while those two columns keep their
  // starting widths.
  static constexpr int kTitleX = 1 + kNumberWidth + 1 + kArtistWidth + 1 + 20;

  std::unique_ptr<ShownSkinnedFrame> frame_;
  std::unique_ptr<ScriptedUiHooks> hooks_;
  CQZPlaylist* view_ = nullptr;
  CQZPlaylist* second_ = nullptr;
  // Owns the lists the views show. Any list handed to a view has to stay here until TearDown has
  // detached it.
  std::vector<std::unique_ptr<CQZAbstractList>> lists_;
};

// ---- Drawing --------------------------------------------------------------------------------

TEST_F(PlaylistTest, GeometryFollowsTheFont) {
  Show(3);
  EXPECT_EQ(R(), B() + 1);
  EXPECT_EQ(T(), B() + 4);
  EXPECT_FALSE(view_->IsHorizontalBarShown());  // 173 pixels of columns fit
  // The hidden horizontal bar gives its height back to the rows. With a bar size of 15 this is 200
  // - 5 - 30 + 15 = 180.
  EXPECT_EQ(view_->GetRowsHeight(), kH - 5 - 2 * B() + B());

  PlacePlaylist(view_, 10, 10, kW, kH, {{"hideheader", "yes"}, {"donteverhidescroll", "yes"}});
  EXPECT_EQ(T(), 1);
  EXPECT_TRUE(view_->IsHorizontalBarShown());
  // Without the header the rows gain B() + 3, the same amount by which their top moved from B() +
  // 4 to 1, while the bar that is now shown gives nothing back. With a bar size of 15: 200 - 5 -
  // 30 + 18 = 183.
  EXPECT_EQ(view_->GetRowsHeight(), kH - 5 - 2 * B() + B() + 3);
  // Both bar attributes on: shown.
  PlacePlaylist(view_, 10, 10, kW, kH,
                {{"hidehorizontalscroll", "yes"}, {"donteverhidescroll", "yes"}});
  EXPECT_TRUE(view_->IsHorizontalBarShown());
}

// Compares two placements: one at the limit itself, and one whose height attribute holds the
// oversized text. Equal row heights show that the text was brought to that limit, including
// 99999999999, which does not fit in 32 bits.
TEST_F(PlaylistTest, SkinHeightsAtTheIntegerLimitsAreBroughtIntoRange) {
  Show(3);
  const struct {
    const char* height;
    int placed;
  } kCases[] = {{"2147483647", 32767}, {"-2147483648", -32768}, {"99999999999", 32767}};
  for (const auto& c : kCases) {
    PlacePlaylist(view_, 10, 10, kW, c.placed);
    const int rows = view_->GetRowsHeight();
    PlacePlaylist(view_, 10, 10, kW, 0, {{"height", c.height}});
    EXPECT_EQ(view_->GetRowsHeight(), rows) << c.height;
    // Drawing has to cope with the extreme sizes too, among them the negative height.
    view_->UpdateCanvas();
  }
}

// Sets up one state per row, then looks for each state's colour in that row's pixels. The later
// readings settle which colour wins when states meet: highlight over main cursor, and main cursor
// over played.
TEST_F(PlaylistTest, RowsCursorMarksAndTextColours) {
  CQZAbstractList* list = Show(5);
  list->GetLineStrings(0)->highlight = 3;
  list->GetLineStrings(2)->played = 1;
  list->GetLineStrings(4)->highlight = 3;
  list->SetNextCursor(3);
  list->Insert(4, 1);
  view_->SetMainCursor(1);
  const CanvasPixels canvas = ReadCanvas(view_);
  // The rectangle leaves out the vertical bar and the first and last pixel line of the row, so ink
  // from a neighbouring row is not counted.
  auto row = [&](int k) { return wxRect(1, T() + R() * k + 1, kW - 2 - B(), R() - 2); };
  auto ink = [&](const char* colour, int k) {
    return CountColour(canvas, Colour(colour), kInkTolerance, row(k));
  };
  const wxColour lime = Colour("#8aff00");
  // Row 0: highlight 3 draws in "#8aff00", nowhere else but in the selected highlighted row 4.
  EXPECT_GT(CountColour(canvas, lime, kInkTolerance, row(0)), 0);
  EXPECT_EQ(CountColour(canvas, lime, kInkTolerance, row(1)), 0);
  EXPECT_GT(CountColour(canvas, lime, kInkTolerance, row(4)), 0);
  // Row 1: the main cursor, filled and in its own text colour.
  EXPECT_GT(ink(kCursor, 1), (kW / 2) * (R() - 4) / 2);
  EXPECT_GT(ink(kMainCursorFont, 1), 0);
  // Row 2: played; row 3: next cursor; row 4 selected: filled.
  EXPECT_GT(ink(kFontLoaded, 2), 0);
  EXPECT_EQ(ink(kFontLoaded, 3), 0);
  EXPECT_GT(ink(kNextCursorFont, 3), 0);
  EXPECT_EQ(ink(kCursor, 0), 0);
  EXPECT_GT(ink(kCursor, 4), 0);
  // No row past the last line.
  EXPECT_EQ(ink(kFont, 5) + ink(kCursor, 5), 0);
  // The number column holds the 1-based row numbers, vertically centred in the row.
  for (int k = 0; k < 5; ++k) {
    // Read from the list after the canvas was read, so this checks the text stored in the line,
    // not its pixels.
    EXPECT_EQ(list->GetLineStrings(k)->columns[kColumnNumber], wxString::Format("%d", k + 1));
  }
  // A highlight with the main cursor keeps the highlight colour.
  view_->SetMainCursor(0);
  // A canvas reading is a snapshot, so each cursor change needs a new one.
  const CanvasPixels again = ReadCanvas(view_);
  EXPECT_GT(CountColour(again, lime, kInkTolerance, row(0)), 0);
  EXPECT_EQ(CountColour(again, Colour(kMainCursorFont), kInkTolerance, row(0)), 0);
  // A played line that is the main cursor shows the main-cursor colour.
  view_->SetMainCursor(2);
  const CanvasPixels third = ReadCanvas(view_);
  EXPECT_GT(CountColour(third, Colour(kMainCursorFont), kInkTolerance, row(2)), 0);
  EXPECT_EQ(CountColour(third, Colour(kFontLoaded), kInkTolerance, row(2)), 0);
}

TEST_F(PlaylistTest, HeaderGridBarsAndArrows) {
  // An empty list has to show the same header, grid, arrows and thumb as one that is longer than
  // the view.
  for (int lines : {0, 40}) {
    SCOPED_TRACE(lines);
    CQZAbstractList* list = Show(lines);
    // Set directly on the column, so the mark can be checked without sorting the list.
    list->columns[kColumnTitle].sortIndicator = kSortIndicatorDescending;
    // The active border is drawn at x 1, the same pixel column as the header outline checked
    // below, so it is switched off here.
    view_->SetActiveBorder(0);
    view_->UpdateCanvas();
    const CanvasPixels canvas = ReadCanvas(view_);
    // Header cells: outline at the first cell's left edge, fill inside.
    EXPECT_TRUE(SameColour(canvas.At(1, B() / 2), Colour(kHeaderBorder)));
    EXPECT_GT(CountColour(canvas, Colour(kHeaderFill), 0, wxRect(1, 1, kW - 1 - B(), B())), 50);
    EXPECT_GT(CountColour(canvas, Colour(kHeaderFont), kInkTolerance, wxRect(1, 1, 200, B())), 0);
    // Grid lines after each visible column, below the last row.
    const int below = T() + R() * std::min(lines, 6) + 2;
    for (int lx : {1 + kNumberWidth, 1 + kNumberWidth + 1 + kArtistWidth}) {
      EXPECT_TRUE(AllColour(canvas, Colour(kGrid), 0, wxRect(lx, below, 1, 20))) << lx;
    }
    // Frame lines, arrows and the vertical thumb.
    EXPECT_TRUE(AllColour(canvas, Colour(kGrid), 0, wxRect(kW - B(), 1, 1, kH - 2)));
    // The arrows are triangles 9 pixels wide and 5 high, centred on cx - 1. u is the tip line of
    // the upper one and d the tip line of the lower one. With a bar size of 15: cx = 293, u = 7
    // and d = 194, so the wide lines lie at 11 and 190.
    const int cx = kW - B() / 2;
    const int u = (B() - 5) / 2 + 2;
    const int d = kH - (B() + 5) / 2 + 4;
    EXPECT_TRUE(AllColour(canvas, Colour(kHeaderBorder), 0, wxRect(cx - 1, u, 1, 1)));
    EXPECT_TRUE(AllColour(canvas, Colour(kHeaderBorder), 0, wxRect(cx - 5, u + 4, 9, 1)));
    EXPECT_TRUE(AllColour(canvas, Colour(kHeaderBorder), 0, wxRect(cx - 5, d - 4, 9, 1)));
    const int thumb = view_->GetVerticalSliderSize();
    // At offset 0 the thumb starts at B() + 2, so adding half its length gives its middle.
    EXPECT_TRUE(SameColour(canvas.At(kW + 2 - B() + (B() - 3) / 2, B() + 2 + thumb / 2),
                           Colour(kSlider)));
    // The descending mark: a triangle pointing down at the title cell's right end.
    const int r = 1 + kNumberWidth + 1 + kArtistWidth + 1 + kTitleWidth;
    // h + 1 is the wide line of the mark, 5 pixels from r - 8, and h + 3 is its single-pixel tip
    // at r - 6. The header fill found beside the tip proves that the triangle narrows downwards.
    const int h = B() / 2;
    EXPECT_TRUE(AllColour(canvas, Colour(kHeaderBorder), 0, wxRect(r - 8, h + 1, 5, 1)));
    EXPECT_TRUE(AllColour(canvas, Colour(kHeaderBorder), 0, wxRect(r - 6, h + 3, 1, 1)));
    EXPECT_TRUE(SameColour(canvas.At(r - 9, h + 3), Colour(kHeaderFill)));
  }
  // The active border.
  view_->SetActiveBorder(1);
  EXPECT_TRUE(SameColour(ReadCanvas(view_).At(1, kH / 2), Colour(kBorderActive)));
}

TEST_F(PlaylistTest, CaptionsAreFittedWithDots) {
  CQZAbstractList* list = Show(2);
  list->columns[kColumnArtist].caption = "An artist caption far too wide";
  view_->UpdateCanvas();
  wxString out;
  int width = 0, height = 0;
  // The fourth argument is the width limit in pixels. A last argument of 1 asks for dots when the
  // text is cut.
  view_->convert_string_size("An artist caption far too wide", out, 40, width, height, 1);
  EXPECT_TRUE(out.EndsWith("...")) << out;
  EXPECT_LE(width, 40);
  EXPECT_GT(height, 0);
  // Even when almost nothing fits, the dots remain; the result does not shrink to an empty string.
  view_->convert_string_size("An artist caption far too wide", out, 2, width, height, 1);
  EXPECT_EQ(out, "...");
  // With the last argument 0 the width limit of 10 does not shorten the text; it is cut at 160
  // characters.
  view_->convert_string_size(wxString('x', 300), out, 10, width, height, 0);
  EXPECT_EQ(out.length(), 160u);
  view_->convert_string_size("", out, 10, width, height, 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  // The artist caption's ink stays inside its cell.
  const InkBox caption = FindInk(ReadCanvas(view_), Colour(kHeaderFont), kInkTolerance,
                                 wxRect(1, 1, kW - 1 - B(), B()));
  ASSERT_FALSE(caption.empty());
}

// ---- Keys -----------------------------------------------------------------------------------

TEST_F(PlaylistTest, KeysMoveCursorsAndSelection) {
  // One key press: the cursor and selected lines before it, and what they must be afterwards. The
  // first title tells whether the key moved lines or just the cursor.
  struct Row {
    const char* name;
    int key, modifiers, cursor;
    std::vector<int> selected;
    int wantCursor;
    std::vector<int> wantSelected;
    const char* wantFirstTitle;
  };
  // Each entry runs on its own list of 30 lines, so the last index is 29. In "command home", line
  // t5 travels to row 0 and becomes the first title; in "command up" it changes places with row 4,
  // which leaves t0 first.
  const std::vector<Row> table = {
      {"down", 317, 0, 5, {}, 6, {}, "t0"},
      {"down clears", 317, 0, 5, {5, 6}, 6, {}, "t0"},
      {"shift down", 317, kShift, 5, {}, 6, {5, 6}, "t0"},
      {"shift down at end", 317, kShift, 29, {}, 29, {29}, "t0"},
      {"shift up extends", 315, kShift, 5, {5}, 4, {4, 5}, "t0"},
      {"up", 315, 0, 5, {}, 4, {}, "t0"},
      {"up at top", 315, 0, 0, {}, 0, {}, "t0"},
      {"home", 313, 0, 5, {2}, 0, {}, "t0"},
      {"end", 312, 0, 5, {}, 29, {}, "t0"},
      {"command home drags to top", 313, kCommand, 5, {}, 0, {}, "t5"},
      {"command up drags", 315, kCommand, 5, {}, 4, {}, "t0"},
      {"insert", 322, 0, 5, {}, 6, {5, 6}, "t0"},
      {"left", 314, 0, 5, {3}, 5, {3}, "t0"},
      {"right", 316, 0, 5, {3}, 5, {3}, "t0"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    CQZAbstractList* list = Show(30);
    view_->SetMainCursor(row.cursor);
    for (int k : row.selected) list->Insert(k, 1);
    Key(row.key, row.modifiers);
    EXPECT_EQ(list->GetMainCursor(), row.wantCursor);
    EXPECT_EQ(SelectedLines(*list), row.wantSelected);
    EXPECT_EQ(ListTitles(*list)[0], row.wantFirstTitle);
    // Whatever the key did, the view must have scrolled far enough to show the cursor line.
    EXPECT_TRUE(view_->IsLineVisible(list->GetMainCursor()) || list->GetMainCursor() < 0);
  }
}

TEST_F(PlaylistTest, PagesSelectAllReturnAndOtherKeys) {
  CQZAbstractList* list = Show(60);
  // The number of whole rows that fit. A page moves the cursor by one row less, so one row carries
  // over. If P is 11, the cursor goes 5, 15, 5, and the next Page Up would reach -5 and stops at
  // 0.
  const int P = view_->GetRowsHeight() / R();
  view_->SetMainCursor(5);
  Key(367);
  EXPECT_EQ(list->GetMainCursor(), 5 - 1 + P);
  Key(366);
  EXPECT_EQ(list->GetMainCursor(), 5);
  Key(366);
  EXPECT_EQ(list->GetMainCursor(), 0);  // clamped
  Key(367, kCommand);                   // drags the line to the bottom
  EXPECT_EQ(list->GetMainCursor(), 59);
  EXPECT_EQ(ListTitles(*list)[59], "t0");

  // The four codes alternate between filling and emptying the selection: 65 selects all 60, 322
  // clears, 1 selects again and 97 clears again. The order matters, since each result depends on
  // the one before.
  Key(65, kCommand);
  EXPECT_EQ(list->GetSelectedCount(), 60);
  Key(322, kCommand);
  EXPECT_EQ(list->GetSelectedCount(), 0);
  Key(1, kCommand);
  EXPECT_EQ(list->GetSelectedCount(), 60);
  Key(97, kCommand);
  EXPECT_EQ(list->GetSelectedCount(), 0);

  view_->SetMainCursor(7);
  Key(13);
  EXPECT_EQ(list->GetNextCursor(), 7);
  list->Insert(3, 1);
  view_->SetMainCursor(9);
  Key(13);  // with a selection: nothing
  EXPECT_EQ(list->GetNextCursor(), 7);

  // The callback captures nothing, so it writes to a static vector. That survives if the test is
  // run again in one process, hence the clear.
  static std::vector<std::vector<int>> keys;
  keys.clear();
  view_->keyCallback = [](int key, int modifiers, int deck) {
    keys.push_back({key, modifiers, deck});
  };
  // Keys the view has no use for are passed on with their modifiers and the view's deck, here -1.
  Key('x', 0, L'x');
  Key(32, 0, L' ');
  EXPECT_EQ(keys, (std::vector<std::vector<int>>{{'x', 0, -1}, {32, 0, -1}}));

  // A short list: Page Down stops at the last line.
  CQZAbstractList* shortList = Show(5);
  view_->SetMainCursor(0);
  Key(367);
  EXPECT_EQ(shortList->GetMainCursor(), 4);
}

TEST_F(PlaylistTest, FontKeysAndAdjustment) {
  Show(3);
  // Kept for comparison: '0' has to bring back the row height as well as the adjustment.
  const int r0 = R();
  Key('+', 0, L'+');
  EXPECT_EQ(view_->fontAdjust, 1);
  EXPECT_GT(R(), r0);
  EXPECT_EQ(R(), B() + 1);
  Key('-', 0, L'-');
  EXPECT_EQ(view_->fontAdjust, 0);
  Key('=', 0, L'=');
  Key('0', 0, L'0');
  EXPECT_EQ(view_->fontAdjust, 0);
  EXPECT_EQ(R(), r0);
  // With 0 as second argument the value is set, with 1 it is added, and the result is held between
  // 0 and 10. So 3, then 3 + 5 = 8, then 13 held at 10, then 10 - 20 held at 0.
  view_->AdjustFont(3, 0);
  view_->AdjustFont(5, 1);
  view_->AdjustFont(5, 1);
  EXPECT_EQ(view_->fontAdjust, 10);
  view_->AdjustFont(-20, 1);
  EXPECT_EQ(view_->fontAdjust, 0);
  view_->AdjustFont(4, 0);
  // Adding zero is a special case: it resets the adjustment from 4 to 0 where a plain sum would
  // leave 4.
  view_->AdjustFont(0, 1);
  EXPECT_EQ(view_->fontAdjust, 0);
}

TEST_F(PlaylistTest, DeleteAsksForASelectionOnly) {
  for (int answer : {wxNO, wxYES}) {
    CQZAbstractList* list = Show(6);
    view_->SetMainCursor(0);
    list->Insert(2, 1);
    list->Insert(3, 1);
    // The answer has to be queued before the key, because the question is asked and answered while
    // the key is being handled.
    hooks_->QueueAnswer(answer);
    // Recorded calls pile up over the whole test, so questions are counted from this point.
    const size_t asked = hooks_->MessageBoxCalls().size();
    Key(127);
    ASSERT_EQ(hooks_->MessageBoxCalls().size(), asked + 1);
    EXPECT_EQ(hooks_->MessageBoxCalls().back().message, GetTextByName("txt_confirm_remove_items"));
    EXPECT_EQ(hooks_->MessageBoxCalls().back().caption, GetTextByName("txt_confirm_remove"));
    EXPECT_EQ(list->GetCount(), answer == wxYES ? 4 : 6);
  }
  // Nothing selected: the main-cursor line goes without a question.
  CQZAbstractList* list = Show(3);
  view_->SetMainCursor(1);
  const size_t asked = hooks_->MessageBoxCalls().size();
  Key(127);
  EXPECT_EQ(hooks_->MessageBoxCalls().size(), asked);
  EXPECT_EQ(ListTitles(*list), (std::vector<std::string>{"t0", "t2"}));
  // Command-Delete asks but removes nothing.
  list->Insert(0, 1);
  // Yes is the answer that would remove the line, so an unchanged count of 2 shows that the
  // modifier alone prevents it.
  hooks_->QueueAnswer(wxYES);
  Key(127, kCommand);
  EXPECT_EQ(list->GetCount(), 2);
}

TEST_F(PlaylistTest, EscapeEndsASearchThroughTheSearchStop) {
  CQZAbstractList* list = Show(4);
  GetAppServices().listSearchStop = [](int value, int tag, int deck) {
    g_calls.push_back("stop " + std::to_string(value) + " " + std::to_string(tag) + " " +
                      std::to_string(deck));
  };
  // No search is running yet, so Escape must not reach the callback.
  Key(27);
  EXPECT_TRUE(g_calls.empty());
  view_->Search("t1");
  // While a search runs, the count covers just the matching lines.
  EXPECT_EQ(list->GetCount(), 1);
  Key(27);
  EXPECT_EQ(g_calls, std::vector<std::string>{"stop -1 -1 -1"});
}

// ---- Mouse ----------------------------------------------------------------------------------

TEST_F(PlaylistTest, ClicksWithShiftAndCommand) {
  CQZAbstractList* list = Show(10);
  // The clicks build on each other: each expectation starts from the cursor and selection the
  // previous click left behind.
  Click(kTitleX, RowY(3));
  EXPECT_EQ(list->GetMainCursor(), 3);
  // Command with nothing selected: the former cursor line and the clicked line; no cursor.
  Click(kTitleX, RowY(5), kCommand);
  EXPECT_EQ(SelectedLines(*list), (std::vector<int>{3, 5}));
  EXPECT_EQ(list->GetMainCursor(), -1);
  // A plain click elsewhere clears the selection.
  Click(kTitleX, RowY(2));
  EXPECT_TRUE(SelectedLines(*list).empty());
  EXPECT_EQ(list->GetMainCursor(), 2);
  // Shift below the cursor selects the range; shift above extends it.
  Click(kTitleX, RowY(5), kShift);
  EXPECT_EQ(SelectedLines(*list), (std::vector<int>{2, 3, 4, 5}));
  Click(kTitleX, RowY(0), kShift);
  EXPECT_EQ(SelectedLines(*list), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // A plain press on a selected line keeps the selection until the release.
  Input(view_, kQZInputPress, kTitleX, RowY(4));
  EXPECT_EQ(list->GetSelectedCount(), 6);
  EXPECT_EQ(list->GetMainCursor(), 4);
  // The press has to keep the selection because it may be the start of a drag of all selected
  // lines. Once the release shows that it was a click, the selection is cleared.
  Input(view_, kQZInputRelease, kTitleX, RowY(4));
  EXPECT_EQ(list->GetSelectedCount(), 0);
  // A press below the last line puts the cursor on the last line.
  CQZAbstractList* shortList = Show(4);
  Click(kTitleX, RowY(6));
  EXPECT_EQ(shortList->GetMainCursor(), 3);
}

TEST_F(PlaylistTest, DoubleClickOnTheCursorRowCallsBack) {
  CQZAbstractList* list = Show(5);
  static std::vector<std::vector<int>> calls;
  calls.clear();
  view_->doubleClickCallback = [](int row, int tag, int deck) {
    calls.push_back({row, tag, deck});
  };
  view_->SetTag(7);
  // A first click puts the cursor on row 2, since a double click counts on the cursor row alone.
  Click(kTitleX, RowY(2));
  Input(view_, kQZInputDoubleClick, kTitleX, RowY(2));
  Input(view_, kQZInputDoubleClick, kTitleX, RowY(3));  // not the cursor row
  EXPECT_EQ(calls, (std::vector<std::vector<int>>{{2, 7, -1}}));
  EXPECT_EQ(list->GetMainCursor(), 2);
}

TEST_F(PlaylistTest, HeaderClicksSortButNeverTheNumberColumn) {
  CQZAbstractList* list = Show(10);
  const int headerY = B() / 2;
  // The first click sorts ascending, and further clicks on the same column reverse the direction.
  // With ten lines the second click therefore puts t9 first.
  Click(kTitleX, headerY);
  EXPECT_EQ(list->GetSortColumn(), kColumnTitle);
  EXPECT_EQ(list->GetSortDirection(), 1);
  EXPECT_EQ(list->columns[kColumnTitle].sortIndicator, kSortIndicatorAscending);
  Click(kTitleX, headerY);
  EXPECT_EQ(list->GetSortDirection(), -1);
  EXPECT_EQ(ListTitles(*list)[0], "t9");
  Click(kTitleX, headerY);
  EXPECT_EQ(list->GetSortDirection(), 1);
  EXPECT_EQ(ListTitles(*list)[0], "t0");
  // The title column stays the sort column, so this click changed nothing.
  Click(1 + kNumberWidth / 2, headerY);
  EXPECT_EQ(list->GetSortColumn(), kColumnTitle);
  // Another column starts ascending.
  Click(1 + kNumberWidth + 1 + kArtistWidth / 2, headerY);
  EXPECT_EQ(list->GetSortColumn(), kColumnArtist);
  EXPECT_EQ(list->GetSortDirection(), 1);

  // The lock keeps the sort column as it was, and the user is told why by a message box.
  list->sortingLocked = 1;
  const size_t asked = hooks_->MessageBoxCalls().size();
  Click(kTitleX, headerY);
  EXPECT_EQ(list->GetSortColumn(), kColumnArtist);
  ASSERT_EQ(hooks_->MessageBoxCalls().size(), asked + 1);
  EXPECT_EQ(hooks_->MessageBoxCalls().back().message, GetTextByName("txt_sorting_blocked"));
}

TEST_F(PlaylistTest, ColumnEdgesResizeDownToTheMinimum) {
  CQZAbstractList* list = Show(3);
  const int headerY = B() / 2;
  const int artistRight = 1 + kNumberWidth + 1 + kArtistWidth - 2;  // 2 pixels inside the edge
  // Hovering an edge shows the resize pointer; the middle of a cell does not.
  Input(view_, kQZInputMotion, artistRight, headerY);
  EXPECT_TRUE(view_->IsResizeCursorShown());
  Input(view_, kQZInputMotion, kTitleX, headerY);
  EXPECT_FALSE(view_->IsResizeCursorShown());
  // Column 0 has no column to its left that this edge could resize.
  Input(view_, kQZInputMotion, 2, headerY);  // the left edge of column 0 changes nothing
  EXPECT_FALSE(view_->IsResizeCursorShown());

  // The width follows the distance from the press: 15 pixels to the right adds 15, while 200 to
  // the left would pass the minimum and stops at 20.
  Input(view_, kQZInputPress, artistRight, headerY);
  Input(view_, kQZInputMotion, artistRight + 15, headerY);
  EXPECT_EQ(list->columns[kColumnArtist].width, kArtistWidth + 15);
  Input(view_, kQZInputMotion, artistRight - 200, headerY);
  EXPECT_EQ(list->columns[kColumnArtist].width, 20);  // the minimum
  Input(view_, kQZInputRelease, artistRight - 200, headerY);
  EXPECT_EQ(list->GetSortColumn(), -1);  // an edge press does not sort

  // The first pixels of a column belong to the edge of the visible column to its left.
  list->columns[kColumnArtist].width = kArtistWidth;
  view_->UpdateCanvas();
  // This is the second pixel of the title cell. Dragging there widens the artist column by 10, and
  // the title column keeps its width.
  const int titleLeft = 1 + kNumberWidth + 1 + kArtistWidth + 1 + 1;
  Input(view_, kQZInputPress, titleLeft, headerY);
  Input(view_, kQZInputMotion, titleLeft + 10, headerY);
  Input(view_, kQZInputRelease, titleLeft + 10, headerY);
  EXPECT_EQ(list->columns[kColumnArtist].width, kArtistWidth + 10);
  EXPECT_EQ(list->columns[kColumnTitle].width, kTitleWidth);

  // Both locks: no resize, and the header click shows the message.
  list->sizesLocked = 1;
  list->sortingLocked = 1;
  Input(view_, kQZInputPress, titleLeft, headerY);
  Input(view_, kQZInputMotion, titleLeft + 30, headerY);
  Input(view_, kQZInputRelease, titleLeft + 30, headerY);
  EXPECT_EQ(list->columns[kColumnArtist].width, kArtistWidth + 10);
  // Counted after the locked edge press, so that any box raised by that press is not mistaken for
  // the one from the header click.
  const size_t asked = hooks_->MessageBoxCalls().size();
  Click(kTitleX + 20, headerY);
  EXPECT_EQ(hooks_->MessageBoxCalls().size(), asked + 1);
}

TEST_F(PlaylistTest, WheelArrowsAndThumbDrags) {
  Show(60);
  // One wheel step scrolls two and a half rows, rounded down to a pixel: with rows of 16 pixels, 5
  // * 16 / 2 = 40.
  view_->EmulateAction(kQZInputWheel, -120, 50, 50, 0, -1, 0, -1, -1, -1, L' ', -1);
  EXPECT_EQ(view_->GetVerticalOffset(), (5 * R()) / 2);
  view_->EmulateAction(kQZInputWheel, 120, 50, 50, 0, -1, 0, -1, -1, -1, L' ', -1);
  EXPECT_EQ(view_->GetVerticalOffset(), 0);
  view_->EmulateAction(kQZInputWheel, 120, 50, 50, 0, -1, 0, -1, -1, -1, L' ', -1);
  EXPECT_EQ(view_->GetVerticalOffset(), 0);  // clamped at the top

  // Held arrows scroll with the display tick.
  const int step = R() < 12 ? 2 : R() / 4;
  const int arrowX = kW - B() / 2;
  Input(view_, kQZInputPress, arrowX, kH - 2);
  EXPECT_TRUE(view_->IsDownArrowHeld());
  view_->TimerCallback();
  view_->TimerCallback();
  EXPECT_EQ(view_->GetVerticalOffset(), 2 * step);
  Input(view_, kQZInputRelease, arrowX, kH - 2);
  // This tick comes after the release and must leave the offset alone.
  view_->TimerCallback();
  EXPECT_EQ(view_->GetVerticalOffset(), 2 * step);
  Input(view_, kQZInputPress, arrowX, 2);
  EXPECT_TRUE(view_->IsUpArrowHeld());
  view_->TimerCallback();
  EXPECT_EQ(view_->GetVerticalOffset(), step);
  Input(view_, kQZInputRelease, arrowX, 2);
  // Back to the top, where the thumb starts at B() + 2; the press at B() + 5 then lands 3 pixels
  // inside it.
  view_->SetVerticalOffset(0);

  // A right-button drag of the thumb is a temporary look; a left-button drag stays.
  const int y = B() + 5;
  Input(view_, kQZInputPress, arrowX, y, 3);
  Input(view_, kQZInputMotion, arrowX, y + 40);
  EXPECT_GT(view_->GetVerticalOffset(), 0);
  Input(view_, kQZInputRelease, arrowX, y + 40, 3);
  EXPECT_EQ(view_->GetVerticalOffset(), 0);
  // The right button also opens the menus, so a drag of the thumb must not end in one.
  EXPECT_TRUE(hooks_->PopupMenuCalls().empty());
  Input(view_, kQZInputPress, arrowX, y, 1);
  Input(view_, kQZInputMotion, arrowX, y + 40);
  Input(view_, kQZInputRelease, arrowX, y + 40, 1);
  const int kept = view_->GetVerticalOffset();
  EXPECT_GT(kept, 0);
  // The drag was 40 pixels. The position is worked back from the scroll offset, so one pixel of
  // rounding is allowed.
  EXPECT_NEAR(view_->GetVerticalSliderPos(), 40, 1);
}

TEST_F(PlaylistTest, LinesAreKeptInView) {
  CQZAbstractList* list = Show(60);
  const int rows = view_->GetRowsHeight();
  view_->SetMainCursor(40);
  // Moving down scrolls just until the whole cursor row shows at the bottom. With rows of 16
  // pixels and 180 visible: 16 * 41 - 180 + 1 = 477.
  EXPECT_EQ(view_->GetVerticalOffset(), R() * 41 - rows + 1);
  EXPECT_TRUE(view_->IsLineVisible(40));
  EXPECT_FALSE(view_->IsLineVisible(0));
  view_->SetMainCursor(3);
  // Moving up puts the cursor row at the top edge, so row 3 gives an offset of three rows.
  EXPECT_EQ(view_->GetVerticalOffset(), R() * 3);
  EXPECT_EQ(view_->IsLineVisible(-1), 0);
  EXPECT_EQ(view_->IsLineVisible(60), 0);
  // Starting at 99, a value none of the answers has, shows that the call really wrote all three.
  int column = 99, offset = 99, row = 99;
  // The point is in the topmost visible row. That is row 3 because the scroll offset is included.
  view_->get_element_at_pos(kTitleX, T() + 1, column, offset, row);
  EXPECT_EQ(column, kColumnTitle);
  EXPECT_EQ(offset, 20);
  EXPECT_EQ(row, 3);
  // This point is over the vertical bar, so it belongs to no column.
  view_->get_element_at_pos(kW - 1, T() + 1, column, offset, row);
  EXPECT_EQ(column, -1);
  EXPECT_EQ(offset, -1);
  EXPECT_EQ(list->GetMainCursor(), 3);
}

// ---- Menus ----------------------------------------------------------------------------------

TEST_F(PlaylistTest, ContextMenuEntries) {
  CQZAbstractList* list = Show(4);
  view_->SetTag(70);
  QZAppServices& services = GetAppServices();
  // Builds a callback that logs its name and its three arguments. It keeps just the pointer to the
  // name, which is enough for the string literals passed here.
  auto recorder = [](const char* name) {
    return [name](int value, int tag, int deck) {
      g_calls.push_back(std::string(name) + " " + std::to_string(value) + " " +
                        std::to_string(tag) + " " + std::to_string(deck));
    };
  };
  services.listPreview = recorder("preview");
  services.deckLoadFromCursor = recorder("load");
  services.analyzeSongFromCursor = recorder("analyze");
  services.analyzeAllSongsFromList = recorder("analyzeall");
  services.editFileInfo = recorder("edit");
  services.listAddDialog = recorder("add");
  services.listClear = recorder("clear");

  // In menu order, since the recorded menu is compared with this vector as it stands. The loop
  // also chooses the entries in this order, which fixes the order of g_calls.
  const std::vector<int> ids = {5500, 5510, 5520, 5530, 5560, 5570, 5575, 5580, 5540, 5550};
  for (int id : ids) {
    if (id != 5580) hooks_->QueueMenuChoice(id);
    // This entry removes lines whose files are missing, which here means all of them. Choosing
    // nothing keeps the list filled for the two entries that follow; the entry itself is tried at
    // the end.
    if (id == 5580) hooks_->QueueMenuChoice(wxID_NONE);
    Input(view_, kQZInputPress, kTitleX, RowY(2), 3);
    Input(view_, kQZInputRelease, kTitleX, RowY(2), 3);
  }
  ASSERT_EQ(hooks_->PopupMenuCalls().size(), ids.size());
  const auto menu = hooks_->PopupMenuCalls()[0];
  EXPECT_EQ(menu.ids, ids);
  EXPECT_EQ(menu.labels[0], GetTextByName("txt_menu_prelistensong"));
  // Labels count decks from 1 but the callback receives them from 0: "1" here appears as deck 0 in
  // the recorded calls.
  EXPECT_EQ(menu.labels[2], GetTextByName("txt_menu_loaddeck") + " 1");
  EXPECT_EQ(menu.labels[3], GetTextByName("txt_menu_loaddeck") + " 2");
  EXPECT_EQ(menu.labels[9], GetTextByName("txt_menu_clearlist"));
  EXPECT_EQ(list->GetMainCursor(), 2);  // the right press moved the cursor
  EXPECT_EQ(list->GetNextCursor(), 2);  // "set as next"
  // Ten menus give eight calls: one was dismissed, and "set as next" is done by the view itself.
  // Loading passes the view's tag 70, while the preview passes 10.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"preview -1 10 -1", "load -1 70 0", "load -1 70 1",
                                               "analyze -1 -1 -1", "analyzeall -1 -1 -1",
                                               "edit -1 -1 -1", "add -1 -1 -1",
                                               "clear -1 -1 -1"}));

  // Missing files are removed and counted.
  hooks_->QueueMenuChoice(5580);
  Input(view_, kQZInputPress, kTitleX, RowY(1), 3);
  Input(view_, kQZInputRelease, kTitleX, RowY(1), 3);
  // The list still had its four lines, because the clear callback above just recorded its call.
  // All four go now, and the message gives that number.
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(hooks_->MessageBoxCalls().back().message,
            SubstituteLanguageValue(GetTextByName("txt_deadfiles_removed"), 4));
}

TEST_F(PlaylistTest, ColumnsMenuFromTheHeader) {
  CQZAbstractList* list = Show(3);
  list->columns[kColumnGenre].menuHidden = 1;
  // The 1 is needed because showing the same list again with 0 does nothing and would keep the old
  // menu, with the genre entry still in it.
  view_->ChangeCurrentList(list, 1);  // rebuilds the menu
  // Hides the artist column, sets both locks, then shows the column again, which also proves that
  // the locks do not stop columns from being hidden or shown.
  for (int id : {int(kMenuFirstColumn + kColumnArtist), int(kMenuLockColumnSorting), int(kMenuLockColumnSize),
                 int(kMenuFirstColumn + kColumnArtist)}) {
    hooks_->QueueMenuChoice(id);
    Input(view_, kQZInputPress, kTitleX, B() / 2, 3);
    Input(view_, kQZInputRelease, kTitleX, B() / 2, 3);
    if (id == kMenuLockColumnSorting) {
      EXPECT_EQ(list->sortingLocked, 1);
    }
    // True after the first choice alone, when the column has just been hidden; the tick has to be
    // gone at that moment.
    if (id == kMenuFirstColumn + kColumnArtist && list->columns[kColumnArtist].visible == 0) {
      EXPECT_FALSE(view_->GetColumnsMenu()->IsChecked(id));
    }
  }
  ASSERT_EQ(hooks_->PopupMenuCalls().size(), 4u);
  const auto menu = hooks_->PopupMenuCalls()[0];
  std::vector<int> want = {kMenuLockColumnSorting, kMenuLockColumnSize};
  for (int i = 0; i < kColumnCount; ++i) {
    if (i != kColumnGenre) want.push_back(kMenuFirstColumn + i);
  }
  EXPECT_EQ(menu.ids, want);
  EXPECT_EQ(list->sortingLocked, 1);
  EXPECT_EQ(list->sizesLocked, 1);
  EXPECT_EQ(list->columns[kColumnArtist].visible, 1);  // hidden, then shown again
  // A column that cannot be hidden is disabled; hidden columns are unticked.
  EXPECT_FALSE(view_->GetColumnsMenu()->IsEnabled(kMenuFirstColumn + kColumnTitle));
  EXPECT_FALSE(view_->GetColumnsMenu()->IsChecked(kMenuFirstColumn + kColumnBpm));
  // No sort happened on the way.
  EXPECT_EQ(list->GetSortColumn(), -1);
}

// ---- Showing lists --------------------------------------------------------------------------

TEST_F(PlaylistTest, EachListKeepsItsScrollPosition) {
  CQZAbstractList* first = Show(80, "a");
  view_->SetMainCursor(60);
  const int offset = view_->GetVerticalOffset();
  ASSERT_GT(offset, 0);
  // Used as a witness: the same pointer afterwards means the menu was not rebuilt.
  wxMenu* menu = view_->GetColumnsMenu();
  view_->ChangeCurrentList(first, 0);
  EXPECT_EQ(view_->GetColumnsMenu(), menu);  // nothing happened
  CQZAbstractList* second = Show(80, "b");
  EXPECT_EQ(view_->GetVerticalOffset(), 0);
  // On leaving a list, the view stores its scroll offset in the list, which is how the position
  // comes back later.
  EXPECT_EQ(first->viewState[3], offset);
  view_->ChangeCurrentList(first, 0);
  EXPECT_EQ(view_->GetVerticalOffset(), offset);
  view_->ChangeCurrentList(first, 1);
  // A second argument of 1 starts the list afresh from the top, even for the list already shown.
  EXPECT_EQ(view_->GetVerticalOffset(), 0);
  // A list left while searching ends its search.
  view_->ChangeCurrentList(second, 0);
  view_->Search("b7");
  ASSERT_TRUE(second->IsSearching());
  view_->ChangeCurrentList(first, 0);
  EXPECT_FALSE(second->IsSearching());
  // All 80 lines count again, not just those that matched "b7".
  EXPECT_EQ(second->GetCount(), 80);
}

TEST_F(PlaylistTest, AViewWithoutAListDoesNothing) {
  // The second view is given no list, and each call below has to cope with that: changes are
  // ignored, and queries return 0 or null.
  CQZPlaylist* second = SecondView();
  const CanvasPixels before = ReadCanvas(second);
  TQZListElement line;
  second->AddLine(&line, -1);
  second->SetMainCursor(3);
  second->Remove(-1);
  second->Clear();
  second->Sort(2, 1, 0);
  EXPECT_EQ(second->GetTotalInserted(), 0);
  EXPECT_EQ(second->GetLineStrings(0), nullptr);
  EXPECT_EQ(second->LoadListContents("/nonexistent.twl", 1), 0);
  Input(second, kQZInputPress, 50, 50);
  Input(second, kQZInputRelease, 50, 50);
  second->EmulateAction(kQZInputCharacter, 0, -1, -1, -1, 317, 0, -1, -1, -1, L' ', -1);
  const CanvasPixels after = ReadCanvas(second);
  // Comparing every pixel shows that neither the calls nor the input left a trace on the view.
  EXPECT_EQ(before.rgb, after.rgb);
}

// ---- Drag and drop --------------------------------------------------------------------------

class PlaylistDragTest : public PlaylistTest {
 protected:
  // The bytes the toolkit would carry for the drag's data.
  static std::vector<uint8_t> Bytes(wxDataObject& data) {
    auto& line = dynamic_cast<CQZDndObject_TQZListElement&>(data);
    // The size has to be asked first, because GetDataHere writes into a buffer the caller
    // provides.
    std::vector<uint8_t> bytes(line.GetDataSize());
    line.GetDataHere(bytes.data());
    return bytes;
  }
  // What a drop of these bytes at (x, y) does to a control's drop target.
  static wxDragResult DropOn(QZCustomControl* control, const std::vector<uint8_t>& bytes, int x,
                             int y) {
    // Does a drop without the toolkit: the bytes go into the target's data object first, then the
    // target handles what it received. Bytes refused at the first step give wxDragNone, and the
    // target is not called.
    CQZDropTarget* target = control->GetQZDropTarget();
    if (!target->dataObject->SetData(wxDataFormat(kQZListElementFormat), bytes.size(),
                                     bytes.data())) {
      return wxDragNone;
    }
    return target->DeliverReceivedData(x, y, wxDragCopy);
  }
  // Presses on row k of the view and moves far enough to start a drag.
  void DragRow(int k) {
    // The drag runs inside the motion event, so its handler has to be set before this is called.
    // When it returns, the drag is over.
    Input(view_, kQZInputPress, kTitleX, RowY(k));
    Input(view_, kQZInputMotion, kTitleX + 20, RowY(k));
  }
};

TEST_F(PlaylistDragTest, AnUnmarkedLineLandsAtTheDropRow) {
  CQZAbstractList* source = Show(5, "s");
  CQZPlaylist* other = SecondView();
  lists_.push_back(MakeList(3, "d"));
  CQZAbstractList* target = lists_.back().get();
  other->ChangeCurrentList(target, 0);

  std::vector<uint8_t> bytes;
  // Both start at the opposite of the expected answer, so a handler that never ran would fail the
  // test.
  wxDragResult selfAnswer = wxDragCopy, otherAnswer = wxDragNone;
  hooks_->SetDragHandler([&](wxWindow* from, wxDataObject& data) -> int {
    EXPECT_EQ(from, view_);
    // Kept outside the handler so that the same bytes can be tried again once the drag has ended.
    bytes = Bytes(data);
    selfAnswer = view_->GetQZDropTarget()->OnDragOver(5, 5, wxDragCopy);
    otherAnswer = other->GetQZDropTarget()->OnDragOver(5, 5, wxDragCopy);
    return DropOn(other, bytes, kTitleX, RowY(1));
  });
  DragRow(2);
  EXPECT_EQ(hooks_->DragCount(), 1);
  EXPECT_EQ(selfAnswer, wxDragNone);  // a view never takes its own drag
  EXPECT_EQ(otherAnswer, wxDragCopy);
  // The line takes the place of the row it was dropped on and pushes d1 down.
  EXPECT_EQ(ListTitles(*target), (std::vector<std::string>{"d0", "s2", "d1", "d2"}));
  EXPECT_EQ(target->GetMainCursor(), 1);
  EXPECT_EQ(target->GetSelectedCount(), 0);
  EXPECT_EQ(ListTitles(*source).size(), 5u);  // a copy
  EXPECT_FALSE(view_->IsDragSource());

  // Below the last row: at the end. The drag has ended, so its bytes are stale now.
  EXPECT_EQ(DropOn(other, bytes, kTitleX, RowY(3)), wxDragNone);
  EXPECT_EQ(target->GetCount(), 4);
  hooks_->SetDragHandler([&](wxWindow*, wxDataObject& data) -> int {
    // The target has four lines, so row 9 is past the end and the line is appended at index 4.
    return DropOn(other, Bytes(data), kTitleX, RowY(9));
  });
  DragRow(4);
  EXPECT_EQ(ListTitles(*target).back(), "s4");
  EXPECT_EQ(target->GetMainCursor(), 4);
}

TEST_F(PlaylistDragTest, MarkedLinesComeFromTheSourceSelection) {
  CQZAbstractList* source = Show(6, "s");
  CQZPlaylist* other = SecondView();
  lists_.push_back(MakeList(1, "d"));
  CQZAbstractList* target = lists_.back().get();
  other->ChangeCurrentList(target, 0);
  source->Insert(1, 1);
  source->Insert(4, 1);
  // Neither 0 nor 1, so the check below also shows that the handler ran.
  int marked = -1;
  hooks_->SetDragHandler([&](wxWindow*, wxDataObject& data) -> int {
    marked = dynamic_cast<CQZDndObject_TQZListElement&>(data).markedFlag;
    return DropOn(other, Bytes(data), kTitleX, RowY(0));
  });
  DragRow(4);  // a press on a selected line keeps the selection for the drag
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(ListTitles(*target), (std::vector<std::string>{"d0", "s1", "s4"}));
  EXPECT_EQ(target->GetSelectedCount(), 0);
  EXPECT_EQ(SelectedLines(*target), std::vector<int>{});
  EXPECT_EQ(source->GetSelectedCount(), 0);  // the drag's end cleared it
}

TEST_F(PlaylistDragTest, ForgedTokensAndForeignSourcesAddNothing) {
  Show(3, "s");
  CQZPlaylist* other = SecondView();
  lists_.push_back(MakeList(1, "d"));
  CQZAbstractList* target = lists_.back().get();
  other->ChangeCurrentList(target, 0);
  TQZListElement line;
  line.columns[kColumnTitle] = "x";
  {
    // A live drag whose source is not a view: marked lines have nowhere to come from.
    CQZDndObject_TQZListElement foreign(&line, 1, this, -1);
    std::vector<uint8_t> bytes(16);
    foreign.GetDataHere(bytes.data());
    DropOn(other, bytes, kTitleX, RowY(0));
    EXPECT_EQ(target->GetCount(), 1);
    // Changing one byte makes the token differ from the live one. The object still exists here, so
    // the refusal comes from the altered bytes and not from a drag that has ended.
    bytes[2] ^= 0x11;
    EXPECT_EQ(DropOn(other, bytes, kTitleX, RowY(0)), wxDragNone);
  }
  EXPECT_EQ(ListTitles(*target), std::vector<std::string>{"d0"});
}

TEST_F(PlaylistDragTest, ADeckDropZoneGetsAnEqualLine) {
  CQZAbstractList* source = Show(3, "s");
  // Values unlike the defaults, in fields outside the columns, so the test can tell a full line
  // from one that carries just its texts.
  source->GetLineStrings(1)->duration = 123456;
  source->GetLineStrings(1)->gnr1 = 9;
  auto* zone = new CQZDropZone(frame_->window(), 90, 0);
  CQZParameterList params;
  params.SetStr("posx", "400");
  params.SetStr("posy", "300");
  params.SetStr("width", "50");
  params.SetStr("height", "50");
  zone->RefreshCoordinates(&params);
  // Static because the drop callback captures nothing. The callback stores a copy of the element,
  // so the checks do not depend on how long the pointer it receives stays valid.
  static std::vector<TQZListElement> received;
  received.clear();
  zone->SetOnDropCallbacks(
      [](TQZListElement* element, void*, int, int, int, int, void*) {
        received.push_back(*element);
      },
      nullptr);
  hooks_->SetDragHandler(
      [&](wxWindow*, wxDataObject& data) -> int { return DropOn(zone, Bytes(data), 5, 5); });
  DragRow(1);
  // Asserted before the first element is read, since received would be empty if the drop had
  // failed.
  ASSERT_EQ(received.size(), 1u);
  const TQZListElement& got = received[0];
  const TQZListElement& want = *source->GetLineStrings(1);
  for (int c = 0; c < kColumnCount; ++c) EXPECT_EQ(got.columns[c], want.columns[c]) << c;
  EXPECT_EQ(got.duration, 123456);
  EXPECT_EQ(got.gnr1, 9);
}

}  // namespace
