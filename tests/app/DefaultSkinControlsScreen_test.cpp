// The default skin's controls pressed as a DJ presses them: the program started as `main` starts
// it, its window's client area on the display server's screen, and the pointer and the keyboard
// of the server driving it. Every visible button of each skin size reaches a handler that does
// something, a switch button's second press gives the opposite of its first, the learn button
// teaches a key that the closed program keeps, and the search field shows what it holds.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DefaultSkinLayout.h"
#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZHandlers.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/ServerInput.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZDragAndDrop.h"
#include "gui/QZDropDownList.h"
#include "gui/QZEditText.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"
#include "platform/AudioDevicesTest.h"
#include "platform/UiHooks.h"

namespace {

using kova::defaultskin::SkinSize;
using kova::platform::DisplayMode;

std::string NameOf(const QZCustomControl* control) {
  return std::string(GetActionName(control->GetActionId())) +
         (control->GetDeck() >= 0 ? (control->GetDeck() == 1 ? " (deck B)" : " (deck A)") : "");
}

using kova::test::Control;

// The controls of the main window a DJ can see.
std::vector<QZCustomControl*> ShownControls() {
  std::vector<QZCustomControl*> shown;
  for (int entry = 0; entry < kQZMaxControls; ++entry) {
    QZCustomControl* control = QZBaseWindow::Controls[entry];
    if (control && control->placedInCurrentSkin && control->IsShownOnScreen() &&
        wxGetTopLevelParent(control) == MainFrame) {
      shown.push_back(control);
    }
  }
  return shown;
}

// Handlers that the control set binds but that do nothing: a control whose press ends in one of
// them is a dead end for a DJ.
bool DoesNothing(QZControlCallback handler) {
  for (QZControlCallback empty : {&FSelectPlaylistTab, &FEditSongBPM, &FDeck_TuneScratch,
                                  &FDeck_PitchButton, &FDeck_LoopNo_RightRelease}) {
    if (handler == empty) return true;
  }
  return false;
}

// ---- Watching a press reach its handler --------------------------------------------------
//
// While a button is pressed, its left-button handlers are passed through a recorder that notes
// each call (which handler, the value, tag and deck) and then runs the program's own handler:
// the wiring stays the program's, the test only reads what goes through it. Twin buttons that
// lie over each other are watched together (the one on top takes the click).

struct Reached {
  QZControlCallback handler;  // the program's own handler the call went on to
  int slot;                   // 0 press, 1 release
  int value, tag, deck;
};

struct WatchedButton {
  CQZButton* button = nullptr;
  QZControlCallback own[2] = {nullptr, nullptr};
};

constexpr int kMostWatched = 2;
WatchedButton watchedButtons[kMostWatched];
std::vector<Reached>* reachedLog = nullptr;

template <int Index, int Slot>
void RecordAndRun(int value, int tag, int deck) {
  const QZControlCallback own = watchedButtons[Index].own[Slot];
  if (reachedLog) reachedLog->push_back(Reached{own, Slot, value, tag, deck});
  if (own) own(value, tag, deck);
}

template <int Index>
void Watch(CQZButton* button) {
  WatchedButton& w = watchedButtons[Index];
  w.button = button;
  w.own[0] = button->OnLeftClick;
  w.own[1] = button->OnLeftUnClick;
  if (w.own[0]) button->OnLeftClick = &RecordAndRun<Index, 0>;
  if (w.own[1]) button->OnLeftUnClick = &RecordAndRun<Index, 1>;
}

class PressWatch {
 public:
  PressWatch(const std::vector<CQZButton*>& buttons, std::vector<Reached>& log) {
    reachedLog = &log;
    if (buttons.size() > 0) Watch<0>(buttons[0]);
    if (buttons.size() > 1) Watch<1>(buttons[1]);
  }
  ~PressWatch() {
    for (WatchedButton& w : watchedButtons) {
      if (w.button) {
        if (w.own[0]) w.button->OnLeftClick = w.own[0];
        if (w.own[1]) w.button->OnLeftUnClick = w.own[1];
      }
      w = WatchedButton();
    }
    reachedLog = nullptr;
  }
};

// ---- The started program on the screen --------------------------------------------------

// The window's client area at the screen's top left corner, so the whole skin lies on the
// screen (without a window manager, full screen leaves the window a menu bar's height low, and
// the largest skin fills the screen). The video window keeps its place over the library.
wxPoint ClientOrigin() { return MainFrame->ClientToScreen(wxPoint(0, 0)); }

void PutClientAreaOnScreen() {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (ClientOrigin() == wxPoint(0, 0)) return;
    // A change of full screen settles late: until it has, the window's place as the toolkit
    // keeps it does not match where the server shows the client area, and a move worked out
    // from the two would miss.
    kova::test::WaitUntilTheMainWindowStaysPut();
    const wxPoint origin = ClientOrigin();
    if (origin == wxPoint(0, 0)) return;
    MainFrame->Move(MainFrame->GetPosition() - origin);
    if (videoGLFrame) videoGLFrame->Move(videoGLFrame->GetPosition() - origin);
    // The server has carried out the move (a move that missed is corrected by the next
    // attempt, from the place it gave).
    kova::test::PumpUntil([&] { return ClientOrigin() != origin; }, 30000);
  }
}

