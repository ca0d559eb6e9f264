// Auto-mix on the started application: where a slide starts and which way it goes, the
// float steps of the slide and its exact end, the fade time's limits, the slide stepping on
// every second tick, and the trigger at the mix-out point less the fade time.
#include <unistd.h>

#include <cmath>
#include <vector>

#include "controllers/QZControllerNotifications.h"
#include "dsp/QZMixer.h"

#include "DisplayTickRig.h"
#include "app/MainFunctionsTickControls.h"
#include "app/QZHandlers.h"

namespace {

using kova::test::DisplayTickRig;

// The amplitude of one frequency in frames [first, first + count) of one channel of
// interleaved stereo output.
double ToneAmplitude(const std::vector<float>& stereo, size_t first, size_t count,
                     double frequency) {
  const double w = 2 * M_PI * frequency / 44100.0;
  double re = 0.0;
  double im = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double v = stereo[2 * (first + i)];
    re += v * std::cos(w * static_cast<double>(i));
    im -= v * std::sin(w * static_cast<double>(i));
  }
  return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(count);
}

int NotificationValue(const char* name, int deck) {
  for (int row = 0; row < getCtrlNotifsTotal(); ++row) {
    const TControllerNotification& n = getCtrlNotifs()[row];
    if (std::string(n.name) == name && n.deck == deck) return n.value;
  }
  return -100;
}

// The crossfader's change handler of this test: the mixer follows the control.
void CrossfaderMovesTheMixer(int value, int, int) {
  theCrossfaderControlPosition.store(value);
  if (mixer) mixer->SetCrossfaderPosition(value);
}

class AutoMixScreen : public DisplayTickRig {
 protected:
  // Runs auto-mix passes until the slide ends (at most 1000); answers the passes and
  // checks that the crossfader follows the float position on each.
  int RunSlide(float start, bool towardsB) {
    float expected = start;
    int passes = 0;
    while (automix_is_mixing && passes < 1000) {
      int beatOffset = 0;
      processAutoMix(beatOffset);
      ++passes;
      expected += towardsB ? automix_step : -automix_step;
      if (automix_is_mixing) {
        EXPECT_EQ(Crossfader()->GetPos(), static_cast<int>(std::lrintf(expected)))
            << "pass " << passes;
      }
    }
    return passes;
  }
};

TEST_F(AutoMixScreen, ASlideStepsBy10160OverTheFadeAndEndsExactly) {
  const struct {
    int fade;
    int passes;
  } rows[] = {{10, 12}, {30, 37}, {50, 62}, {60, 74}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fade);
    SetSetting("AutoMixFadeTime", row.fade);
    Crossfader()->SetPos(0, 0);
    FAutoMixNext(0, -1, -1);
    ASSERT_EQ(automix_is_mixing, 1);
    EXPECT_EQ(automix_a_to_b, 1);
    EXPECT_EQ(automix_step, 10160.0f / static_cast<float>(row.fade * 100));
    EXPECT_EQ(RunSlide(0.0f, true), row.passes);
    EXPECT_EQ(Crossfader()->GetPos(), 127);
    EXPECT_EQ(automix_pos, 127.0f);

    FAutoMixNext(0, -1, -1);  // from 127: back towards deck A
    EXPECT_EQ(automix_a_to_b, 0);
    EXPECT_EQ(RunSlide(127.0f, false), row.passes);
    EXPECT_EQ(Crossfader()->GetPos(), 0);
    EXPECT_EQ(automix_pos, 0.0f);
  }
}

TEST_F(AutoMixScreen, FadeTimesOutsideTheSliderRangeAreKeptToIt) {
  const struct {
    int stored;
    int used;
  } rows[] = {{0, 10}, {-5, 10}, {500, 200}, {10, 10}, {200, 200}};
  for (const auto& row : rows) {
    SetSetting("AutoMixFadeTime", row.stored);
    EXPECT_EQ(GetAutoMixFadeTime(), row.used) << row.stored;
    Crossfader()->SetPos(0, 0);
    FAutoDjToRight(0, -1, -1);
    EXPECT_EQ(automix_step, 10160.0f / static_cast<float>(row.used * 100)) << row.stored;
  }
}

