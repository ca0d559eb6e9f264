// The deck's cue points, loops, beat information and tempo sync. The beat grid is the
// track's tempo plus the beat marks the analyser wrote into the waveform stripe; loop sizes
// are counted in 1/64 beat. Operations run on the interface thread; BeforeGetSamples and
// the loop take-over in ApplyLoopAfterAdvance run on the audio thread; the cue return and
// leaving a loop at once run on whichever takes them (the renderer or the disk step), the
// automatic cue-in point on the disk and analysis threads.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "codecs/QZCodecs.h"
#include "dsp/QZEngineFormat.h"
#include "dsp/QZSoundCore.h"
#include "dsp/QZTrackMarker.h"
#include "platform/RealtimeCheck.h"

namespace {

// A stripe value above this holds a beat mark; a mark the deck adds itself is worth this.
constexpr float kMarkThreshold = 50.0f;
// Must stay above kMarkThreshold, or the scans that look for marks would pass over one the deck
// has added.
constexpr float kAddedMark = 55.0f;
// The shortest loop ReLoop re-enters.
constexpr int kShortestReLoop = 44;
// The shortest loop a resize leaves, in 1/64 beat.
constexpr int kShortestResize = 4;

}  // namespace

// ---------------------------------------------------------------------------
// The automatic cue-in point, leaving a loop and the cue return (disk and analysis
// threads, and the renderer)

void CSoundSource::CalculateAutoCuePoints() {
  // Finds the first loud place in the track's first half and stores it as the automatic cue-in
  // point. Short tracks, and stripes that are neither analysed nor taken from the cache, are left
  // alone.
  if (length_.load() < 2646000) return;
  if (!analysisDone_.load() && !stripesFromCache_.load()) return;
  // A point already found is kept. A search that found nothing stores 0, so such a track is
  // searched again on the next call.
  if (cuePoints_[kDeckAutoCueInSlot].load() > 9) return;
  const CDeckStripe* stripe = stripe_.load();
  if (!stripe) return;
  const int half = stripe->Count() / 2;
  int found = 0;
  for (int i = 0; i < half; ++i) {
    float v = stripe->Get(i);
    // Beat marks sit on top of the level in bands around 55, 65 and 75; the band's centre is taken
    // off to get the level back. A value of 57 becomes 2, which no later band matches.
    if (v > 50.0f && v < 60.0f) v -= 55.0f;
    if (v > 60.0f && v < 70.0f) v -= 65.0f;
    if (v > 70.0f && v < 80.0f) v -= 75.0f;
    // The test for a positive value comes first because a logarithm of zero or less has no
    // meaning.
    if (v > 0.0f && DeckFastDecibels(v) > -10.0f) {
      found = i;
      break;
    }
  }
  // One stripe value covers 100 frames, so index 321 gives frame 32100.
  cuePoints_[kDeckAutoCueInSlot].store(found * 100);
  // The current slot's live value is currentCuePos_, so it has to follow when this slot is the
  // current one.
  if (currentCueIndex_.load() == kDeckAutoCueInSlot) currentCuePos_.store(found * 100);
}

// Ends the loop without waiting for a whole beat. An active loop is remembered for ReLoop; one
// that is merely armed has no end yet, so there is nothing to remember.
void CSoundSource::LeaveLoopNow() {
  if (loopActive.load()) {
    lastLoopStart_.store(activeLoopStart_.load());
    lastLoopEnd_.store(activeLoopEnd_.load());
    lastLoopLength_.store(activeLoopLength_.load());
  } else if (!loopArmed.load()) {
    return;
  }
  // An end of -1 marks the pending loop as absent, so ReadPendingLoop refuses it from here on.
  pendingLoopEnd_.store(-1);
  loopArmed.store(0);
  loopActive.store(0);
  loopPassCount_.store(0);
  loopChanged.store(1);
}

// Besides clearing the loop state this forgets the last loop: a length of -1 is below
// kShortestReLoop, so ReLoop does nothing until another loop has been left.
void CSoundSource::ResetLoopPlay() {
  loopActive.store(0);
  loopArmed.store(0);
  loopExitPending_.store(0);
  loopPassCount_.store(0);
  lastLoopLength_.store(-1);
}

// Returns the frame the deck goes to, or -1 when the cue lies at or beyond the track's length.
// With storePosition false the position is left untouched and the result tells the caller where to
// go.
int CSoundSource::CarryOutCueReturn(bool storePosition) {
  jogScratchMode.store(0);
  LeaveLoopNow();
  const int cue = currentCuePos_.load();
  const bool inside = cue < length_.load();
  if (inside) {
    if (storePosition) position_.store(cue);
    codec_->AnnounceSeekToSample(cue, 0);
  }
  ready_.store(1);
  // Has to follow the read of the cue above: this return goes to the automatic cue-in point, and
  // afterwards the current slot's own cue takes its place.
  TakeAutoCueInAfterReturn();
  return inside ? cue : -1;
}