wxPoint CentreOf(wxWindow* control) {
  const wxSize size = control->GetClientSize();
  return wxPoint(size.x / 2, size.y / 2);
}

// Pixels of the screen rectangle whose colour is within tolerance of colour.
int PixelsLike(const wxImage& shot, const wxColour& colour, int tolerance) {
  int count = 0;
  for (int y = 0; y < shot.GetHeight(); ++y) {
    for (int x = 0; x < shot.GetWidth(); ++x) {
      if (kova::test::SameColour(kova::test::ImagePixel(shot, x, y), colour, tolerance)) ++count;
    }
  }
  return count;
}

// Columns of the rectangle holding a pixel much lighter than the field's dark back: where text
// (or the caret) is drawn.
std::vector<int> LightColumns(const wxImage& shot) {
  std::vector<int> columns;
  for (int x = 0; x < shot.GetWidth(); ++x) {
    for (int y = 0; y < shot.GetHeight(); ++y) {
      const wxColour c = kova::test::ImagePixel(shot, x, y);
      if (c.Red() + c.Green() + c.Blue() > 3 * 120) {
        columns.push_back(x);
        break;
      }
    }
  }
  return columns;
}

wxImage ScreenOf(wxWindow* window) {
  return kova::test::ScreenPixels(window->GetScreenRect());
}

// An entry field's inside on the screen: without the one-pixel frame the toolkit draws light
// while the field has the focus, so only the text and the caret count as strokes.
wxImage InsideOf(wxWindow* field) {
  return kova::test::ScreenPixels(field->GetScreenRect().Deflate(1, 1));
}

// With KOVA_CAPTURE_DIR set, the display server's whole screen is saved there as a PNG picture.
void CaptureScreenWhenAsked(const std::string& name) {
  const char* folder = std::getenv("KOVA_CAPTURE_DIR");
  if (!folder) return;
  const wxSize screen = wxGetDisplaySize();
  const wxImage shot = kova::test::ScreenPixels(wxRect(0, 0, screen.x, screen.y));
  EXPECT_TRUE(shot.SaveFile(wxString::FromUTF8(std::string(folder) + "/" + name + ".png"),
                            wxBITMAP_TYPE_PNG));
}