TEST_F(AutoMixScreen, TheStartersChooseTheSideFromTheCrossfader) {
  SetSetting("AutoMixFadeTime", 60);
  const struct {
    void (*starter)(int, int, int);
    int crossfader;
    int slides;
    int towardsB;
  } rows[] = {
      {FAutoMixNext, 63, 1, 1},   {FAutoMixNext, 64, 1, 0},   {FAutoMixNext, 0, 1, 1},
      {FAutoMixNext, 127, 1, 0},  {FAutoDjToLeft, 2, 0, 0},   {FAutoDjToLeft, 3, 1, 0},
      {FAutoDjToRight, 125, 0, 0}, {FAutoDjToRight, 124, 1, 1},
  };
  for (const auto& row : rows) {
    ResetAutoMixState();
    Crossfader()->SetPos(row.crossfader, 0);
    row.starter(0, -1, -1);
    SCOPED_TRACE(testing::Message() << "crossfader " << row.crossfader);
    EXPECT_EQ(automix_is_mixing, row.slides);
    if (row.slides) {
      EXPECT_EQ(automix_a_to_b, row.towardsB);
      EXPECT_EQ(automix_pos, static_cast<float>(row.crossfader));
    }
  }
}

TEST_F(AutoMixScreen, TheSlideMovesOnEverySecondTick) {
  SetSetting("AutoMixFadeTime", 60);
  Crossfader()->SetPos(0, 0);
  FAutoMixNext(0, -1, -1);
  for (int pass = 0; pass < 20; ++pass) {
    const float before = automix_pos;
    const int n = Pass();
    EXPECT_EQ(automix_pos != before, n % 2 == 1) << "tick " << n;
  }
  EXPECT_EQ(Crossfader()->GetPos(), static_cast<int>(std::lrintf(10 * automix_step)));
}

TEST_F(AutoMixScreen, TheDeckInFrontStartsTheSlideAtItsMixOutLessTheFade) {
  CSoundSource& deck = SwapInDeck(0);
  deck.AutomaticallyCalculateAutoCUEPointAfterLoading(0);
  Load(deck, WriteTone("front.wav", 4.0, 440.0), "A", "T");
  RunDiskStep(deck);
  ASSERT_EQ(deck.IsLoaded(), 1);
  // Deck B holds a track at its start, far from its own mix-out point (an empty deck B in
  // front would start a slide at once).
  CSoundSource& deckB = SwapInDeck(1);
  Load(deckB, WriteTone("back.wav", 4.0, 550.0), "B", "T");
  RunDiskStep(deckB);
  ASSERT_EQ(deckB.IsLoaded(), 1);
  Pass();
  SetSetting("AutoMixFadeTime", 10);  // one second
  SetSetting("AutoMixOn", 1);
  ResetAutoMixState();  // switching on started a slide of its own (neither deck plays)
  const int start = deck.GetMixOutCue() - 10 * 4410;

  const struct {
    int position;
    int crossfader;
    int autoMixOn;
    int starts;
  } rows[] = {
      {start + 100, 0, 1, 1},  {start - 100, 0, 1, 0},  {start + 100, 63, 1, 1},
      {start + 100, 64, 1, 0}, {start + 100, 0, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "position " << row.position << " crossfader "
                                    << row.crossfader << " on " << row.autoMixOn);
    SetSetting("AutoMixOn", row.autoMixOn);
    ResetAutoMixState();
    Crossfader()->SetPos(row.crossfader, 0);
    deck.SetPosition(row.position);
    RunDiskStep(deck);
    ASSERT_EQ(deck.GetCurrentPos(), row.position);
    PassThroughTick(1);  // deck A's trigger runs on odd tick numbers
    EXPECT_EQ(automix_is_mixing, row.starts);
    if (row.starts) {
      EXPECT_EQ(automix_a_to_b, 1);
    }
  }
}

TEST_F(AutoMixScreen, APlayingDeckStartsTheSlideWithinTwoTicksOfTheFadeBeforeItsEnd) {
  CSoundSource& deck = SwapInDeck(0);
  deck.AutomaticallyCalculateAutoCUEPointAfterLoading(0);
  Load(deck, WriteTone("playing.wav", 8.0, 440.0), "A", "T");
  RunDiskStep(deck);
  ASSERT_EQ(deck.IsLoaded(), 1);
  ASSERT_EQ(deck.GetMixOutCue(), deck.GetLength()) << "no automatic cue-out: the track's end";
  const int fade = 30;
  const int fadeFrames = fade * 4410;
  SetSetting("AutoMixFadeTime", fade);
  SetSetting("AutoMixOn", 1);
  ResetAutoMixState();
  Crossfader()->SetPos(0, 0);
  deck.SetPosition(deck.GetLength() - fadeFrames - 20000);
  RunDiskStep(deck);
  deck.PlayPause(1);
  // Each pass follows 38 ms of play.
  const int tickFrames = 1676;
  std::vector<float> period(2 * tickFrames);
  int remaining = -1;
  for (int pass = 0; pass < 100 && remaining < 0; ++pass) {
    deck.GetSamples(period.data(), tickFrames);
    Pass();
    if (automix_is_mixing) remaining = deck.GetLength() - deck.GetCurrentPos();
  }
  ASSERT_GE(remaining, 0) << "the slide started";
  EXPECT_LT(remaining, fadeFrames);
  EXPECT_GE(remaining, fadeFrames - 2 * tickFrames);
  EXPECT_EQ(automix_a_to_b, 1);
}