void CSoundSource::TakeAutoCueInAfterReturn() {
  // The exchange lets one caller win, so the hand-over happens once even when several threads get
  // here.
  if (takeAutoCueIn_.exchange(0)) {
    const int index = currentCueIndex_.load();
    if (index >= 0 && index < kDeckCueSlots) currentCuePos_.store(cuePoints_[index].load());
  }
}

// ---------------------------------------------------------------------------
// Shared helpers

bool CSoundSource::IsBusy() {
  return openRequest_.load() || seekRequest_.load() || !ready_.load();
}

bool CSoundSource::CanOperate() {
  return !IsBusy() && loaded_.load(std::memory_order_acquire);
}

void CSoundSource::JumpTo(double frames) {
  // Entered before loaded_ is tested; the other way round, the track could be closed between the
  // test and the codec call.
  CDeckReadScope scope(readGuard_);
  if (!loaded_.load(std::memory_order_acquire)) return;
  // Written as a negated comparison so that a NaN is refused along with negative positions.
  if (!(frames >= 0.0) || frames >= length_.load()) return;
  position_.store(frames);
  // The codec is closed only after every reader that saw the track loaded has left.
  codec_->AnnounceSeekToSample(static_cast<int>(frames), 0);
}

void CSoundSource::PublishPendingLoop(int start, int end) {
  // The end serves as the validity flag: it goes to -1 first and gets its real value last, so a
  // reader does not take a half-written start as a finished loop. The end is inclusive: 1000 to
  // 1999 has length 1000.
  pendingLoopEnd_.store(-1);
  pendingLoopStart_.store(start);
  pendingLoopLength_.store(end - start + 1);
  pendingLoopEnd_.store(end);
}

bool CSoundSource::ReadPendingLoop(int& start, int& end) {
  // The end is read before and after the start. A publication under way shows up as -1 or as two
  // different ends, and the caller gets false; start and end are written even then and must not be
  // used.
  const int first = pendingLoopEnd_.load();
  start = pendingLoopStart_.load();
  end = pendingLoopEnd_.load();
  return first == end && end >= 0 && start >= 0 && start <= end;
}

// Makes bounds active at once. ResizeLoop and MoveLoop use it on a stopped deck, after publishing
// the same bounds as pending.
void CSoundSource::TakeLoop(int start, int end) {
  activeLoopStart_.store(start);
  activeLoopEnd_.store(end);
  activeLoopLength_.store(end - start + 1);
  loopChanged.store(1);
}

void CSoundSource::StartLoopNow(int start, int end) {
  // A pending exit belonged to the loop left before; it must not end this one.
  loopExitPending_.store(0);
  // Active and pending bounds start out equal, which MoveLoop requires before it moves a loop.
  // Callers raise loopActive after this returns, so the flag does not go up over old bounds.
  activeLoopStart_.store(start);
  activeLoopEnd_.store(end);
  activeLoopLength_.store(end - start + 1);
  PublishPendingLoop(start, end);
}

bool CSoundSource::LoopMayChange(int k, int passes) {
  // Loops of a beat or more may change at any wrap. Shorter ones must have filled whole beats:
  // with k = 16 four passes make a beat, so 8 passes allow the change and 6 do not.
  if (k < 1 || k > 63) return true;
  return passes % (64 / k) == 0;
}

// ---------------------------------------------------------------------------
// Cues

void CSoundSource::CUE() {
  // What the button does depends on the deck: on the cue point it starts a held preview, stopped
  // after a move by hand it sets a new cue, and otherwise it asks for a return to the cue.
  if (!ready_.load()) return;
  const int cue = currentCuePos_.load();
  if (position_.load() == static_cast<double>(cue)) {
    if (playing.load()) return;
    // Held on the cue point: play while the button is held.
    PlayPause(1);
    // The latch tells CUEUnClick that this playback lasts only as long as the button is held.
    cueHoldLatch_.store(1);
    return;
  }
  if (!playing.load() && stoppedScratchMark_.load()) {
    // Moved by hand while stopped: the place reached becomes the cue.
    const int here = GetCurrentPos();
    // A hand-over still pending from a load would overwrite the cue set on the next line.
    takeAutoCueIn_.store(0);
    currentCuePos_.store(here);
    SetCueBuffersAtPos(here);
    stoppedScratchMark_.store(0);
    return;
  }
  stoppedScratchMark_.store(0);
  // The return is only requested here; CarryOutCueReturn does the work on the thread that takes
  // the request.
  cueReturnRequest_.store(1);
  cueHoldLatch_.store(0);
}

void CSoundSource::CUEClick() {
  CUE();
}

void CSoundSource::CUEUnClick() {
  // Letting go after a held preview calls CUE() again. The deck is now playing and away from the
  // cue, so that call asks for the return and clears the latch. Less than 4 frames of movement
  // does not count as a preview.
  if (cueHoldLatch_.load() &&
      std::fabs(position_.load() - static_cast<double>(currentCuePos_.load())) >= 4.0) {
    CUE();
  }
}

void CSoundSource::CUEplay() {
  if (!ready_.load() || !loaded_.load()) return;
  stoppedScratchMark_.store(0);
  // The loop is left by force before the jump, so that it cannot hold the deck away from the cue.
  ExitLoop(1);
  JumpTo(currentCuePos_.load());
  // The jump stands in for a pending return; a load's return also hands the cue over.
  if (cueReturnRequest_.exchange(0)) TakeAutoCueInAfterReturn();
  PlayPause(1);
}