class StartedDefaultSkin : public kova::test::StartedProgramFixture {
 protected:
  void Start(const DisplayMode& mode) {
    devices_ = kova::test::PrepareApplicationStart();
    UseDisplay(mode);
    ASSERT_TRUE(RunApplicationStart());
    ASSERT_NE(MainFrame, nullptr);
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsShownOnScreen(); }));
    // The video window has taken its first place.
    kova::test::PumpUntil([] { return cfg_video_screen_set.load() == -1; }, 20000);
    PutClientAreaOnScreen();
  }
  // A track dropped on the deck's drop zone, as the toolkit delivers it, and its loading
  // waited for (bounded; the test then fails on what it finds).
  void LoadTrack(int deck, const std::string& name) {
    const std::string path = dir_.file(name);
    ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(440.0 + deck * 110, 30.0)));
    ASSERT_TRUE(kova::test::DropFilesOnDeck(deck, {path}));
    ASSERT_TRUE(kova::test::WaitForDeckLoadAnswer(deck) & kDeckEventLoaded) << path;
    kova::test::WaitForTheNextFrame(MainFrame);
  }
  // Lines in the main track list, one per name (a short tone each).
  void FillTrackList(const std::vector<std::string>& names) {
    auto* view = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetCurrentList(), nullptr);
    for (const std::string& name : names) {
      const std::string path = dir_.file(name);
      ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(330.0, 2.0, 0.3)));
      view->GetCurrentList()->AddFile(wxString::FromUTF8(path.c_str()), 0);
    }
    view->GetCurrentList()->SetMainCursor(0);
  }

  kova::platform::TestAudioDevices* devices_ = nullptr;
  kova::test::TempDir dir_;
};

// ---- Every visible button of each size -----------------------------------------------------

class DefaultSkinControlsScreen : public StartedDefaultSkin,
                                  public testing::WithParamInterface<SkinSize> {
 protected:
  void SetUpTheProgram() override {
    Start(DisplayMode{GetParam().width, GetParam().height, 24, 60});
    ASSERT_EQ(currentSkinWidth, GetParam().width);
    ASSERT_EQ(currentSkinHeight, GetParam().height);
  }

  // Where the skin shows one view at a time: the buttons of the skin's own that show the views
  // after the first (empty without views).
  static std::vector<std::string> LaterViews() {
    std::vector<std::string> views;
    for (int view = 1; view < kova::defaultskin::kViewCount; ++view) {
      const char* button = kova::defaultskin::kViewButtons[view];
      if (GetExtraControlIndex(button) >= 0) views.push_back(button);
    }
    return views;
  }
  // A real click on the view button at index (0 the first view, the decks), waited for until
  // its view shows.
  static void ShowView(int index) {
    const char* const button = kova::defaultskin::kViewButtons[index];
    const int control = GetExtraControlIndex(button);
    const int group = GetExtraGroupIndex(kova::defaultskin::kViewGroup);
    ASSERT_GE(control, 0) << button;
    ASSERT_GE(group, 0);
    QZCustomGroup* views = QZBaseWindow::extraGroups[group];
    if (views->currentPage == index) return;
    PutClientAreaOnScreen();
    QZCustomControl* show = QZBaseWindow::extraControls[control];
    const wxPoint centre = CentreOf(show);
    kova::test::RealClick(show, centre.x, centre.y);
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] { return views->currentPage == index && views->GetPanel(index)->IsShownOnScreen(); },
        30000))
        << button << " did not show its view";
    kova::test::WaitForTheNextFrame(views->GetPanel(index));
  }
};

// The window's own buttons change the window (full screen, iconised, closed): pressed last, and
// the window put back after each.
bool ActsOnTheWindow(const std::string& action) {
  for (const char* name : {"minimize", "minimize2", "maximize", "maximize2", "close", "close2"}) {
    if (action == name) return true;
  }
  return false;
}

// A left click of the server's pointer where it rests, waited for until a watched handler has
// heard of it.
void QuickClick(const std::vector<Reached>& log) {
  kova::test::RealClickHere();
  kova::test::PumpUntil([&] { return !log.empty(); }, 30000);
}

// ---- Places on the screen without asking the display server ------------------------------
//
// The toolkit asks the display server for each window's place on the screen, a round trip
// that a loaded machine makes slow; the walk looks at every control for every button. Here
// the places come from what the toolkit keeps (each window's place in its parent's client
// area), with one round trip per top-level window.

// Where the window's top-left corner lies in its top-level window's client area.
wxPoint PlaceInTopLevel(wxWindow* window) {
  wxPoint place = window->GetPosition();
  for (wxWindow* parent = window->GetParent(); parent && !parent->IsTopLevel();
       parent = parent->GetParent()) {
    place += parent->GetPosition() + parent->GetClientAreaOrigin();
  }
  return place;
}

wxRect ScreenRectOf(wxWindow* window, const wxPoint& topLevelClientOrigin) {
  return wxRect(topLevelClientOrigin + PlaceInTopLevel(window), window->GetSize());
}

