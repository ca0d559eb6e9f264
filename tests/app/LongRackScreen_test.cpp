// A channel's rack longer than its page, in the started program: the page scrolls sideways with
// the real wheel over it and with its scroll bar, so the remove button of the last entry that
// waits is reached and takes out that entry and no other; a plug-in the DJ adds from the
// effect-add menu to such a rack is scrolled into view; the panels stay in the chain's order.
// On every channel's page, on the test screen's skin and on the smallest one. A short rack shows
// no scroll bar. Two waiting entries of one plug-in in different places: the second one's own
// remove button leaves the first byte for byte in its place. The page's background is its own:
// nothing of the lists it lies over shows across it; its scroll bar wears the skin's slider colours.
#include <gtest/gtest.h>
#include <wx/scrolbar.h>

#include <algorithm>
#include <map>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DefaultSkinLayout.h"
#include "app/MainFunctions.h"
#include "app/QZSkins.h"
#include "common/QZPointerList.h"
#include "dsp/CEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/PluginMenuSteps.h"
#include "fixtures/RackSteps.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolkitWaits.h"
#include "gui/CEffectParamsGui.h"
#include "gui/QZButton.h"
#include "gui/QZGuiCore.h"
#include "platform/DisplayModes.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using kova::platform::DisplayMode;
using kova::test::RackOf;
using kova::test::RackPanel;
using kova::test::ReadFileBytes;
using kova::test::WriteFileBytes;

const std::string kChainHead =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<effects version=\"100\">\n";
const std::string kChainEnd = "</effects>\n\n";

// A channel's page of effects: the button that shows it, its chain file and the channel.
struct ChannelPage {
  const char* name;
  const char* tab;
  int deck;
  const char* chainFile;
  CQZMixerChannel** channel;
};
const ChannelPage kDeckA{"DeckA", "fx_sel", 0, "Settings/fx_decka.tfx", &MixerChannelDeck[0]};
const ChannelPage kPages[] = {
    kDeckA,
    {"DeckB", "fx_sel", 1, "Settings/fx_deckb.tfx", &MixerChannelDeck[1]},
    {"Microphone", "fx_mic_sel", -1, "Settings/fx_mic.tfx", &MixerChannelMicrophone},
    {"Master", "fx_master_sel", -1, "Settings/fx_master.tfx", &MasterFxChannel},
};

// The smallest display the program takes (its suites' screens are of that size).
const DisplayMode kSmallestScreen{900, 600, 24, 60};

// An entry of a plug-in on a drive not plugged in, with a value of its own, as a chain file of
// an earlier run holds it.
std::string GoneEntry(const std::string& name, int value) {
  std::string file = name;
  file.erase(std::remove(file.begin(), file.end(), ' '), file.end());
  return "<effect enabled=\"yes\" drywetmix=\"1000\" editorvisible=\"no\" type=\"110\" "
         "componentid=\"-1\" name=\"" +
         name + "\" filename=\"/media/usb/vst/" + file + ".so\" >\n<param id=\"0\" val=\"" +
         std::to_string(value) + "\" /></effect>\n";
}

// "Gone 01" .. "Gone <count>", each with a value of its own.
std::vector<std::string> GoneEntries(int count) {
  std::vector<std::string> entries;
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Gone %02d", i);
    entries.push_back(GoneEntry(name, 100 + i));
  }
  return entries;
}

std::string ChainOf(const std::vector<std::string>& entries) {
  std::string chain = kChainHead;
  for (const std::string& entry : entries) chain += entry;
  return chain + kChainEnd;
}

std::vector<std::string> GoneTitles(int count) {
  std::vector<std::string> titles;
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "GONE %02d", i);
    titles.push_back(name);
  }
  return titles;
}

std::vector<std::string> Titles(const std::vector<RackPanel>& rack) {
  std::vector<std::string> titles;
  for (const RackPanel& panel : rack) titles.push_back(panel.title);
  return titles;
}