void CSoundSource::BackToTop() {
  playing.store(0);
  jogScratchMode.store(0);
  ExitLoop(1);
  // Stored here as well because JumpTo leaves the position alone when no track is loaded.
  position_.store(0.0);
  JumpTo(0.0);
  // A return still pending would pull the deck from the top back to the cue, so it is dropped, and
  // the hand-over it would have made is done here.
  if (cueReturnRequest_.exchange(0)) TakeAutoCueInAfterReturn();
  stoppedScratchMark_.store(0);
}

void CSoundSource::SetCueAtCurrentPos() {
  stoppedScratchMark_.store(0);
  const int here = GetCurrentPos();
  // A load's pending hand-over to the current slot would replace the cue just set.
  takeAutoCueIn_.store(0);
  currentCuePos_.store(here);
  SetCueBuffersAtPos(here);
}

void CSoundSource::SetCurrentCue(int index) {
  if (index < 0 || index >= kDeckCueSlots) return;
  const int current = currentCueIndex_.load();
  // While a load's return to the automatic cue-in point is pending, the current cue
  // position holds that point, not the current slot's cue: the slot keeps its value.
  if (!takeAutoCueIn_.exchange(0) && current >= 0 && current < kDeckCueSlots) {
    // While a slot is current its cue lives in currentCuePos_ and the array may hold an older
    // value, so it is written back before the switch.
    cuePoints_[current].store(currentCuePos_.load());
  }
  currentCueIndex_.store(index);
  currentCuePos_.store(cuePoints_[index].load());
}

int CSoundSource::GetCuePos(int index) {
  // An index of -1 asks for the current cue. The current slot is answered from currentCuePos_ too,
  // since its array entry may be out of date.
  if (index == -1 || index == currentCueIndex_.load()) return currentCuePos_.load();
  if (index < 0 || index >= kDeckCueSlots) return 0;
  return cuePoints_[index].load();
}

void CSoundSource::ClearCurrentCue() {
  currentCuePos_.store(0);
}

int CSoundSource::GetMixOutCue() {
  const int length = GetLength();
  const int mixOut = cuePoints_[kDeckMixOutSlot].load();
  // The stored point counts only in the second half of the track: for a length of 1000, 500 is
  // refused and 501 taken. Otherwise the track's end serves as the mix-out point.
  if (autoCueing_.load() && length > 0 && mixOut > length / 2.0 && mixOut < length) {
    return mixOut;
  }
  return length;
}

void CSoundSource::SetCueBuffersAtPos(double frames) {
  // Neither NaN nor infinity can be turned into a block number.
  if (!std::isfinite(frames)) return;
  CDeckReadScope scope(readGuard_);
  if (!loaded_.load(std::memory_order_acquire)) return;
  const int count = std::min(blockCount_.load(), kDeckMaxBlocks);
  // Clamping comes before the cast because a double beyond the range of int has no defined
  // conversion.
  const int b = static_cast<int>(std::clamp(std::floor(frames), 0.0, 1e9)) / kDeckBlockFrames;
  // The neighbours of the cue's block are flagged as well, so that a cue near a block edge is
  // covered on both sides.
  for (int i = b - 1; i <= b + 1; ++i) {
    if (i < 0 || i >= count) continue;
    TSoundBlock* block = blocks_[i].load(std::memory_order_acquire);
    if (block) block->keep.store(1);
  }
}

void CSoundSource::GetTrackMarkers(TTrackMarker** markers, int& count) {
  int n = 0;
  const int length = GetLength();
  auto add = [&](const wxString& label, int frames, int flags) {
    // Markers beyond the array's capacity are dropped without notice.
    if (n >= kDeckMaxMarkers) return;
    TTrackMarker& m = markers_[n++];
    m.label = label;
    // The position is a fraction of the track. The length > 0 test around the calls keeps this
    // from dividing by zero.
    m.position = static_cast<float>(static_cast<double>(frames) / length);
    m.flags = flags;
  };
  if (length > 0) {
    const int current = currentCueIndex_.load();
    for (int c = 0; c < 10; ++c) {
      const int cue = cuePoints_[c].load();
      // A stored cue beyond the track's end cannot be played and is not shown.
      if (cue > 0 && cue < length && c != current) {
        add(wxString::Format("%d", c + 1), cue, kMarkerCuePoint);
      }
    }
    // The current cue is drawn from its live value with its own flag, which is why the loop above
    // leaves that slot out.
    const int cue = currentCuePos_.load();
    if (cue > 0 && cue < length && current < 10) {
      add(wxString::Format("%d", current + 1), cue, kMarkerCurrentCue);
    }
    const bool active = loopActive.load() != 0;
    const int start = activeLoopStart_.load();
    const int end = activeLoopEnd_.load();
    if (active && start >= 0 && end >= 0) {
      add(">", start, kMarkerLoopStart);
      add("", end, kMarkerLoopEnd);
    }
    for (int s = 0; s < kDeckLoopSlots; ++s) {
      int slotStart;
      int slotEnd;
      if (!GetLoopSlot(s, slotStart, slotEnd)) continue;
      // A saved loop that is playing now is already drawn as the active loop.
      if (active && slotStart == start && slotEnd == end) continue;
      add(wxString::Format("%d", s + 1), slotStart, kMarkerSavedLoopStart);
      add("", slotEnd, kMarkerSavedLoopEnd);
    }
  }
  // Stable insertion sort by position.
  for (int i = 1; i < n; ++i) {
    for (int j = i; j > 0 && markers_[j].position < markers_[j - 1].position; --j) {
      std::swap(markers_[j], markers_[j - 1]);
    }
  }
  markerCount_ = n;
  // The caller gets the deck's own array, not a copy; the next call overwrites it.
  if (markers) *markers = markers_.get();
  count = n;
}

