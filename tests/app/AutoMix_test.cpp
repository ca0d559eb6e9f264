// Auto-mix on the started application: where a slide starts and which way it goes, the
// float steps of the slide and its exact end, the fade time's limits, the slide stepping on
// every second tick, the trigger at the mix-out point less the fade time, a hand on the
// crossfader ending a slide, and a whole unattended run through three tracks.
#include <unistd.h>
#include <wx/filename.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/MainFunctionsTickControls.h"
#include "app/QZHandlers.h"
#include "controllers/QZControllerNotifications.h"
#include "dsp/QZMixer.h"
#include "fixtures/DisplayTickFixture.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"

namespace {

using kova::test::DisplayTickFixture;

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

class AutoMixScreen : public DisplayTickFixture {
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

TEST_F(AutoMixScreen, MovingTheCrossfaderByHandStopsASlide) {
  SetSetting("AutoMixFadeTime", 60);
  CQZSlider* crossfader = Crossfader();
  ASSERT_NE(crossfader, nullptr);
  const wxSize size = crossfader->GetSize();
  const struct {
    const char* hand;
    void (*move)(CQZSlider*, wxSize);
  } rows[] = {
      {"a mouse press and drag",
       [](CQZSlider* c, wxSize s) {
         kova::test::SendMouse(c, wxEVT_LEFT_DOWN, s.x / 2, s.y / 2);
         kova::test::SendMouse(c, wxEVT_MOTION, s.x / 2 + 6, s.y / 2);
         kova::test::SendMouse(c, wxEVT_LEFT_UP, s.x / 2 + 6, s.y / 2);
       }},
      {"a controller's fader",
       [](CQZSlider* c, wxSize) {
         c->EmulateAction(kQZInputMidi, 0xB0, 0, 0, 0, -1, 0, -1, -1, 70, L' ', -1);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.hand);
    ResetAutoMixState();
    crossfader->SetPos(0, 0);
    FAutoMixNext(0, -1, -1);
    for (int pass = 0; pass < 10; ++pass) Pass();
    ASSERT_EQ(automix_is_mixing, 1);
    ASSERT_GT(crossfader->GetPos(), 0) << "the slide moves the crossfader";

    row.move(crossfader, size);
    EXPECT_EQ(automix_is_mixing, 0);
    const int left = crossfader->GetPos();
    EXPECT_GT(left, 10) << "where the hand put it";
    for (int pass = 0; pass < 10; ++pass) Pass();
    EXPECT_EQ(crossfader->GetPos(), left) << "the slide moves it no more";
    EXPECT_EQ(theCrossfaderControlPosition.load(), left);
  }
}

// The whole of an unattended run on the started application: three tones in the auto-mix
// list, "autodj" pressed, every display pass run by the test and followed by 38 ms of audio
// (in whole device periods), the decks' disk work done by the test before each pass.
class AutoMixRunScreen : public AutoMixScreen {
 protected:
  static constexpr int kFade = 30;
  static constexpr int kTickFrames = 1676;  // 38 ms

  // One slide of the run: the output frames where it started and ended, and how far the
  // outgoing deck was from its end on the pass that started it and two passes before.
  struct Slide {
    size_t firstFrame = 0;
    size_t lastFrame = 0;
    int towardsB = 0;
    int outgoingLeft = -1;
    int outgoingLeftTwoPassesBefore = -1;
    int endedAt = -1;
  };

  void QueueTracks(const std::vector<double>& tones) {
    auto* browser = dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
    ASSERT_NE(browser, nullptr);
    ASSERT_GE(browser->autoMixSlot, 0);
    CQZAbstractList* list = browser->lists[browser->autoMixSlot].list;
    ASSERT_NE(list, nullptr);
    for (double tone : tones) {
      const std::string name = std::to_string(static_cast<int>(tone)) + ".wav";
      TQZListElement line;
      line.columns[kColumnTitle] = name;
      line.columns[kColumnFileName] = wxString::FromUTF8(WriteTone(name, 20.0, tone).c_str());
      list->AddLine(&line, -1);
    }
    ASSERT_EQ(list->GetCount(), static_cast<int>(tones.size()));
    autoMixList_ = list;
  }

  // The audio of one tick, appended to out_.
  void PlayTick() {
    owed_ += kTickFrames;
    while (owed_ > 0) {
      devices_->Pump(1);
      const std::vector<float> period = devices_->CapturedOutput(device_);
      ASSERT_FALSE(period.empty());
      out_.insert(out_.end(), period.begin(), period.end());
      owed_ -= static_cast<int>(period.size() / 2);
      devices_->ClearCapturedOutput(device_);
    }
  }
  size_t Frames() const { return out_.size() / 2; }
  int Left(int deck) const { return own_[deck]->GetLength() - own_[deck]->GetCurrentPos(); }
  std::string TrackOn(int deck) const {
    return wxFileName(own_[deck]->GetFileName()).GetName().utf8_string();
  }

  CSoundSource* own_[2] = {nullptr, nullptr};
  kova::platform::AudioDeviceId device_{};
  CQZAbstractList* autoMixList_ = nullptr;
  std::vector<float> out_;
  int owed_ = 0;
};

TEST_F(AutoMixRunScreen, ThreeTracksPlayOneAfterTheOtherAndTheRunEndsOnTheLast) {
  const std::vector<double> tones = {440.0, 550.0, 660.0};
  device_ = devices_->DeviceIds().front();
  for (int d = 0; d < 2; ++d) {
    own_[d] = &SwapInDeck(d);
    own_[d]->AutomaticallyCalculateAutoCUEPointAfterLoading(0);
  }
  QueueTracks(tones);
  SetSetting("AutoMixFadeTime", kFade);
  Click("autodj", -1);
  ASSERT_EQ(getIntPreference("AutoMixOn", 0), 1);
  ASSERT_EQ(automix_is_mixing, 1) << "neither deck plays: the first slide starts at once";
  ASSERT_EQ(automix_a_to_b, 1) << "from the middle towards the empty deck B";

  std::vector<Slide> slides;
  Slide current;
  current.towardsB = automix_a_to_b;
  std::vector<std::string> loaded[2];
  std::vector<int> left[2];
  bool wasMixing = false;
  // The run is over when the list is empty, three slides ended and a second has played.
  for (int pass = 0; pass < 3000; ++pass) {
    for (CSoundSource* deck : own_) RunDiskStep(*deck);
    Pass();
    for (int d = 0; d < 2; ++d) {
      const std::string name = TrackOn(d);
      if (!name.empty() && (loaded[d].empty() || loaded[d].back() != name))
        loaded[d].push_back(name);
      left[d].push_back(Left(d));
    }
    if (automix_is_mixing && !wasMixing && pass > 0) {  // the first started at the press
      current = Slide();
      current.firstFrame = Frames();
      current.towardsB = automix_a_to_b;
      const int outgoing = automix_a_to_b ? 0 : 1;
      current.outgoingLeft = left[outgoing].back();
      current.outgoingLeftTwoPassesBefore = left[outgoing][left[outgoing].size() - 3];
    }
    if (!automix_is_mixing && wasMixing) {
      current.lastFrame = Frames();
      current.endedAt = Crossfader()->GetPos();
      slides.push_back(current);
    }
    wasMixing = automix_is_mixing != 0;
    PlayTick();
    if (slides.size() == 3 && autoMixList_->GetCount() == 0 && Frames() > current.lastFrame + 44100)
      break;
  }
  ASSERT_EQ(slides.size(), 3u);
  EXPECT_EQ(autoMixList_->GetCount(), 0);
  // The quiet deck was reloaded each time: B got 440 and then 660, A got 550.
  EXPECT_EQ(loaded[1], (std::vector<std::string>{"440", "660"}));
  EXPECT_EQ(loaded[0], (std::vector<std::string>{"550"}));

  const int towards[3] = {1, 0, 1};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(testing::Message() << "slide " << i + 1);
    EXPECT_EQ(slides[i].towardsB, towards[i]);
    EXPECT_EQ(slides[i].endedAt, towards[i] ? 127 : 0) << "it ends exactly at the side";
    if (i == 0) continue;  // the first one started at the press
    // The outgoing deck started it on the first of its passes less than F x 4410 frames
    // before its end.
    EXPECT_LT(slides[i].outgoingLeft, kFade * 4410);
    EXPECT_GE(slides[i].outgoingLeftTwoPassesBefore, kFade * 4410);
    // The outgoing tone falls while the incoming one rises, and is gone at the end.
    const double outgoing = tones[i - 1];
    const double incoming = tones[i];
    const size_t window = 4410;
    const size_t at[3] = {slides[i].firstFrame,
                          (slides[i].firstFrame + slides[i].lastFrame) / 2 - window / 2,
                          slides[i].lastFrame - window};
    double out[3];
    double in[3];
    for (int k = 0; k < 3; ++k) {
      out[k] = ToneAmplitude(out_, at[k], window, outgoing);
      in[k] = ToneAmplitude(out_, at[k], window, incoming);
    }
    EXPECT_GT(out[0], 0.1);
    EXPECT_LT(in[0], 0.1 * out[0]) << "the incoming tone starts nearly silent";
    EXPECT_LT(out[1], out[0]);
    EXPECT_GT(in[1], in[0]);
    EXPECT_LT(out[2], 0.01 * in[2]) << "the slide ends on the incoming tone alone";
  }

  // The master after the run: 660 Hz alone, at a tone's level.
  const size_t window = 8820;
  const size_t last = Frames() - window;
  const double last660 = ToneAmplitude(out_, last, window, 660.0);
  EXPECT_GT(last660, 0.1);
  EXPECT_LT(ToneAmplitude(out_, last, window, 550.0), 0.01 * last660);
  EXPECT_LT(ToneAmplitude(out_, last, window, 440.0), 0.01 * last660);
  EXPECT_EQ(Crossfader()->GetPos(), 127);
  EXPECT_EQ(own_[1]->playing.load(), 1);
}

// A deck whose load has not been opened yet by its disk thread: a second start of a slide,
// a second load and a selection in the list take no song off the list that no deck plays.
TEST_F(AutoMixRunScreen, EverySongTakenFromTheListReachesADeckWhileAnotherStillLoads) {
  for (int d = 0; d < 2; ++d) own_[d] = &SwapInDeck(d);
  QueueTracks({440.0, 550.0, 660.0, 770.0});
  auto names = [this] {
    std::vector<std::string> lines;
    for (int i = 0; i < autoMixList_->GetCount(); ++i) {
      lines.push_back(autoMixList_->GetLineStrings(i)->columns[kColumnTitle].utf8_string());
    }
    return lines;
  };
  SetSetting("AutoMixFadeTime", 10);
  Crossfader()->SetPos(63, 0);
  Click("autodj", -1);
  ASSERT_EQ(automix_is_mixing, 1);
  ASSERT_EQ(automix_a_to_b, 1);
  ASSERT_EQ(own_[1]->IsLoadPending(), 1) << "deck B was given the first song";
  EXPECT_EQ(names(), (std::vector<std::string>{"550.wav", "660.wav", "770.wav"}));

  // Its disk thread has not opened it yet: deck B shows no track and is not empty.
  FAutoMixNext(0, -1, -1);
  FDeck_LoadNext(0, 0, 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"550.wav", "660.wav", "770.wav"}));

  // The DJ marks a line further down; the slide ends and deck A takes the next song alone.
  autoMixList_->Insert(2, 1);
  RunDiskStep(*own_[1]);
  for (int pass = 0; pass < 200 && automix_is_mixing; ++pass) Pass();
  ASSERT_EQ(automix_is_mixing, 0);
  RunDiskStep(*own_[0]);
  EXPECT_EQ(TrackOn(1), "440");
  EXPECT_EQ(TrackOn(0), "550");
  EXPECT_EQ(names(), (std::vector<std::string>{"660.wav", "770.wav"}));
  EXPECT_EQ(autoMixList_->GetSelectedCount(), 1);
}

}  // namespace
