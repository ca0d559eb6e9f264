// A song comes back at its own gain: the started program (default skin and settings, a sound
// card at a card's pace) loads the library's songs with deck A's Load button, clicked through
// the display server. Once analysed, a song the DJ never touched loads again at 0 dB and
// plays at the level it first played at; a gain the DJ dragged comes back as dragged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "dsp/QZDataBase.h"
#include "dsp/QZMixer.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"
#include "gui/QZVUMeter.h"
#include "platform/UiHooks.h"

namespace {


// Bounds a hang, never a measure of speed.
constexpr int kPatienceMs = 60000;

using kova::test::Control;

void ClickMiddle(QZCustomControl* control) {
  ASSERT_NE(control, nullptr);
  kova::test::RealClickInTheMiddle(control);
}

std::string GainLabel() {
  auto* label = Control<CQZStaticText>("deck_gain_val", 0);
  return label ? label->GetCaption().utf8_string() : "<no label>";
}


using kova::test::WaitForDisplayPasses;

class SongGainScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    ASSERT_TRUE(StartTheProgram());
    kova::test::WaitUntilTheMainWindowStaysPut();
    ASSERT_TRUE(RunASoundCard());
    // Two quiet songs in the library: the analysis measures a gain well above 0 dB.
    auto* view = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetCurrentList(), nullptr);
    CQZAbstractList* library = view->GetCurrentList();
    for (const char* name : {"Alpha", "Beta"}) {
      const std::string path = dir_.file(std::string(name) + ".wav");
      ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(440.0, 30.0, 0.1)));
      library->AddFile(wxString::FromUTF8(path.c_str()), 0);
    }
    ASSERT_EQ(library->GetCount(), 2);
    library->SetNextCursor(0);
  }

  // Deck A's Load button: the next song of the library, answered on the display.
  static void LoadNext(const std::string& expected) {
    ClickMiddle(Control<QZCustomControl>("deck_load", 0));
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] {
          return decks[0]->IsLoaded() && !decks[0]->IsLoadPending() &&
                 decks[0]->GetFileName().EndsWith(wxString::FromUTF8(expected.c_str()) + ".wav");
        },
        kPatienceMs))
        << expected;
    // The display tick answers the load (and sets the slider) on its next passes.
    WaitForDisplayPasses(4);
  }
  static void PlayOrPause() { ClickMiddle(Control<QZCustomControl>("deck_play_pause", 0)); }
  static bool Playing() { return decks[0]->playing.load() != 0; }

  // Deck A's meter once it shows a steady level (two readings half a second of playing
  // apart agree within a quarter of a dB).
  static float SteadyMeterDb() {
    auto* meter = Control<CQZVUMeter>("vm_deck", 0);
    EXPECT_NE(meter, nullptr);
    if (!meter) return 0.0f;
    float last = -1000.0f;
    float now = -2000.0f;
    kova::test::PumpUntil(
        [&] {
          last = now;
          WaitForDisplayPasses(13);
          now = meter->GetValueDB();
          return std::fabs(now - last) < 0.25f && now > -60.0f;
        },
        kPatienceMs);
    return now;
  }

  kova::test::TempDir dir_;
};

TEST_F(SongGainScreen, AnAnalysedSongTheDjNeverTouchedComesBackAtZeroDb) {
  LoadNext("Alpha");
  EXPECT_EQ(GainLabel(), "0.0 dB");
  PlayOrPause();
  ASSERT_TRUE(kova::test::PumpUntil(Playing, kPatienceMs));
  ASSERT_TRUE(kova::test::PumpUntil([] { return decks[0]->IsAnalysisDone() != 0; }, kPatienceMs));
  const float firstLevel = SteadyMeterDb();
  PlayOrPause();
  ASSERT_TRUE(kova::test::PumpUntil([] { return !Playing(); }, kPatienceMs));

  LoadNext("Beta");
  TQZDatabaseItem alpha;
  ASSERT_EQ(FindSongInDatabase(wxString("Alpha.wav"), alpha), 1);
  ASSERT_EQ(alpha.pgain_present, 1) << "the analysis measured Alpha";
  EXPECT_GT(alpha.pgain, 3.0f) << "a quiet song";

  LoadNext("Alpha");
  EXPECT_EQ(GainLabel(), "0.0 dB");
  EXPECT_NEAR(mixer->GetChannelGain(0), 0.0f, 0.05f);
  PlayOrPause();
  ASSERT_TRUE(kova::test::PumpUntil(Playing, kPatienceMs));
  EXPECT_NEAR(SteadyMeterDb(), firstLevel, 1.0) << "the meter shows the level Alpha first had";
}

TEST_F(SongGainScreen, AGainTheDjDraggedComesBackAsDragged) {
  LoadNext("Alpha");
  ASSERT_TRUE(kova::test::PumpUntil([] { return decks[0]->IsAnalysisDone() != 0; }, kPatienceMs));
  // The DJ drags the gain slider of deck A up from the middle.
  auto* gain = Control<CQZSlider>("deck_gain", 0);
  ASSERT_NE(gain, nullptr);
  const wxSize size = gain->GetClientSize();
  const bool horizontal = size.x > size.y;
  const int cx = size.x / 2, cy = size.y / 2;
  kova::test::RealDrag(gain, cx, cy, horizontal ? cx + size.x / 5 : cx,
                       horizontal ? cy : cy - size.y / 5);
  ASSERT_TRUE(kova::test::PumpUntil([gain] { return gain->GetPos() != 0; }, kPatienceMs));
  const int dragged = gain->GetPos();
  const std::string label = GainLabel();

  LoadNext("Beta");
  EXPECT_EQ(gain->GetPos(), 0) << "Beta has no gain of its own";
  LoadNext("Alpha");
  EXPECT_EQ(gain->GetPos(), dragged);
  EXPECT_EQ(GainLabel(), label);
  EXPECT_NEAR(mixer->GetChannelGain(0), dragged / 10.0f, 0.1f);
}

}  // namespace