TEST_F(AutoMixScreen, SwitchingAutoMixOnLightsTheButtonAndStartsASlide) {
  CQZButton* button = Control<CQZButton>("autodj", -1);
  ASSERT_NE(button, nullptr);
  Crossfader()->SetPos(0, 0);
  FAutoMixSwitch(1, -1, -1);
  EXPECT_EQ(getIntPreference("AutoMixOn", 0), 1);
  EXPECT_EQ(button->GetSwitched(), 1);
  EXPECT_EQ(automix_is_mixing, 1) << "neither deck plays: the slide starts at once";
  EXPECT_EQ(NotificationValue("autoDj", -1), 1);
  FAutoMixSwitch(0, -1, -1);
  EXPECT_EQ(getIntPreference("AutoMixOn", 0), 0);
  EXPECT_EQ(button->GetSwitched(), 0);
  EXPECT_EQ(NotificationValue("autoDj", -1), 0);
}

TEST_F(AutoMixScreen, TheOutputFadesFromTheOutgoingToTheIncomingTone) {
  SetSetting("AutoMixFadeTime", 30);
  ASSERT_NE(mixer, nullptr);
  const double tones[2] = {440.0, 550.0};
  for (int d = 0; d < 2; ++d) {
    decks[d]->AutomaticallyCalculateAutoCUEPointAfterLoading(0);
    Load(*decks[d], WriteTone(d == 0 ? "out.wav" : "in.wav", 20.0, tones[d]), "A", "T");
  }
  // The decks' own disk threads open the files.
  for (int wait = 0; wait < 2000 && !(decks[0]->IsLoaded() && decks[1]->IsLoaded()); ++wait)
    usleep(10000);
  ASSERT_TRUE(decks[0]->IsLoaded() && decks[1]->IsLoaded());
  CQZSlider* crossfader = Crossfader();
  const QZControlCallback bound = crossfader->OnChange;
  crossfader->OnChange = CrossfaderMovesTheMixer;
  crossfader->SetPos(0, 0);
  decks[0]->PlayPause(1);
  const auto device = devices_->DeviceIds().front();
  for (int pass = 0; pass < 10; ++pass) {
    Pass();
    devices_->Pump(3);
  }
  devices_->ClearCapturedOutput(device);

  FAutoMixNext(0, -1, -1);
  ASSERT_EQ(automix_a_to_b, 1);
  int passes = 0;
  while (automix_is_mixing && passes < 200) {
    Pass();
    devices_->Pump(3);
    ++passes;
  }
  for (int pass = 0; pass < 10; ++pass) {
    Pass();
    devices_->Pump(3);
  }
  crossfader->OnChange = bound;
  EXPECT_EQ(passes, 2 * 37 - 1) << "37 slide steps, one on every odd tick from the first pass";
  EXPECT_EQ(decks[1]->playing.load(), 1) << "the incoming deck plays";

  const std::vector<float> out = devices_->CapturedOutput(device);
  const size_t frames = out.size() / 2;
  const size_t window = 4410;
  ASSERT_GT(frames, 10 * window);
  // Levels of the two tones at the start, in the middle and after the slide.
  const size_t at[3] = {0, frames / 2 - window / 2, frames - window};
  double outgoing[3];
  double incoming[3];
  for (int i = 0; i < 3; ++i) {
    outgoing[i] = ToneAmplitude(out, at[i], window, tones[0]);
    incoming[i] = ToneAmplitude(out, at[i], window, tones[1]);
  }
  EXPECT_GT(outgoing[0], 0.1);
  EXPECT_LT(incoming[0], 0.01 * outgoing[0]) << "the incoming tone starts silent";
  EXPECT_LT(outgoing[1], outgoing[0]);
  EXPECT_GT(incoming[1], incoming[0]);
  EXPECT_LT(outgoing[2], 0.01 * incoming[2]) << "the slide ends on the incoming tone alone";
  EXPECT_GT(incoming[2], 0.1);
}

}  // namespace