// The scroll bar the page shows; null when it shows none.
wxScrollBar* ShownScrollBar(wxWindow* page) {
  for (wxWindow* child : page->GetChildren()) {
    auto* bar = dynamic_cast<wxScrollBar*>(child);
    if (bar && bar->IsShownOnScreen()) return bar;
  }
  return nullptr;
}

// Where the page shows its panels on the screen: its area inside the main window's, above its
// scroll bar.
wxRect PanelsAreaOnScreen(wxWindow* page) {
  wxRect area = page->GetScreenRect();
  if (wxScrollBar* bar = ShownScrollBar(page)) area.height = bar->GetScreenRect().y - area.y;
  return area.Intersect(
      wxRect(MainFrame->ClientToScreen(wxPoint(0, 0)), MainFrame->GetClientSize()));
}

// The DJ sees the control whole and reaches it: it lies on the screen inside the page's shown
// area, and nothing lies over its middle.
bool InReach(wxWindow* control) {
  if (!control || !control->IsShownOnScreen()) return false;
  const wxRect rect = control->GetScreenRect();
  if (!PanelsAreaOnScreen(control->GetParent()).Contains(rect)) return false;
  return wxFindWindowAtPoint(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2)) == control;
}

// Nothing of the control shows inside the page's shown area.
bool OutOfSight(wxWindow* control) {
  return !control || !PanelsAreaOnScreen(control->GetParent()).Intersects(control->GetScreenRect());
}

std::optional<RackPanel> PanelTitled(const std::vector<RackPanel>& rack, const std::string& title) {
  for (const RackPanel& panel : rack) {
    if (panel.title == title) return panel;
  }
  return std::nullopt;
}

// A notch of the sideways wheel (right > 0) with the pointer over the window at (x, y), as a
// mouse with a tilting wheel sends it through the display server (buttons 6 and 7).
void RealSidewaysWheel(wxWindow* window, int x, int y, int right) {
  kova::test::RealMove(window, x, y);
  static Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  const unsigned button = right > 0 ? 7 : 6;
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XSync(display, False);
  kova::test::TakeServerInput();
}

// The page's scroll is done through input, once per step: true as soon as reached() holds
// after a step has been drawn (at most `steps` steps).
bool StepUntil(const std::function<void()>& step, const std::function<bool()>& reached,
               int steps = 40) {
  for (int i = 0; i < steps; ++i) {
    if (reached()) return true;
    step();
    kova::test::WaitForTheNextFrame(MainFrame);
  }
  return reached();
}

// The channel's page through its button in the skin, once its panels are drawn; null when the
// skin has no such button.
wxWindow* ShowRack(const ChannelPage& page) {
  CQZMixerChannel* channel = *page.channel;
  auto* button = kova::test::Control<QZCustomControl>(page.tab, page.deck);
  EXPECT_NE(button, nullptr) << page.tab;
  EXPECT_NE(channel, nullptr);
  if (!button || !channel) return nullptr;
  // The smallest skin shows the library's tool bar, where the page buttons lie, in a view of
  // its own.
  EXPECT_TRUE(kova::test::BringUpTheViewOf(button)) << page.tab;
  kova::test::RealClickInTheMiddle(button);
  EXPECT_TRUE(kova::test::PumpUntil(
      [channel] {
        const std::vector<RackPanel> rack = RackOf(channel);
        return !rack.empty() && rack.front().titleLabel->IsShownOnScreen();
      },
      30000))
      << page.tab << " shows no panel";
  kova::test::WaitForTheNextFrame(MainFrame);
  return channel->GetPanel();
}

// A real click on the remove button of a panel in reach; true once the panel has gone.
bool ClickRemove(CQZMixerChannel* channel, const RackPanel& panel) {
  const size_t before = RackOf(channel).size();
  EXPECT_TRUE(InReach(panel.remove)) << panel.title;
  kova::test::RealClickInTheMiddle(panel.remove);
  const bool gone =
      kova::test::PumpUntil([&] { return RackOf(channel).size() == before - 1; }, 30000);
  kova::test::WaitForTheNextFrame(MainFrame);
  return gone;
}