// ---------------------------------------------------------------------------
// Loops

float CSoundSource::GetCurrentBeatSize() {
  if (IsBusy()) return 0.0f;
  return EngineBeatSizeForBpm(DeckSaneBpm(GetCurrentBPM()));
}

int CSoundSource::ConvertSamplesTo64BeatDivisions(int frames) {
  const int beat = static_cast<int>(std::lrint(GetCurrentBeatSize()));
  // AlignToOtherDeck reads this cached size when it has to wrap a correction inside a loop.
  beatSizeCache_.store(beat);
  return DivisionsForBeat(frames, beat);
}

int CSoundSource::DivisionsForBeat(int frames, int beat) {
  // Rounds to the nearest power of two on a logarithmic scale. With a beat of 25600 frames a
  // division is 400, so 14000 frames give a ratio of 35, an exponent of about 5.1, and a result of
  // 32. An unknown beat or an empty loop gives 0.
  if (beat <= 0 || frames <= 0) return 0;
  const float ratio = static_cast<float>(frames) / (static_cast<float>(beat) / 64.0f);
  // A loop shorter than 1/128 beat would get a negative exponent (a size of 2^31 after
  // the shift's wrap): it counts as 1/64.
  const long e = std::clamp(std::lrint(DeckFastLog2(ratio)), 0L, 30L);
  return 1 << e;
}

int CSoundSource::GetCurrentLoopSize() {
  return loopActive.load() ? activeLoopLength_.load() : -1;
}

int CSoundSource::GetLoopSizeIn64Divisions() {
  if (!loopActive.load()) return 0;
  return ConvertSamplesTo64BeatDivisions(activeLoopLength_.load());
}

int CSoundSource::NearestBeatSample(int halfWidth) {
  if (IsBusy()) return 0;
  const double position = position_.load();
  // With snapping off, or with no mark in the window, the playing position itself is the answer.
  if (!beatSnapping_.load()) return static_cast<int>(std::floor(std::max(0.0, position)));
  CDeckReadScope scope(readGuard_);
  const int length = length_.load();
  const CDeckStripe* stripe = stripe_.load(std::memory_order_acquire);
  const int count = stripe ? stripe->Count() : 0;
  // The stripe holds count + 1 values: index count is still inside it.
  const int top = std::min(length / 100, count);
  const int64_t p = GetCurrentPos();
  // The scan runs from the earliest stripe value in the window. At frame 10000 with halfWidth 300
  // it covers indexes 97 to 102, and a mark at 99 gives frame 9900. The 64-bit sums cannot
  // overflow.
  const int from = static_cast<int>(std::clamp<int64_t>((p - halfWidth) / 100, 0, top));
  const int to = static_cast<int>(std::clamp<int64_t>((p + halfWidth) / 100 - 1, 0, top));
  if (stripe) {
    for (int j = from; j <= to; ++j) {
      if (stripe->Get(j) > kMarkThreshold) {
        // The last index can reach the track's length, so the result is held to the last frame.
        const int frames = std::min(j * 100, length - 1);
        return frames < 1 ? 0 : frames;
      }
    }
  }
  return static_cast<int>(std::floor(std::max(0.0, position)));
}

void CSoundSource::DoLoopInEnd() {
  // One button with three uses: the first press sets the start and arms the loop, the second sets
  // the end, and a press while a loop is active halves it.
  if (!CanOperate()) return;
  if (loopActive.load()) {
    ResizeLoop(-(activeLoopLength_.load() / 2));
    return;
  }
  const int beat = static_cast<int>(std::lrint(GetCurrentBeatSize()));
  beatSizeCache_.store(beat);
  if (beat <= 0) return;
  if (!loopArmed.load()) {
    loopPassCount_.store(0);
    const int start = NearestBeatSample(beat * 3 / 4);
    activeLoopStart_.store(start);
    // Publishing and then withdrawing the end leaves the start stored for the second press, while
    // ReadPendingLoop still reports no loop.
    PublishPendingLoop(start, start);
    pendingLoopEnd_.store(-1);  // the end is awaited
    loopArmed.store(1);
    return;
  }
  loopArmed.store(0);
  const int start = pendingLoopStart_.load();
  const double distance = std::fabs(position_.load() - start);
  // Sixteenths of a beat, at least one (the logarithm of 0 has no meaning).
  const long sixteenths = std::max(1L, std::lrint(distance / (beat / 16.0) - 0.5));
  const long e =
      std::clamp(std::lrint(DeckFastLog2(static_cast<float>(sixteenths)) - 0.5f), 0L, 40L);
  // The length is a power of two in sixteenths, rounded up. With a beat of 25600, a distance of
  // 20000 gives 12 sixteenths, e = 3 and one whole beat; 40000 gives 24, e = 4 and two beats.
  const int64_t loopLength = (static_cast<int64_t>(beat) << (e + 1)) / 16;
  // A loop that would reach the track's end is not made, and the next press starts over with a new
  // start.
  if (start + loopLength >= length_.load()) {
    pendingLoopEnd_.store(-1);
    return;
  }
  const int end = static_cast<int>(start + loopLength - 1);
  StartLoopNow(start, end);
  loopActive.store(1);
  loopChanged.store(1);
}

