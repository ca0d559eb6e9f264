// Auto-mix: the crossfader slides from the deck in front to the other one within the fade
// time, the incoming deck playing (and, when asked, synced to the beat); at the end of the
// slide the deck that went quiet gets the next track. Every second display tick the same
// pass measures the beat offset between the decks for the lamps and the controllers.
//
// Threads: main thread only (handlers and the display tick). The slide's position and step
// are floats stepped exactly as the fade time gives them, so a slide ends on the same pass
// whatever else runs.
#include <algorithm>
#include <cmath>

#include "app/MainFunctions.h"
#include "app/MainFunctionsTickControls.h"
#include "app/QZHandlers.h"
#include "controllers/QZControllerNotifications.h"
#include "dsp/QZSoundCore.h"
#include "gui/QZSlider.h"
#include "gui/QZSoundDisplay.h"
#include "gui/QZSpecialControls.h"

using kova::app::TickControl;

int automix_is_mixing = 0;
int automix_a_to_b = 0;
float automix_pos = 0.0f;
float automix_step = 0.0f;

namespace {

// The deck a slide ended on while its song was still on its way (-1 for none): the slide's
// steps could not start it, so it starts on the first pass that finds the song loaded.
int startWhenLoaded = -1;

constexpr int kCrossfaderA = 0;
constexpr int kCrossfaderB = 127;
// Beat offsets (1/100 beat) from which the incoming deck is synced, and the crossfader
// positions up to which (towards B) or from which (towards A) it still is.
constexpr int kSyncOffset = 4;
constexpr int kSyncLimitTowardsB = 41;
constexpr int kSyncLimitTowardsA = 85;

const TickControl kCrossfader{"crossfader"};
const TickControl kBeatLamps{"deck_beatpos"};
const TickControl kSoundDisplay{"sd_deck"};

CQZSlider* Crossfader() { return MainFrame ? kCrossfader.Get<CQZSlider>(-1) : nullptr; }

// The crossfader position, 0 without a main window.
int CrossfaderPosition() {
  CQZSlider* slider = Crossfader();
  return slider ? slider->GetPos() : 0;
}

void MoveCrossfader(int position) {
  // Without firing: the change handler moves the mixer, the user-change handler (which
  // would end the slide) is not called.
  if (CQZSlider* slider = Crossfader()) slider->SetPos(position, 0);
}

// A deck whose load is still on its way is not empty: loading it again would take a second
// song off the list for a deck that refuses it.
bool DeckIsEmpty(int deck) {
  return !decks[deck] || (decks[deck]->GetLength() < 1 && !decks[deck]->IsLoadPending());
}

void StartSlide(bool towardsB, int from) {
  startWhenLoaded = -1;
  automix_a_to_b = towardsB ? 1 : 0;
  automix_step = 10160.0f / static_cast<float>(GetAutoMixFadeTime() * 100);
  automix_pos = static_cast<float>(from);
  automix_is_mixing = 1;
}

void SlideTowards(bool towardsB, int value, int tag, int from) {
  const int incoming = towardsB ? 1 : 0;
  if (DeckIsEmpty(incoming)) FDeck_LoadNext(value, tag, incoming);
  StartSlide(towardsB, from);
}

void EndSlide(int incoming) {
  const int outgoing = 1 - incoming;
  if (decks[incoming] && decks[incoming]->IsLoadPending()) startWhenLoaded = incoming;
  automix_pos = incoming == 1 ? static_cast<float>(kCrossfaderB) : static_cast<float>(kCrossfaderA);
  MoveCrossfader(incoming == 1 ? kCrossfaderB : kCrossfaderA);
  if (getIntPreference("UseSlowPitchReset", 0)) FDeck_ResetPitch(0, -1, incoming);
  FDeck_LoadNext(0, 0, outgoing);
  automix_is_mixing = 0;
}

void StepSlide(int crossfader, int beatOffset) {
  const bool towardsB = automix_a_to_b != 0;
  const int incoming = towardsB ? 1 : 0;
  automix_pos += towardsB ? automix_step : -automix_step;
  MoveCrossfader(static_cast<int>(std::lrintf(automix_pos)));
  if (decks[incoming]) decks[incoming]->PlayPause(1);
  const bool syncWindow =
      towardsB ? crossfader <= kSyncLimitTowardsB : crossfader >= kSyncLimitTowardsA;
  if (getIntPreference("BeatMatchingWhenAutoMix", 0) && syncWindow &&
      std::abs(beatOffset) >= kSyncOffset) {
    FDeck_Sync(0, -1, incoming);  // the other deck of `incoming` is the outgoing one
  }
  const bool goesOn = towardsB ? automix_pos < kCrossfaderB - automix_step
                               : automix_step < automix_pos;
  if (!goesOn) EndSlide(incoming);
}

}  // namespace