template <typename Hooks>
class RackFixture : public kova::test::StartedProgramFixtureWith<Hooks> {
 protected:
  using Base = kova::test::StartedProgramFixtureWith<Hooks>;
  void SetUpTheProgram() override {
    kova::test::WriteAMainListWithASong(this->env_);
    // The DJ mixes no video: no video window stands over the rack.
    kova::test::WriteStoredSettings(this->env_, {{"VideoEnabled", 0}});
  }
  void TearDown() override {
    Base::TearDown();
    kova::test::ForgetFoundPlugins();
  }
  // The program on a desktop, told of a display of the screen's size: the skin for it fills
  // the screen as the window manager lets it.
  void Start(const DisplayMode& screen) {
    if (!this->RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    ASSERT_TRUE(this->StartTheProgram(screen));
  }
  void StartOnTheSmallestScreen() { Start(kSmallestScreen); }
  void StartOnTheTestScreen() { Start(kova::test::TestScreenMode()); }
  std::string Stored(const char* file) { return ReadFileBytes(this->env_.dataFile(file)); }
  void Store(const char* file, const std::string& bytes) {
    WriteFileBytes(this->env_.dataFile(file), bytes);
  }
};

using LongRackScreen = RackFixture<kova::test::ScriptedUiHooks>;

// ---- Ten entries that wait, on every channel's page -------------------------------------------

// The page's channel holds ten entries that wait: the wheel and the scroll bar each reach the
// last one's remove button, which takes out that one alone.
void ReachTheLastWithTheWheelAndTheScrollBar(const ChannelPage& which) {
  wxWindow* page = ShowRack(which);
  ASSERT_NE(page, nullptr);
  CQZMixerChannel* channel = *which.channel;

  // All ten in the chain's order; the first in reach, the last beyond the page's edge, and a
  // scroll bar along the page's foot.
  std::vector<RackPanel> rack = RackOf(channel);
  ASSERT_EQ(Titles(rack), GoneTitles(10));
  EXPECT_TRUE(InReach(rack.front().remove));
  EXPECT_TRUE(OutOfSight(rack.back().remove)) << "the row fits the page: nothing to scroll";
  wxScrollBar* bar = ShownScrollBar(page);
  ASSERT_NE(bar, nullptr) << "no scroll bar";

  // The wheel over the page, turned towards the DJ, brings the last one's remove button into
  // reach, and the first one goes out of sight.
  const wxPoint overThePage(page->GetClientSize().x / 2, page->GetClientSize().y / 2);
  const auto wheelDown = [&] { kova::test::RealWheel(page, overThePage.x, overThePage.y, -1); };
  ASSERT_TRUE(StepUntil(wheelDown, [&] { return InReach(RackOf(channel).back().remove); }))
      << "the wheel does not reach the last entry";
  kova::test::CaptureWindowWhenAsked(MainFrame,
                                     (std::string("long_rack_scrolled_") + which.name).c_str());
  rack = RackOf(channel);
  EXPECT_EQ(Titles(rack), GoneTitles(10)) << "the row keeps its order";
  EXPECT_TRUE(OutOfSight(rack.front().remove));
  // Turned over a panel's own control, the wheel scrolls the row as well.
  const int scrolled = channel->GetPanelsScroll();
  QZCustomControl* title = rack.back().titleLabel;
  kova::test::RealWheel(title, title->GetClientSize().x / 2, title->GetClientSize().y / 2, 1);
  kova::test::WaitForTheNextFrame(MainFrame);
  EXPECT_LT(channel->GetPanelsScroll(), scrolled) << "the wheel over a panel scrolls back";
  // The sideways wheel scrolls the way it is tilted.
  const int back = channel->GetPanelsScroll();
  RealSidewaysWheel(page, overThePage.x, overThePage.y, 1);
  EXPECT_TRUE(kova::test::PumpUntil([&] { return channel->GetPanelsScroll() > back; }, 30000))
      << "tilted right, the wheel scrolls right";
  const int right = channel->GetPanelsScroll();
  RealSidewaysWheel(page, overThePage.x, overThePage.y, -1);
  EXPECT_TRUE(kova::test::PumpUntil([&] { return channel->GetPanelsScroll() < right; }, 30000))
      << "tilted left, the wheel scrolls left";
  kova::test::WaitForTheNextFrame(MainFrame);

  ASSERT_TRUE(StepUntil(wheelDown, [&] { return InReach(RackOf(channel).back().remove); }));
  ASSERT_TRUE(ClickRemove(channel, RackOf(channel).back()));
  EXPECT_EQ(Titles(RackOf(channel)), GoneTitles(9)) << "the last one went, and only it";

  // The wheel the other way brings the first back.
  const auto wheelUp = [&] { kova::test::RealWheel(page, overThePage.x, overThePage.y, 1); };
  ASSERT_TRUE(StepUntil(wheelUp, [&] { return InReach(RackOf(channel).front().remove); }));
  EXPECT_TRUE(OutOfSight(RackOf(channel).back().remove));

  // The scroll bar: clicks at its right end reach the new last one.
  bar = ShownScrollBar(page);
  ASSERT_NE(bar, nullptr) << "nine are still wider than the page";
  const auto barRight = [&] {
    kova::test::RealClick(bar, bar->GetClientSize().x - 4, bar->GetClientSize().y / 2);
  };
  ASSERT_TRUE(StepUntil(barRight, [&] { return InReach(RackOf(channel).back().remove); }))
      << "the scroll bar does not reach the last entry";
  EXPECT_EQ(Titles(RackOf(channel)), GoneTitles(9));
  ASSERT_TRUE(ClickRemove(channel, RackOf(channel).back()));
  EXPECT_EQ(Titles(RackOf(channel)), GoneTitles(8));
}

class LongRackOnEveryPageScreen : public LongRackScreen,
                                  public testing::WithParamInterface<ChannelPage> {
 protected:
  void Run(const DisplayMode& screen) {
    const std::vector<std::string> entries = GoneEntries(10);
    Store(GetParam().chainFile, ChainOf(entries));
    ASSERT_NO_FATAL_FAILURE(Start(screen));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(ReachTheLastWithTheWheelAndTheScrollBar(GetParam()));
    // The close writes the eight that stay byte for byte, in their order.
    CloseTheProgram();
    EXPECT_EQ(Stored(GetParam().chainFile),
              ChainOf(std::vector<std::string>(entries.begin(), entries.begin() + 8)));
  }
};

TEST_P(LongRackOnEveryPageScreen, TheWheelAndTheScrollBarReachTheLastEntrysRemoveButton) {
  Run(kova::test::TestScreenMode());
}

class LongRackOnEveryPageOn900x600Screen : public LongRackOnEveryPageScreen {};

TEST_P(LongRackOnEveryPageOn900x600Screen, TheWheelAndTheScrollBarReachTheLastEntrysRemoveButton) {
  Run(kSmallestScreen);
}

std::string PageName(const testing::TestParamInfo<ChannelPage>& info) {
  return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(Pages, LongRackOnEveryPageScreen, testing::ValuesIn(kPages), PageName);
INSTANTIATE_TEST_SUITE_P(Pages, LongRackOnEveryPageOn900x600Screen, testing::ValuesIn(kPages),
                         PageName);

// ---- A plug-in the DJ adds to a long rack -----------------------------------------------------

class LongRackAddScreen : public RackFixture<kova::test::RealPopupHooks> {
 protected:
  void Run(const DisplayMode& screen) {
    kova::test::WriteFoundPlugins(env_, {{"Gain", "gain"}});
    const std::vector<std::string> entries = GoneEntries(10);
    Store(kDeckA.chainFile, ChainOf(entries));
    ASSERT_NO_FATAL_FAILURE(Start(screen));
    if (IsSkipped()) return;
    ASSERT_NE(ShowRack(kDeckA), nullptr);
    CQZMixerChannel* channel = MixerChannelDeck[0];
    ASSERT_TRUE(OutOfSight(RackOf(channel).back().remove));

    // The DJ picks the plug-in from deck A's effect-add menu: its panel comes last in the row,
    // scrolled into view with its remove button.
    kova::test::ChooseFromDeckAMenu(2, [] { return !kova::test::DeckAChain().empty(); });
    ASSERT_EQ(kova::test::DeckAChain(), std::vector<wxString>{"Gain"});
    std::vector<std::string> expected = GoneTitles(10);
    expected.push_back("TESTFX GAIN");
    kova::test::PumpUntil([&] { return Titles(RackOf(channel)) == expected; }, 30000);
    EXPECT_EQ(Titles(RackOf(channel)), expected);
    kova::test::WaitForTheNextFrame(MainFrame);
    const std::optional<RackPanel> added = PanelTitled(RackOf(channel), "TESTFX GAIN");
    ASSERT_TRUE(added.has_value());
    EXPECT_TRUE(InReach(added->remove)) << "the panel just added is out of reach";
    EXPECT_TRUE(InReach(added->titleLabel));
    EXPECT_TRUE(OutOfSight(RackOf(channel).front().remove));

    // Its remove button takes it out of the chain again, through a real click.
    kova::test::RealClickInTheMiddle(added->remove);
    EXPECT_TRUE(kova::test::PumpUntil([] { return kova::test::DeckAChain().empty(); }, 30000));
    EXPECT_EQ(Titles(RackOf(channel)), GoneTitles(10));
    CloseTheProgram();
    EXPECT_EQ(Stored(kDeckA.chainFile), ChainOf(entries));
  }
};

TEST_F(LongRackAddScreen, APluginAddedFromTheMenuIsScrolledIntoView) {
  Run(kova::test::TestScreenMode());
}

class LongRackAddOn900x600Screen : public LongRackAddScreen {};

TEST_F(LongRackAddOn900x600Screen, APluginAddedFromTheMenuIsScrolledIntoView) {
  Run(kSmallestScreen);
}

// ---- The scroll bar's look ----------------------------------------------------------------------

// The colour the screen shows at (x, y) of the window once it is what accepts() takes, or the
// last one read when patience runs out.
wxColour ShownColourAt(wxWindow* window, int x, int y,
                       const std::function<bool(const wxColour&)>& accepts) {
  const wxPoint at = window->ClientToScreen(wxPoint(x, y));
  const wxImage shown = kova::test::ScreenPixelsOnceShowing(
      wxRect(at.x, at.y, 1, 1),
      [&](const wxImage& image) { return accepts(kova::test::ImagePixel(image, 0, 0)); });
  return kova::test::ImagePixel(shown, 0, 0);
}

// The bar along the page's foot looks like the panels' sliders: the skin's slider colours for its
// trough and its thumb, and the thumb lights up under the pointer as a slider's does.
void ExpectTheSkinsSliderColours() {
  wxWindow* page = ShowRack(kDeckA);
  ASSERT_NE(page, nullptr);
  wxScrollBar* bar = ShownScrollBar(page);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetThumbPosition(), 0);
  const wxSize size = bar->GetClientSize();
  const int middle = size.y / 2;
  const int thumbEnd = static_cast<int>(static_cast<long>(size.x) * bar->GetThumbSize() /
                                        std::max(bar->GetRange(), 1));
  ASSERT_LT(thumbEnd, size.x - 16) << "the thumb fills the bar";
  const wxColour back(kova::defaultskin::kSliderBack);
  const wxColour thumb(kova::defaultskin::kSliderThumb);
  const wxColour over(kova::defaultskin::kSliderThumbOver);
  const auto is = [](const wxColour& wanted) {
    return [wanted](const wxColour& shown) { return kova::test::SameColour(shown, wanted, 12); };
  };

  // The pointer away from the bar, over the page.
  kova::test::RealMove(page, page->GetClientSize().x / 2, page->GetClientSize().y / 3);
  const wxColour trough = ShownColourAt(bar, size.x - 8, middle, is(back));
  EXPECT_TRUE(is(back)(trough)) << "the trough shows " << trough.GetAsString(wxC2S_HTML_SYNTAX)
                                << ", the skin's slider back is " << kova::defaultskin::kSliderBack;
  const wxColour still = ShownColourAt(bar, thumbEnd / 2, middle, is(thumb));
  EXPECT_TRUE(is(thumb)(still)) << "the thumb shows " << still.GetAsString(wxC2S_HTML_SYNTAX)
                                << ", the skin's slider is " << kova::defaultskin::kSliderThumb;

  // The pointer over the thumb.
  kova::test::RealMove(bar, thumbEnd / 2, middle);
  const wxColour lit = ShownColourAt(bar, thumbEnd / 2 + 12, middle, is(over));
  EXPECT_TRUE(is(over)(lit)) << "under the pointer the thumb shows "
                             << lit.GetAsString(wxC2S_HTML_SYNTAX) << ", the skin's lit slider is "
                             << kova::defaultskin::kSliderThumbOver;
}

TEST_F(LongRackScreen, ThePagesScrollBarIsDrawnInTheSkinsSliderColours) {
  Store(kDeckA.chainFile, ChainOf(GoneEntries(10)));
  ASSERT_NO_FATAL_FAILURE(StartOnTheTestScreen());
  if (IsSkipped()) return;
  ExpectTheSkinsSliderColours();
}

class LongRackOn900x600Screen : public LongRackScreen {};

TEST_F(LongRackOn900x600Screen, ThePagesScrollBarIsDrawnInTheSkinsSliderColours) {
  Store(kDeckA.chainFile, ChainOf(GoneEntries(10)));
  ASSERT_NO_FATAL_FAILURE(StartOnTheSmallestScreen());
  if (IsSkipped()) return;
  ExpectTheSkinsSliderColours();
}

// ---- A short rack ----------------------------------------------------------------------------

TEST_F(LongRackScreen, ARackThatFitsItsPageShowsNoScrollBarAndTheWheelLeavesItWhereItIs) {
  Store(kDeckA.chainFile, ChainOf(GoneEntries(2)));
  ASSERT_NO_FATAL_FAILURE(StartOnTheTestScreen());
  if (IsSkipped()) return;
  wxWindow* page = ShowRack(kDeckA);
  ASSERT_NE(page, nullptr);
  CQZMixerChannel* channel = MixerChannelDeck[0];
  const std::vector<RackPanel> rack = RackOf(channel);
  ASSERT_EQ(Titles(rack), GoneTitles(2));
  EXPECT_EQ(ShownScrollBar(page), nullptr);
  const wxPoint first = rack.front().titleLabel->GetPosition();
  kova::test::RealWheel(page, page->GetClientSize().x / 2, page->GetClientSize().y / 2, -3);
  kova::test::WaitForTheNextFrame(MainFrame);
  EXPECT_EQ(RackOf(channel).front().titleLabel->GetPosition(), first);
  EXPECT_TRUE(InReach(RackOf(channel).back().remove));
}

// ---- One plug-in waiting twice -----------------------------------------------------------------

class SameNamedEntriesScreen : public LongRackScreen,
                               public testing::WithParamInterface<ChannelPage> {};

TEST_P(SameNamedEntriesScreen, TheSecondsRemoveButtonLeavesTheFirstInItsPlace) {
  // The same plug-in twice, with values of their own, another entry between them and one after.
  const std::vector<std::string> entries = {GoneEntry("Gone EQ", 731), GoneEntry("Gone 02", 102),
                                            GoneEntry("Gone EQ", 222), GoneEntry("Gone 04", 104)};
  Store(GetParam().chainFile, ChainOf(entries));
  ASSERT_NO_FATAL_FAILURE(StartOnTheTestScreen());
  if (IsSkipped()) return;
  ASSERT_NE(ShowRack(GetParam()), nullptr);
  CQZMixerChannel* channel = *GetParam().channel;
  const std::vector<RackPanel> rack = RackOf(channel);
  ASSERT_EQ(Titles(rack), (std::vector<std::string>{"GONE EQ", "GONE 02", "GONE EQ", "GONE 04"}));
  ASSERT_TRUE(ClickRemove(channel, rack[2]));
  EXPECT_EQ(Titles(RackOf(channel)), (std::vector<std::string>{"GONE EQ", "GONE 02", "GONE 04"}));
  CloseTheProgram();
  EXPECT_EQ(Stored(GetParam().chainFile), ChainOf({entries[0], entries[1], entries[3]}));
}

INSTANTIATE_TEST_SUITE_P(Pages, SameNamedEntriesScreen, testing::ValuesIn(kPages), PageName);

// ---- The page's own picture ------------------------------------------------------------------

// The page lies where the browser and the song list lie; its background is one even well, with
// nothing of the lists' frames across it. Returns the screen's columns, along one row through
// the page's empty lower part, whose colour stands apart from the row's most common one.
std::vector<int> ColumnsApartFromTheBackground(const wxImage& row) {
  std::map<unsigned long, int> counts;
  for (int x = 0; x < row.GetWidth(); ++x) {
    ++counts[(static_cast<unsigned long>(row.GetRed(x, 0)) << 16) | (row.GetGreen(x, 0) << 8) |
             row.GetBlue(x, 0)];
  }
  const auto most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
    return a.second < b.second;
  });
  const wxColour background((most->first >> 16) & 0xff, (most->first >> 8) & 0xff,
                            most->first & 0xff);
  std::vector<int> apart;
  for (int x = 0; x < row.GetWidth(); ++x) {
    if (!kova::test::SameColour(kova::test::ImagePixel(row, x, 0), background, 6)) {
      apart.push_back(x);
    }
  }
  return apart;
}