int CSoundSource::DoLoopFixed(int k) {
  if (!CanOperate()) return 0;
  // Asking for the size already playing switches the loop off, at the next whole beat if it is
  // shorter than one.
  if (loopActive.load() && GetLoopSizeIn64Divisions() == k) {
    ExitLoop(0);
    return 1;
  }
  loopArmed.store(0);
  const int beat = static_cast<int>(std::lrint(GetCurrentBeatSize()));
  beatSizeCache_.store(beat);
  // With k = 16 and a beat of 25600 this gives 6400 frames. The product is taken in 64 bits to
  // avoid overflow.
  const int64_t loopLength = static_cast<int64_t>(k) * beat / 64;
  if (loopLength < 1) return 0;
  const bool wasActive = loopActive.load() != 0;
  int start;
  if (!wasActive) {
    start = std::max(0, GetCurrentPos());
    loopPassCount_.store(0);
  } else {
    // An active loop keeps its start and changes only its length. The pending start is used
    // because it holds the latest edit.
    start = pendingLoopStart_.load();
  }
  if (start + loopLength >= length_.load()) {
    // When a loop is already active the refusal leaves it running with its bounds unchanged.
    if (!wasActive) pendingLoopEnd_.store(-1);
    return 0;
  }
  const int end = static_cast<int>(start + loopLength - 1);
  if (!wasActive) {
    StartLoopNow(start, end);
  } else {
    // The renderer takes the edited loop over under its rules.
    PublishPendingLoop(start, end);
  }
  loopActive.store(1);
  loopChanged.store(1);
  return 1;
}

void CSoundSource::DoInstantLoopFixed(int k) {
  if (!CanOperate()) return;
  if (loopActive.load() && GetLoopSizeIn64Divisions() == k) {
    ExitLoop(1);
    return;
  }
  loopArmed.store(0);
  loopPassCount_.store(0);
  const int beat = static_cast<int>(std::lrint(GetCurrentBeatSize()));
  beatSizeCache_.store(beat);
  const int64_t loopLength = static_cast<int64_t>(k) * beat / 64;
  if (loopLength < 1) return;
  // The loop lies behind the playing position, which becomes its end, so it repeats what was just
  // heard.
  const int end = std::max(0, GetCurrentPos());
  // Near the top of the track the loop comes out shorter: at frame 3000 a size of 6400 gives a
  // loop from 0 to 3000.
  const int start = static_cast<int>(std::max<int64_t>(0, end - loopLength));
  StartLoopNow(start, end);
  loopActive.store(1);
  loopChanged.store(1);
}

int CSoundSource::ResizeLoop(int frames) {
  if (!loopActive.load() || IsBusy()) return 0;
  const int activeStart = activeLoopStart_.load();
  int pendingStart;
  int pendingEnd;
  if (!ReadPendingLoop(pendingStart, pendingEnd)) return 0;
  // Works from the pending end, so several edits made before the renderer takes one over add up. A
  // negative value shortens the loop.
  const int64_t newEnd = static_cast<int64_t>(pendingEnd) + frames;
  const int64_t newLength = newEnd + 1 - activeStart;
  // The range check guards the cast to int that follows it.
  if (newLength <= 0 || newLength > INT_MAX ||
      ConvertSamplesTo64BeatDivisions(static_cast<int>(newLength)) < kShortestResize) {
    return 0;
  }
  if (newEnd > length_.load() - 1 || newEnd < pendingStart) return 0;
  PublishPendingLoop(pendingStart, static_cast<int>(newEnd));
  const double position = position_.load();
  // On a stopped deck standing inside the new loop the bounds are taken here, without waiting for
  // a wrap.
  if (!playing.load() && position > pendingStart && position < newEnd) {
    loopPassCount_.store(0);
    TakeLoop(pendingStart, static_cast<int>(newEnd));
  }
  return 1;
}