// The window at a point given in parent's client area, searched as the toolkit's own search
// does it (the last child on top, children before their parent).
wxWindow* WindowAtIn(wxWindow* parent, const wxPoint& point) {
  const wxWindowList& children = parent->GetChildren();
  for (auto node = children.GetLast(); node; node = node->GetPrevious()) {
    wxWindow* child = node->GetData();
    if (child->IsTopLevel() || !child->IsShown()) continue;
    if (wxWindow* inside =
            WindowAtIn(child, point - child->GetPosition() - child->GetClientAreaOrigin())) {
      return inside;
    }
    if (wxRect(child->GetPosition(), child->GetSize()).Contains(point)) return child;
  }
  return nullptr;
}

// The program's window shown at a point of the screen, as wxFindWindowAtPoint finds it.
wxWindow* WindowAt(const wxPoint& screen) {
  for (auto node = wxTopLevelWindows.GetLast(); node; node = node->GetPrevious()) {
    wxWindow* top = node->GetData();
    if (!top->IsShown()) continue;
    if (wxWindow* inside = WindowAtIn(top, screen - top->ClientToScreen(wxPoint(0, 0)))) {
      return inside;
    }
    if (top->GetScreenRect().Contains(screen)) return top;
  }
  return nullptr;
}

// Buttons lying over the button's centre (itself among them): its twins.
std::vector<CQZButton*> ButtonsAt(CQZButton* button, const std::vector<CQZButton*>& all) {
  const wxPoint origin = MainFrame->ClientToScreen(wxPoint(0, 0));
  const wxPoint centre = ScreenRectOf(button, origin).GetPosition() + CentreOf(button);
  std::vector<CQZButton*> at;
  for (CQZButton* other : all) {
    if (wxGetTopLevelParent(other) == MainFrame && ScreenRectOf(other, origin).Contains(centre)) {
      at.push_back(other);
    }
  }
  return at;
}