class EffectPagePictureScreen : public LongRackScreen,
                                public testing::WithParamInterface<ChannelPage> {
 protected:
  void Run(const DisplayMode& screen) {
    Store(GetParam().chainFile, ChainOf(GoneEntries(2)));
    ASSERT_NO_FATAL_FAILURE(Start(screen));
    if (IsSkipped()) return;
    wxWindow* page = ShowRack(GetParam());
    ASSERT_NE(page, nullptr);
    const std::vector<RackPanel> rack = RackOf(*GetParam().channel);
    ASSERT_EQ(Titles(rack), GoneTitles(2));
    // Below the two panels, clear of the page's own frame at its edges.
    const wxRect area = PanelsAreaOnScreen(page);
    int panelsFoot = 0;
    for (const RackPanel& panel : rack) {
      panelsFoot = std::max(panelsFoot, panel.titleLabel->GetScreenRect().GetBottom());
      panelsFoot = std::max(panelsFoot, panel.remove->GetScreenRect().GetBottom());
    }
    const int y = std::max(panelsFoot + 8, area.y + area.height * 3 / 4);
    ASSERT_LT(y, area.GetBottom() - 8) << "the page has no empty part below its panels";
    const wxRect row(area.x + 12, y, area.width - 24, 1);
    const wxImage shown = kova::test::ScreenPixelsOnceShowing(
        row, [](const wxImage& image) { return ColumnsApartFromTheBackground(image).empty(); });
    ASSERT_TRUE(shown.IsOk());
    kova::test::CaptureWindowWhenAsked(MainFrame,
                                       (std::string("effect_page_") + GetParam().name).c_str());
    const std::vector<int> apart = ColumnsApartFromTheBackground(shown);
    EXPECT_TRUE(apart.empty()) << apart.size() << " columns stand apart from the page's background, "
                               << "the first " << (apart.empty() ? 0 : apart.front() + row.x)
                               << " px from the screen's left, at y " << y;
  }
};

TEST_P(EffectPagePictureScreen, ShowsNoFrameOfTheListsItLiesOver) {
  Run(kova::test::TestScreenMode());
}

class EffectPagePictureOn900x600Screen : public EffectPagePictureScreen {};

TEST_P(EffectPagePictureOn900x600Screen, ShowsNoFrameOfTheListsItLiesOver) { Run(kSmallestScreen); }

INSTANTIATE_TEST_SUITE_P(Pages, EffectPagePictureScreen, testing::ValuesIn(kPages), PageName);
INSTANTIATE_TEST_SUITE_P(Pages, EffectPagePictureOn900x600Screen, testing::ValuesIn(kPages),
                         PageName);

}  // namespace