int CSoundSource::MoveLoop(int frames) {
  if (!loopActive.load()) return 0;
  int pendingStart;
  int pendingEnd;
  if (!ReadPendingLoop(pendingStart, pendingEnd)) return 0;
  const int activeStart = activeLoopStart_.load();
  const int activeEnd = activeLoopEnd_.load();
  // Refused while an earlier edit still waits to be taken over, because the move is reckoned from
  // the active bounds.
  if (pendingStart != activeStart || pendingEnd != activeEnd) return 0;
  const int64_t newStart = static_cast<int64_t>(activeStart) + frames;
  const int64_t newEnd = static_cast<int64_t>(activeEnd) + frames;
  if (newEnd > length_.load() - 1 || newStart < 0) return 0;
  PublishPendingLoop(static_cast<int>(newStart), static_cast<int>(newEnd));
  const double position = position_.load();
  if (!playing.load() && position > newStart && position < newEnd) {
    TakeLoop(static_cast<int>(newStart), static_cast<int>(newEnd));
  }
  return 1;
}

int CSoundSource::ExitLoop(int force) {
  const bool active = loopActive.load() != 0;
  if (active) {
    // Remembered even when the exit is only deferred, so that ReLoop can bring the loop back.
    lastLoopStart_.store(activeLoopStart_.load());
    lastLoopEnd_.store(activeLoopEnd_.load());
    lastLoopLength_.store(activeLoopLength_.load());
  } else if (!loopArmed.load()) {
    return 0;
  }
  // A quarter-beat loop after 3 passes is deferred, after 4 it ends at once. A forced exit skips
  // the test.
  if (!force && active && !LoopMayChange(GetLoopSizeIn64Divisions(), loopPassCount_.load())) {
    // A loop shorter than a beat ends at the wrap that completes a whole beat.
    loopExitPending_.store(1);
    return 1;
  }
  loopActive.store(0);
  pendingLoopEnd_.store(-1);
  loopArmed.store(0);
  loopPassCount_.store(0);
  loopExitPending_.store(0);
  loopChanged.store(1);
  return 1;
}

void CSoundSource::ReLoop() {
  if (!loaded_.load()) return;
  const int length = lastLoopLength_.load();
  const int start = lastLoopStart_.load();
  const int end = lastLoopEnd_.load();
  // The bounds are checked against the track now loaded, since they may have been remembered from
  // a longer one.
  if (length < kShortestReLoop || start < 0 || end < start || end >= length_.load()) return;
  StartLoopNow(start, end);
  loopPassCount_.store(0);
  loopArmed.store(0);
  loopActive.store(1);
  loopChanged.store(1);
}

int CSoundSource::GetLoopSlot(int slot, int& start, int& end) {
  start = end = -1;
  if (slot < 0 || slot >= kDeckLoopSlots) return 0;
  const int s = loopSlots_[slot][0].load();
  const int e = loopSlots_[slot][1].load();
  // Slots come from the song database: only a loop inside the track counts.
  if (s < 0 || e <= s || e >= GetLength()) return 0;
  start = s;
  end = e;
  return 1;
}

void CSoundSource::SaveOrRecallLoopNo(int slot) {
  if (slot < 0 || slot >= kDeckLoopSlots || !CanOperate()) return;
  int start;
  int end;
  // A filled slot is recalled and starts the deck; otherwise the active loop, if there is one, is
  // saved. A slot whose bounds do not fit this track counts as empty and can be overwritten.
  if (GetLoopSlot(slot, start, end)) {
    StartLoopNow(start, end);
    loopPassCount_.store(0);
    loopArmed.store(0);
    loopActive.store(1);
    loopChanged.store(1);
    PlayPause(1);
    return;
  }
  if (loopActive.load()) {
    loopSlots_[slot][0].store(activeLoopStart_.load());
    loopSlots_[slot][1].store(activeLoopEnd_.load());
  }
}

void CSoundSource::ClearLoopNo(int slot) {
  if (slot < 0 || slot >= kDeckLoopSlots) return;
  // A start of -1 is what GetLoopSlot recognises as an empty slot.
  loopSlots_[slot][0].store(-1);
  loopSlots_[slot][1].store(-1);
}

int CSoundSource::GetLoopSizeAsText(wxString fallback, wxString& text) {
  if (!loaded_.load()) return 0;
  const int k = GetLoopSizeIn64Divisions();
  if (k <= 0) {
    text = fallback;
    return 0;
  }
  const int passes = loopPassCount_.load();
  // Sizes below a beat are shown as fractions: 16 gives 1/4 and 128 gives 2, each followed by the
  // pass count.
  if (k < 64) {
    text = wxString::Format("1/%d  #%d", 64 / k, passes);
  } else {
    text = wxString::Format("%d  #%d", k / 64, passes);
  }
  return 1;
}