TEST_P(DefaultSkinControlsScreen, EveryVisibleButtonReachesAHandlerThatActs) {
  // Something for the buttons to act on: a track on each deck and lines in the track list.
  LoadTrack(0, "Deck A tone.wav");
  LoadTrack(1, "Deck B tone.wav");
  FillTrackList({"One.wav", "Two.wav", "Three.wav"});
  // The recording button asks where to record: the answer is a file of the test's folder.
  const wxString recording = wxString::FromUTF8(dir_.file("take.wav").c_str());

  std::vector<CQZButton*> buttons;
  std::vector<CQZDropDownList*> lists;
  // Where the skin shows one view at a time, each view's controls are walked with that view
  // brought up by a real click on its button (the first view shows at the start).
  std::map<QZCustomControl*, int> viewOf;
  const size_t views = 1 + LaterViews().size();
  for (size_t view = 0; view < views; ++view) {
    if (view > 0) ShowView(static_cast<int>(view));
    for (QZCustomControl* control : ShownControls()) {
      if (!viewOf.emplace(control, static_cast<int>(view)).second) continue;
      if (auto* button = dynamic_cast<CQZButton*>(control)) buttons.push_back(button);
      if (auto* list = dynamic_cast<CQZDropDownList*>(control)) lists.push_back(list);
    }
  }
  if (views > 1) ShowView(0);
  ASSERT_GT(buttons.size(), 200u);
  std::stable_partition(buttons.begin(), buttons.end(), [](CQZButton* b) {
    return !ActsOnTheWindow(GetActionName(b->GetActionId()));
  });
  const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
  // The places the walk works out are the toolkit's.
  PutClientAreaOnScreen();
  for (CQZButton* button : buttons) {
    ASSERT_EQ(ScreenRectOf(button, MainFrame->ClientToScreen(wxPoint(0, 0))),
              button->GetScreenRect())
        << NameOf(button);
  }

  int pressed = 0, switches = 0, keptLit = 0;
  std::set<CQZButton*> done;
  for (CQZButton* button : buttons) {
    if (done.count(button)) continue;
    const std::string action = GetActionName(button->GetActionId());
    SCOPED_TRACE(NameOf(button));
    if (views > 1) ShowView(viewOf[button]);
    std::vector<CQZButton*> sameView;
    std::copy_if(buttons.begin(), buttons.end(), std::back_inserter(sameView),
                 [&](CQZButton* b) { return viewOf[b] == viewOf[button]; });
    const std::vector<CQZButton*> twins = ButtonsAt(button, sameView);
    ASSERT_LE(twins.size(), static_cast<size_t>(kMostWatched)) << "buttons over each other";
    for (CQZButton* twin : twins) done.insert(twin);
    PutClientAreaOnScreen();
    const wxPoint centre = CentreOf(button);
    ASSERT_TRUE(screen.Contains(button->ClientToScreen(centre)))
        << "off the screen at " << button->ClientToScreen(centre).x << ","
        << button->ClientToScreen(centre).y << "; window at " << MainFrame->GetPosition().x << ","
        << MainFrame->GetPosition().y << " size " << MainFrame->GetSize().x << " x "
        << MainFrame->GetSize().y << " full screen " << MainFrame->IsFullScreen()
        << " iconised " << MainFrame->IsIconized();
    // Nothing lies over a button a DJ sees (the video preview shows only while the buttons
    // under it are hidden).
    if (wxWindow* top = WindowAt(button->ClientToScreen(centre));
        top && std::find(twins.begin(), twins.end(), top) == twins.end()) {
      ADD_FAILURE() << "a window over the button: " << top->GetName();
      continue;
    }

    const bool fullScreen = MainFrame->IsFullScreen();
    const bool isSwitch = button->GetSwitchMode() != 0;
    const int presses = isSwitch ? 2 : 1;
    std::vector<int> values, shownBefore;
    std::string calls;
    for (int press = 0; press < presses; ++press) {
      shownBefore.push_back(button->GetSwitched());
      if (action == "recording") hooks_.QueueFileChoice(true, {recording});
      std::vector<Reached> log;
      {
        PressWatch watch(twins, log);
        if (press == 0) kova::test::RealMove(button, centre.x, centre.y);
        QuickClick(log);
      }
      ++pressed;
      // The press reached a handler of the button on top, and that handler acts.
      const auto acting = std::find_if(log.begin(), log.end(),
                                       [](const Reached& r) { return !DoesNothing(r.handler); });
      ASSERT_FALSE(log.empty()) << "the press reached no handler";
      EXPECT_TRUE(acting != log.end()) << "the press reached only a handler that does nothing";
      values.push_back(log.front().value);
      for (const Reached& r : log) calls += (r.slot ? " release " : " press ") + std::to_string(r.value);
      calls += " / lit after " + std::to_string(button->GetSwitched()) + ";";
    }
    if (isSwitch) {
      ++switches;
      // Each press gives the opposite of what the button showed. A handler that cannot act
      // (a loop longer than the deck's track allows, scratching a stopped deck) puts its light
      // out again, and the next press offers the same again.
      for (int press = 0; press < presses; ++press) {
        EXPECT_EQ(values[press], 1 - shownBefore[press])
            << "press " << press + 1 << " of a switch:" << calls;
      }
      if (shownBefore[1] == values[0]) {
        ++keptLit;
        EXPECT_EQ(values[1], 1 - values[0]) << "a switch's second press:" << calls;
      }
    }
    // Put the window back after its own buttons.
    if (MainFrame->IsIconized()) MainFrame->Iconize(false);
    if (MainFrame->IsFullScreen() != fullScreen) {
      FMaximizeApp(0, 0, -1);
      kova::test::PumpUntil([&] { return MainFrame->IsFullScreen() == fullScreen; }, 30000);
    }
    kova::test::PumpUntil([] { return MainFrame->IsShownOnScreen(); }, 30000);
  }
  EXPECT_GT(pressed, 200);
  EXPECT_GT(switches, 30);
  EXPECT_GT(keptLit, 30) << "switches whose second press gave the opposite of the first";

  // Each drop-down list opens its choices where it is clicked.
  for (CQZDropDownList* list : lists) {
    SCOPED_TRACE(NameOf(list));
    if (views > 1) ShowView(viewOf[list]);
    PutClientAreaOnScreen();
    const size_t before = hooks_.PopupMenuCalls().size();
    const wxPoint centre = CentreOf(list);
    kova::test::RealClick(list, centre.x, centre.y);
    EXPECT_EQ(hooks_.PopupMenuCalls().size(), before + 1) << "the list offers no choice";
  }
  EXPECT_GE(lists.size(), 2u * 3u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DefaultSkinControlsScreen,
                         testing::ValuesIn(kova::defaultskin::kSizes),
                         [](const testing::TestParamInfo<SkinSize>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

// ---- Learn mode, the search field and the menu ------------------------------------------------

class SkinControlsScreen : public StartedDefaultSkin {
 protected:
  void SetUpTheProgram() override { Start(kova::test::TestScreenMode()); }

  static void Click(wxWindow* control) {
    PutClientAreaOnScreen();
    const wxPoint centre = CentreOf(control);
    kova::test::RealClick(control, centre.x, centre.y);
  }
};

// The lit face of a global button is the skin's green: green stands out from red and blue.
int GreenPixels(const wxImage& shot) {
  int count = 0;
  for (int y = 0; y < shot.GetHeight(); ++y) {
    for (int x = 0; x < shot.GetWidth(); ++x) {
      const wxColour c = kova::test::ImagePixel(shot, x, y);
      if (c.Green() > c.Red() + 30 && c.Green() > c.Blue() + 40 && c.Green() > 60) ++count;
    }
  }
  return count;
}

TEST_F(SkinControlsScreen, TheLearnButtonTeachesAKeyThatTheClosedProgramKeeps) {
  LoadTrack(0, "Deck A tone.wav");
  auto* learn = Control<CQZButton>("learn", -1);
  auto* play = Control<CQZButton>("deck_play_pause", 0);
  ASSERT_NE(learn, nullptr);
  ASSERT_NE(play, nullptr);
  ASSERT_TRUE(learn->placedInCurrentSkin);
  const int area = learn->GetSize().x * learn->GetSize().y;
  const int greenBefore = GreenPixels(ScreenOf(learn));
  EXPECT_LT(greenBefore, area / 10) << "the unlit button";

  // Learn mode on: the button lights.
  Click(learn);
  ASSERT_EQ(GetLearningModeActivated(), 1) << "the learn button switched learn mode on";
  EXPECT_EQ(learn->GetSwitched(), 1);
  kova::test::PumpUntil([&] { return GreenPixels(ScreenOf(learn)) > area / 3; });
  EXPECT_GT(GreenPixels(ScreenOf(learn)), area / 3) << "the lit button on the screen";
  CaptureScreenWhenAsked("learn_mode_on");

  // A click picks the control; the key pressed next becomes its shortcut.
  Click(play);
  int action = -1, deck = -1;
  QZCustomControl::GetFocusedControlId(action, deck);
  EXPECT_EQ(action, GetActionIndex("deck_play_pause"));
  EXPECT_EQ(deck, 0);
  EXPECT_EQ(decks[0]->playing.load(), 0) << "in learn mode a click only picks";
  kova::test::RealChar('q');
  int code = 0, modifiers = 0;
  wchar_t character = 0;
  play->GetKBShortcut(0, code, modifiers, character);
  EXPECT_EQ(code, 'Q');
  EXPECT_EQ(modifiers, 0);

  // Learn mode off: the button goes dark, and the key plays the deck.
  Click(learn);
  EXPECT_EQ(GetLearningModeActivated(), 0);
  EXPECT_EQ(learn->GetSwitched(), 0);
  kova::test::PumpUntil([&] { return GreenPixels(ScreenOf(learn)) < area / 10; });
  EXPECT_LT(GreenPixels(ScreenOf(learn)), area / 10) << "the button unlit again";
  kova::test::RealChar('q');
  EXPECT_TRUE(kova::test::PumpUntil([] { return decks[0]->playing.load() != 0; }))
      << "the learned key plays the deck";

  // The close stores the key for the control.
  CloseTheProgram();
  const std::string stored = kova::test::ReadFileBytes(env_.dataFile("Settings/shortcuts_kb.xml"));
  const std::string element = "<shortcut_kb action=\"deck_play_pause\" deck=\"0\" keys=\"1\">\n"
                              "\t<key code=\"81\" shift=\"0\"";
  EXPECT_NE(stored.find(element), std::string::npos) << stored.substr(0, 2000);
}

TEST_F(SkinControlsScreen, TheSearchFieldShowsItsPromptAndTheTypedTextAndFiltersTheList) {
  FillTrackList({"Amber groove.wav", "Cobalt beat.wav", "Dusk groove.wav"});
  auto* field = Control<CQZEditText>("et_search", -1);
  auto* view = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
  ASSERT_NE(field, nullptr);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->GetCurrentList()->GetCount(), 3);
  const wxString prompt = GetTextByName("txt_search_song_msg");
  ASSERT_EQ(prompt, "Search songs...");
  EXPECT_EQ(field->GetCaption(), prompt);

  // The prompt reads in the field: light strokes over most of its length.
  wxImage shot;
  kova::test::PumpUntil([&] {
    shot = InsideOf(field->GetField());
    return LightColumns(shot).size() > 30;
  });
  const std::vector<int> promptColumns = LightColumns(shot);
  EXPECT_GT(promptColumns.size(), 30u) << "\"" << prompt << "\" is not drawn";

  // A click empties the field for typing; the typed letters show and filter the list.
  Click(field);
  EXPECT_TRUE(kova::test::PumpUntil([&] { return field->GetCaption().empty(); }));
  // The emptied field takes the keys, and the prompt leaves the screen: nothing but the caret's
  // thin stroke may stay inside its frame (the caret blinks, and whether the toolkit draws it
  // depends on the display's focus, so it is not required).
  EXPECT_TRUE(kova::test::PumpUntil([&] { return wxWindow::FindFocus() == field->GetField(); }))
      << "the field has the keyboard";
  std::vector<int> strokes;
  EXPECT_TRUE(kova::test::PumpUntil([&] {
    strokes = LightColumns(InsideOf(field->GetField()));
    return strokes.size() <= 3u;
  })) << "the prompt stays on the screen: " << strokes.size() << " light columns";
  for (char key : std::string("groove")) kova::test::RealChar(key);
  EXPECT_EQ(field->GetCaption(), "groove");
  EXPECT_TRUE(kova::test::PumpUntil([&] { return view->GetCurrentList()->GetCount() == 2; }))
      << view->GetCurrentList()->GetCount() << " lines shown";
  kova::test::PumpUntil([&] {
    shot = InsideOf(field->GetField());
    return LightColumns(shot).size() > 15;
  });
  const std::vector<int> typed = LightColumns(shot);
  EXPECT_GT(typed.size(), 15u) << "the typed text is not drawn";
  ASSERT_FALSE(typed.empty());
  // The text starts at the field's left and stays inside it, whole in its height.
  EXPECT_LT(typed.front(), 12);
  const int textColour = PixelsLike(shot, wxColour(0xDF, 0xE3, 0xEA), 60);
  EXPECT_GT(textColour, 20) << "strokes in the field's text colour";
  CaptureScreenWhenAsked("search_typed");
}

TEST_F(SkinControlsScreen, ControlsWithoutAnActionAreNotOffered) {
  // The list page's tab and each deck's tempo button have no action; the help entry's message
  // says nothing.
  for (const auto& [action, deck] : std::vector<std::pair<const char*, int>>{
           {"playlist_sel", -1}, {"deck_edit_bpm", 0}, {"deck_edit_bpm", 1}}) {
    auto* control = Control<QZCustomControl>(action, deck);
    ASSERT_NE(control, nullptr) << action;
    EXPECT_FALSE(control->placedInCurrentSkin) << action << " " << deck;
    EXPECT_FALSE(control->IsShownOnScreen()) << action << " " << deck;
  }
  ASSERT_NE(MainFrame->GetMenuBar(), nullptr);
  EXPECT_EQ(MainFrame->GetMenuBar()->FindItem(kQZCommandHelp), nullptr);
  EXPECT_NE(MainFrame->GetMenuBar()->FindItem(kQZCommandAbout), nullptr);
  EXPECT_NE(MainFrame->GetMenuBar()->FindItem(kQZCommandPreferences), nullptr);
}

}  // namespace