void FAutoMixSwitch(int value, int, int) {
  // The setting's reaction lights "autodj", starts a slide when neither deck plays and
  // tells the controllers.
  if (preferences) preferences->setValue("AutoMixOn", value, 0, 0);
}

void FAutoMixNext(int value, int tag, int) {
  if (!MainFrame) {
    SlideTowards(true, value, tag, 0);
    return;
  }
  const int p = CrossfaderPosition();
  SlideTowards(p < 64, value, tag, p);
}

void FAutoDjToLeft(int value, int tag, int) {
  if (!MainFrame) return;
  const int p = CrossfaderPosition();
  if (p > 2) SlideTowards(false, value, tag, p);
}

void FAutoDjToRight(int value, int tag, int) {
  const int p = CrossfaderPosition();
  if (MainFrame && p > 124) return;
  SlideTowards(true, value, tag, p);
}

namespace {

// A song that came after the slide over to its deck had ended plays as the slide would
// have started it: the crossfader already rests on that deck.
void StartDeckLoadedAfterItsSlide() {
  if (startWhenLoaded < 0 || decks[startWhenLoaded]->IsLoadPending()) return;
  if (decks[startWhenLoaded]->GetLength() > 0) decks[startWhenLoaded]->PlayPause(1);
  startWhenLoaded = -1;
}

}  // namespace

void processAutoMix(int& beatOffset) {
  beatOffset = 0;
  if (!decks[0] || !decks[1]) return;
  StartDeckLoadedAfterItsSlide();
  const int crossfader = CrossfaderPosition();

  int position[2] = {0, 0};
  int beatSize[2] = {0, 0};
  float phase[2] = {0.0f, 0.0f};
  int beatInBar[2] = {-1, -1};
  for (int deck = 0; deck < 2; ++deck) {
    CSoundSource* source = decks[deck];
    source->GetNearestBeatsInfo(position[deck], beatSize[deck], phase[deck], beatInBar[deck]);
    if (CSpecialBeatPos* lamps = kBeatLamps.Get<CSpecialBeatPos>(deck))
      lamps->UpdatePosition(beatInBar[deck]);
    const bool onBeat =
        source->playing.load() && (phase[deck] < 0.25f || phase[deck] > 0.9f);
    SetControllerNotification("onbeat", deck, onBeat ? 1 : 0, 0.0, nullptr);
  }

  float difference = phase[0] - phase[1];
  if (difference > 0.5f) difference -= 1.0f;
  if (difference < -0.5f) difference += 1.0f;

  const bool bothPlay = decks[0]->playing.load() && decks[1]->playing.load();
  const bool scratched = decks[0]->scratching.load() || decks[1]->scratching.load();
  const float shown = bothPlay && !scratched ? -difference : 0.0f;
  for (int deck = 0; deck < 2; ++deck) {
    if (CQZSoundDisplay* display = kSoundDisplay.Get<CQZSoundDisplay>(deck)) {
      display->UpdateBeatDifference(shown, phase[deck], decks[deck]->GetLength(), position[deck],
                                    beatSize[deck], beatInBar[deck]);
    }
  }
  if (bothPlay && !scratched) beatOffset = -static_cast<int>(std::lrintf(difference * 100.0f));

  if (automix_is_mixing) StepSlide(crossfader, beatOffset);
}

void ResetAutoMixState() {
  startWhenLoaded = -1;
  automix_is_mixing = 0;
  automix_a_to_b = 0;
  automix_pos = 0.0f;
  automix_step = 0.0f;
}