void CSoundSource::GetAudioDataShort(short* out, int start, int frames) {
  if (!out || frames <= 0) return;
  CDeckReadScope scope(readGuard_);
  const int length = loaded_.load(std::memory_order_acquire) ? length_.load() : 0;
  if (length <= 0) {
    std::memset(out, 0, sizeof(short) * 2 * static_cast<size_t>(frames));
    return;
  }
  int64_t f = start % length;
  // The remainder keeps the sign of start: -100 in a track of 1000 frames becomes 900. Requests
  // before the top or past the end therefore wrap around.
  if (f < 0) f += length;
  int cachedIndex = -1;
  const TSoundBlock* block = nullptr;
  for (int i = 0; i < frames; ++i) {
    const int b = static_cast<int>(f / kDeckBlockFrames);
    // The block pointer is fetched again only when the frame crosses into another block; a block
    // that is not there reads as silence.
    if (b != cachedIndex) {
      cachedIndex = b;
      block = b < kDeckMaxBlocks ? blocks_[b].load(std::memory_order_acquire) : nullptr;
    }
    if (block) {
      const int16_t* src = block->samples + 2 * (f - static_cast<int64_t>(b) * kDeckBlockFrames);
      out[2 * i] = src[0];
      out[2 * i + 1] = src[1];
    } else {
      out[2 * i] = 0;
      out[2 * i + 1] = 0;
    }
    if (++f >= length) f = 0;
  }
}

// ---------------------------------------------------------------------------
// Beats and sync

void CSoundSource::GetNearestBeatsInfo(int& position, int& beatSize, float& phase, int& beatInBar) {
  // Hands out what ComputeBeatInformation last stored, so callers need not touch the stripe.
  position = beatPosition_.load();
  beatSize = beatSize_.load();
  phase = beatPhase_.load();
  beatInBar = beatInBar_.load();
}

void CSoundSource::SkipBeat(int towardStart) {
  if (!CanOperate() || loopArmed.load() || scratching.load()) return;
  const int beat = static_cast<int>(std::lrint(GetCurrentBeatSize()));
  if (beat <= 0) return;
  const double position = position_.load();
  double target = towardStart ? position - beat : position + beat;
  if (loopActive.load()) {
    const int start = activeLoopStart_.load();
    const int end = activeLoopEnd_.load();
    // In a loop of one beat or less there is no other beat to skip to.
    if (end - start + 1 <= beat) return;
    if (towardStart && target < start) {
      // The overshoot is carried to the other end. In a loop from 10000 to 19999 with a beat of
      // 4000, skipping back from 11000 reaches 7000 and lands on 16999.
      target = end - (start - target);
    } else if (!towardStart && target >= end) {
      target = start + (target - end);
    }
  } else if (target < 0.0 || target >= length_.load()) {
    // Outside a loop a skip past either end of the track is ignored, not cut short.
    return;
  }
  position_.store(target);
}

void CSoundSource::SkipBeatPrev() {
  // "Previous" is against the play direction.
  SkipBeat(targetSpeed_.load() >= 0.0 ? 1 : 0);
}

void CSoundSource::SkipBeatNext() {
  SkipBeat(targetSpeed_.load() >= 0.0 ? 0 : 1);
}

void CSoundSource::SkipBarPrev() {
  // Each of the four steps is checked on its own, so near the top of the track some may be refused
  // after others have moved the deck.
  for (int i = 0; i < 4; ++i) SkipBeatPrev();
}

void CSoundSource::SkipBarNext() {
  for (int i = 0; i < 4; ++i) SkipBeatNext();
}

int CSoundSource::MatchDeckToOtherDeck(CSoundSource* other) {
  if (!other || other == this || !CanOperate()) return 0;
  if (other->openRequest_.load() || other->seekRequest_.load()) return 0;
  const float own = DeckSaneBpm(GetCurrentBPM());
  const float theirs = DeckSaneBpm(other->GetCurrentBPM());
  if (own <= 0.0f || theirs <= 0.0f) return 0;
  const double wanted =
      (static_cast<double>(theirs) * (1.0 + other->GetPitch() / 10000.0) / own - 1.0) * 10000.0;
  // Pitch is in hundredths of a percent: 120 BPM against 126 at zero pitch wants 500. The negated
  // test also refuses NaN and keeps the value in range for the rounding.
  if (!(std::fabs(wanted) <= 5000.5)) return 0;
  const long pitch = std::lrint(wanted);
  if (std::labs(pitch) > 5000) return 0;
  if (pitch != pitch_.load()) SetPitch(static_cast<int>(pitch));
  return 1;
}

int CSoundSource::SyncDeckToOtherDeck(CSoundSource* other) {
  if (!other || other == this || !CanOperate()) return 0;
  if (other->openRequest_.load() || other->seekRequest_.load()) return 0;
  if (!playing.load()) PlayPause(1);
  if (!MatchDeckToOtherDeck(other)) return 0;
  // The partner is stored before the request is raised, so the audio thread finds it once it sees
  // the request.
  syncOther_.store(other);
  syncPending_.store(1);
  return 1;
}

void CSoundSource::BeforeGetSamples(int phase) {
  KOVA_AUDIO_THREAD_CODE();
  // Phase 1 compares the beat phases that phase 0 stored on both decks, so both need their phase 0
  // first.
  if (phase == 0) {
    ComputeBeatInformation();
  } else if (phase == 1) {
    AlignToOtherDeck();
  }
}

void CSoundSource::ComputeBeatInformation() {
  CDeckReadScope scope(readGuard_);
  const int length = length_.load();
  if (openRequest_.load() || closing_.load() || seekRequest_.load() || !ready_.load() ||
      !loaded_.load(std::memory_order_acquire) || length <= 0) {
    // Neutral values replace the old ones, so readers do not keep showing the beat of a track that
    // is gone; -1 means the place in the bar is unknown.
    beatPosition_.store(0);
    beatSize_.store(kEngineUnknownBeatSize);
    beatPhase_.store(0.0f);
    beatInBar_.store(-1);
    return;
  }
  const int p = GetCurrentPos();
  const int beatSize = DeckBeatSizeForBpm(GetCurrentBPM());
  CDeckStripe* stripe = stripe_.load(std::memory_order_acquire);
  const int count = stripe ? stripe->Count() : 0;
  // Stripe values the track covers, bounded by the array (which holds count + 1 values).
  const int n = std::min(length / 100, count);
  const int i0 = std::clamp(p / 100, 0, n);
  const int b = beatSize / 100;  // stripe values per beat: at least 26 for a sane tempo
  // The search window is a third longer than a beat, so that a mark somewhat late is still found.
  // A beat of 22050 frames gives b = 220 and w = 293.
  const int w = (4 * b) / 3;
  int mark = -1;
  if (stripe && b > 0) {
    const int end1 = std::min(i0 + w, n);
    for (int j = i0; j <= end1 && mark < 0; ++j) {
      if (stripe->Get(j) > kMarkThreshold) mark = j;
    }
    if (mark < 0) {
      const int end2 = std::min(end1 + w, n);
      for (int j = end1 + 1; j <= end2; ++j) {
        if (stripe->Get(j) > kMarkThreshold) {
          // A beat the analyser missed: it lies one beat before the mark found.
          const int missed = j - b;
          if (missed >= 0) {
            // With i0 = 1000, b = 220 and a mark at 1400, the missed beat goes in at 1180. That
            // lies inside the first window, where later scans look.
            stripe->AddMark(missed, kAddedMark);
            mark = missed;
          }
          break;
        }
      }
    }
  }
  if (mark < 0) mark = i0;
  // The phase rises to 1 as the mark is reached: a mark 55 values ahead with b = 220 gives 0.75.
  // One more than a beat ahead would go negative and is held at 0.
  float phase = b > 0 ? std::clamp(1.0f - static_cast<float>(mark - i0) / b, 0.0f, 1.0f) : 0.0f;
  if (currentSpeed.load() < 0.0) phase = 1.0f - phase;
  int beatInBar = -1;
  if (beatSize > 0) {
    const int x = static_cast<int>(std::lrint(static_cast<float>(beatSize) * phase));
    // The beat grid's offset o is worked out first, then whole beats are counted from it. For p =
    // 110000, a beat of 20000 and phase 0.75, x is 15000, o goes from -5000 to 15000, and 95000 /
    // 20000 gives beat 4, which is 0 in the bar.
    const int g = p - p % beatSize;
    int o = (p - x) - g;
    if (o <= 0) o += beatSize;
    beatInBar = ((p - o) / beatSize) % 4;
  }
  beatPosition_.store(p);
  beatSize_.store(beatSize);
  beatPhase_.store(phase);
  beatInBar_.store(beatInBar);
}

void CSoundSource::AlignToOtherDeck() {
  if (!syncPending_.load(std::memory_order_relaxed)) return;
  CSoundSource* other = syncOther_.load();
  if (!other || other == this || openRequest_.load() || !loaded_.load()) {
    // A new track cancels the alignment asked for the old one.
    syncPending_.store(0);
    return;
  }
  // Returning on a speed mismatch leaves syncPending_ set, so the next call tries again.
  const double target = targetSpeed_.load();
  // Only at the speed the deck is heading for: a beat measured mid-ramp would drift.
  if (currentSpeed.load() != target) return;
  // The difference is folded to at most half a beat either way so the deck moves the shorter
  // distance: 0.9 against 0.1 gives 0.8, which becomes -0.2.
  float d = beatPhase_.load() - other->beatPhase_.load();
  if (d > 0.5f) {
    d -= 1.0f;
  } else if (d < -0.5f) {
    d += 1.0f;
  }
  const float sign = target > 0.0 ? 1.0f : (target < 0.0 ? -1.0f : 0.0f);
  // Playing forwards with a beat of 20000, a difference of -0.2 moves the deck 4000 frames ahead.
  // The sign turns this round for reverse play.
  const float shift = -(static_cast<float>(beatSize_.load()) * sign * d);
  const double moved = position_.load() + shift;
  if (loopActive.load()) {
    int start;
    int end;
    if (ReadPendingLoop(start, end)) {
      double inLoop = moved;
      // A correction that leaves the loop is brought back by one beat, which keeps the phase: in a
      // loop from 40000 to 59999 with a beat of 20000, 61000 becomes 41000. If it is still
      // outside, the deck stays where it is.
      const int beat = beatSizeCache_.load();
      if (inLoop > end) {
        inLoop -= beat;
      } else if (inLoop < start) {
        inLoop += beat;
      }
      if (inLoop >= start && inLoop <= end) position_.store(inLoop);
    }
  } else if (moved >= 0.0 && moved <= length_.load()) {
    position_.store(moved);
  }
  // The alignment is tried once per request, and the request ends even when the move was refused.
  syncPending_.store(0);
}
