// The deck under the user's hand: mouse and jog-wheel scratching, jog nudges, the bend
// buttons and fast search. Scratching turns the target speed into a position controller
// (target speed = (target position - position) / time constant), re-aimed on every event
// and by the 25 ms scratch timer; bends and searches are stepped by the display tick. The
// renderer reaches every change through its own smoothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "dsp/QZEngineFormat.h"
#include "dsp/QZSoundCore.h"

namespace {

// Mouse scratch: frames per unit of pointer movement, and the time constant in frames.
constexpr int kMouseFramesPerUnit = 31;
constexpr double kMouseTimeConstant = 2250.0;
// Jog scratch: frames per unit of jog movement, and the time constant in frames.
constexpr double kJogFramesPerUnit = 41.0;
constexpr double kJogTimeConstant = 1890.0;
// A script's jog amount arrives with this previous value.
constexpr int kJogScriptMarker = -100;
// Encoding kinds of learned jog controls.
constexpr int kJogKindOffset10 = 2;
constexpr int kJogKindSignMagnitude = 32768;
constexpr int kJogKindOffset6A = 0x10000;
constexpr int kJogKindOffset6B = 0x100000;
// Scratch-timer ticks granted by an event: MIDI, script, and the event that begins.
constexpr int kJogTicksMidi = 3;
constexpr int kJogTicksScript = 5;
constexpr int kJogTicksBegin = 3;
// No jog amount or sum gets near this; it only keeps float arithmetic finite.
constexpr float kJogSumLimit = 1e9f;
// Display ticks of a jog nudge, and its fixed bend in 1/100 percent.
constexpr int kNudgeTicks = 4;
constexpr int kFixedBend = 200;
// Search: frames per second and the largest jump (300 s), reached at count 300.
constexpr int64_t kSearchSecond = kEngineSecondFrames;
constexpr int kSearchMaxCount = 300;
constexpr int64_t kSearchMaxStep = 13230000;

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// MIDI data values are seven bits; anything else is brought into that range.
int MidiValue(int v) {
  return std::clamp(v, 0, 127);
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers (scratch lock held where named so)

int32_t CSoundSource::ClampScratchTarget(double frames) {
  const int length = GetLength();
  if (length <= 0 || !(frames > 0.0)) return 0;
  return static_cast<int32_t>(std::min(frames, static_cast<double>(length - 1)));
}

void CSoundSource::EndScratchAtPitchSpeed() {
  // The target is back at the pitch speed before the scratch flag drops, so no one sees an
  // ended scratch with a scratch speed. A pitch change made meanwhile by a thread that still
  // saw the scratch running left the target alone: take the newest pitch speed after it.
  targetSpeed_.store(pitchSpeed_.load());
  scratching.store(0);
  for (;;) {
    const double speed = pitchSpeed_.load();
    targetSpeed_.store(speed);
    if (pitchSpeed_.load() == speed) break;
  }
}

void CSoundSource::AimMouseScratchLocked() {
  const int64_t start = scratchStartPos_.load();
  const int64_t offset =
      scratchRelative_.load()
          ? static_cast<int64_t>(scratchRelativeSum_.load())
          : (static_cast<int64_t>(scratchFirstX_.load()) - scratchLastX_.load()) *
                kMouseFramesPerUnit;
  const int32_t target = ClampScratchTarget(static_cast<double>(start + offset));
  targetSpeed_.store((target - position_.load()) / kMouseTimeConstant);
}

void CSoundSource::AimJogScratchLocked() {
  const double offset = std::nearbyint(static_cast<double>(jogSum_.load()) * kJogFramesPerUnit);
  const int32_t target = ClampScratchTarget(scratchStartPos_.load() + offset);
  targetSpeed_.store((target - position_.load()) / kJogTimeConstant);
}

// ---------------------------------------------------------------------------
// Mouse scratch (interface thread)

void CSoundSource::ScratchMouseBegin(int x, int relative) {
  std::lock_guard<QZCriticalSection> lock(scratchLock_);
  const bool running = scratching.load() != 0;
  if (running && jogScratch_.load()) return;
  if (openRequest_.load() || seekRequest_.load()) return;
  scratchRelative_.store(relative ? 1 : 0);
  scratchRelativeSum_.store(0);
  scratchLastDelta_.store(0);
  scratchFirstX_.store(x);
  scratchLastX_.store(x);
  const float start = static_cast<float>(position_.load()) - 0.5f;
  scratchStartPos_.store(static_cast<int32_t>(std::lrintf(start)));
  glide_.store(0);
  // A second press without a release (two displays of the deck) takes the new pointer but
  // keeps the play state from before the scratch: it is not a new scratch of a playing deck.
  if (!running) {
    const int was = playing.load();
    wasPlaying_.store(was);
    if (!was) stopNow_.store(1);
  }
  targetSpeed_.store(0.0);
  jogScratch_.store(0);
  playing.store(1);
  scratching.store(1);
}

void CSoundSource::ScratchMouseMove(int x) {
  std::lock_guard<QZCriticalSection> lock(scratchLock_);
  if (!scratching.load() || jogScratch_.load()) return;
  if (scratchRelative_.load()) {
    scratchRelativeSum_.store(Saturate(static_cast<int64_t>(scratchRelativeSum_.load()) + x));
    scratchLastDelta_.store(0);
  } else {
    scratchLastDelta_.store(Saturate(static_cast<int64_t>(scratchLastX_.load()) - x));
    scratchLastX_.store(x);
  }
  AimMouseScratchLocked();
}

void CSoundSource::ScratchMouseEnd() {
  std::lock_guard<QZCriticalSection> lock(scratchLock_);
  if (!scratching.load() || jogScratch_.load()) return;
  const double s = std::fabs(targetSpeed_.load());
  const int64_t delta = std::llabs(static_cast<int64_t>(scratchLastDelta_.load()));
  const bool keyLock = keyLock_.load() != 0;
  int play = wasPlaying_.load();
  bool glide = false;
  if (play) {
    glide = s > 1.5 && delta >= 15 && !keyLock;
  } else if (s > 0.25 && delta >= 21) {
    // A throw starts the deck.
    glide = !keyLock;
    play = 1;
  }
  playing.store(play);
  EndScratchAtPitchSpeed();
  if (glide) glide_.store(1);
}

// ---------------------------------------------------------------------------
// Jog wheel (interface thread; the timer on the scratch thread)

void CSoundSource::ScratchJogWheelBegin() {
  std::lock_guard<QZCriticalSection> lock(scratchLock_);
  JogScratchBeginLocked();
}

void CSoundSource::JogScratchBeginLocked() {
  if (scratching.load()) return;
  jogScratch_.store(1);
  jogTicks_.store(0);
  scratchFirstX_.store(0);
  // Every ending clears the sum; a scratch cut short by a load did not end that way.
  jogSum_.store(0.0f);
  scratchStartPos_.store(
      static_cast<int32_t>(std::clamp(std::floor(position_.load()), 0.0, 2147483647.0)));
  glide_.store(0);
  const int was = playing.load();
  wasPlaying_.store(was);
  if (!was) stopNow_.store(1);
  lastJogDirection_.store(-1);
  targetSpeed_.store(0.0);
  playing.store(1);
  scratching.store(1);
}

void CSoundSource::JogScratchEndLocked() {
  playing.store(wasPlaying_.load());
  EndScratchAtPitchSpeed();
  jogScratch_.store(0);
  jogSum_.store(0.0f);
  jogTicks_.store(0);
}

void CSoundSource::ScratchJogWheelMove(int value, int previous, int kind, int noBend, int divider) {
  std::lock_guard<QZCriticalSection> lock(scratchLock_);
  // Amount and direction of the event (direction 1 is backward).
  double amount = 0.0;
  int direction = 0;
  const bool script = previous == kJogScriptMarker;
  if (script) {
    const double magnitude = std::fabs(static_cast<double>(value));
    if (kind == kJogKindSignMagnitude) {
      amount = magnitude * 4.0;
    } else {
      amount = std::max(1.0, magnitude * 22.0 * 88.0 / std::max(divider, 4));
    }
    direction = value < 0 ? 1 : 0;
  } else {
    const int v = MidiValue(value);
    const int p = MidiValue(previous);
    if (kind == kJogKindOffset10 || kind == kJogKindOffset6A || kind == kJogKindOffset6B) {
      const int unit = kind == kJogKindOffset10 ? 10 : 6;
      amount = v < 64 ? (64 - v) * unit : (v > 64 ? v * unit - 64 * unit : 0);
      direction = v < 64 ? 1 : 0;
    } else if (kind == kJogKindSignMagnitude) {
      amount = std::abs(v - 64) * 3;
      direction = v < 64 ? 1 : 0;
    } else {
      // An absolute position on a ring of 0..127.
      const int d = v - p;
      if (d == 0) {
        amount = (v == 64 || v == 65) ? 10 : 0;
        direction = v == 64 ? 1 : (v == 65 ? 0 : lastJogDirection_.load());
      } else {
        amount = std::abs(d) <= 69 ? std::abs(d) * 6 : 0;
        direction = ((d < 0 && -d < 97) || d > 96) ? 1 : 0;
      }
    }
  }
  lastJogDirection_.store(direction);
  const bool backward = direction == 1;

  if (scratching.load() && jogScratch_.load()) {
    float a = static_cast<float>(std::min(amount, static_cast<double>(kJogSumLimit)));
    if (a <= 0.0f) a = 10.0f;
    lastJogAmount_.store(a);
    const float sum = jogSum_.load() + (backward ? -a : a);
    jogSum_.store(std::clamp(sum, -kJogSumLimit, kJogSumLimit));
    AimJogScratchLocked();
    jogTicks_.store(script ? kJogTicksScript : kJogTicksMidi);
  } else if (playing.load() && !jogScratchMode.load() && !noBend) {
    // A nudge: a short fixed bend in the wheel's direction; the other one is cut short.
    std::atomic<int32_t>& other = backward ? bendUpCountdown_ : bendDownCountdown_;
    std::atomic<int32_t>& own = backward ? bendDownCountdown_ : bendUpCountdown_;
    const int running = other.load();
    if (running > 1) other.store(1);
    own.store(kNudgeTicks);
    fixedBend_.store(1);
  } else if (!scratching.load()) {
    // The first movement only takes hold of the deck.
    JogScratchBeginLocked();
    jogTicks_.store(kJogTicksBegin);
  }
}

void CSoundSource::ScratchJogWheelHold(int touched) {
  std::lock_guard<QZCriticalSection> lock(scratchLock_);
  jogHeld_.store(touched ? 1 : 0);
  if (touched) {
    JogScratchBeginLocked();
  } else if (scratching.load() && jogScratch_.load()) {
    JogScratchEndLocked();
  }
}

void CSoundSource::ScratchTimerUpdate(int timeout) {
  std::lock_guard<QZCriticalSection> lock(scratchLock_);
  if (!scratching.load()) return;
  if (!jogScratch_.load()) {
    // The deck keeps approaching a resting mouse.
    AimMouseScratchLocked();
    return;
  }
  AimJogScratchLocked();
  const int ticks = jogTicks_.load() + 1;
  jogTicks_.store(ticks);
  if (ticks > timeout && !jogHeld_.load()) JogScratchEndLocked();
}

// ---------------------------------------------------------------------------
// Bend buttons and nudges (interface thread and display tick)

void CSoundSource::BendDown_Click() {
  std::lock_guard<QZCriticalSection> lock(scratchLock_);
  BendClickLocked(true);
}

void CSoundSource::BendDown_UnClick() {
  std::lock_guard<QZCriticalSection> lock(scratchLock_);
  BendUnClickLocked(true);
}

void CSoundSource::BendUp_Click() {
  std::lock_guard<QZCriticalSection> lock(scratchLock_);
  BendClickLocked(false);
}

void CSoundSource::BendUp_UnClick() {
  std::lock_guard<QZCriticalSection> lock(scratchLock_);
  BendUnClickLocked(false);
}

void CSoundSource::BendClickLocked(bool down) {
  if (bendDownActive_.load() || bendUpActive_.load()) return;
  const int saved = GetPitch();
  savedPitch_.store(saved);
  // The speed stays within 0 .. 2; a pitch already outside that leaves no room at all.
  const int64_t limit = down ? 10000LL + saved : 10000LL - saved;
  bendLimit_.store(static_cast<int32_t>(std::clamp<int64_t>(limit, 0, 20000)));
  bendAmount_.store(down ? -20.0f : 20.0f);
  (down ? bendDownActive_ : bendUpActive_).store(1);
}

void CSoundSource::BendUnClickLocked(bool down) {
  std::atomic<int32_t>& active = down ? bendDownActive_ : bendUpActive_;
  if (!active.load()) return;
  active.store(0);
  SetPitch(savedPitch_.load());
  fixedBend_.store(0);
}

void CSoundSource::BendStepLocked() {
  const bool down = bendDownActive_.load() != 0;
  if (!down && !bendUpActive_.load()) return;
  const int limit = bendLimit_.load();
  const int64_t saved = savedPitch_.load();
  int64_t pitch;
  if (!fixedBend_.load()) {
    float a = bendAmount_.load() * 1.02f;
    if (std::fabs(a) <= static_cast<float>(limit / 3)) {
      a += a > 0.0f ? 25.0f : (a < 0.0f ? -25.0f : 0.0f);
    }
    a = std::clamp(a, static_cast<float>(-limit), static_cast<float>(limit));
    bendAmount_.store(a);
    pitch = saved + std::lrintf(a);
  } else {
    pitch = saved + std::clamp(down ? -kFixedBend : kFixedBend, -limit, limit);
  }
  SetPitch(Saturate(pitch));
}

// ---------------------------------------------------------------------------
// Search (interface thread and display tick)

void CSoundSource::SearchLeft_Click() {
  searchLeftCount_.store(0);
}

void CSoundSource::SearchLeft_UnClick() {
  searchLeftCount_.store(-1);
}

void CSoundSource::SearchRight_Click() {
  searchRightCount_.store(0);
}

void CSoundSource::SearchRight_UnClick() {
  searchRightCount_.store(-1);
}

void CSoundSource::SearchStep(std::atomic<int32_t>& count, int sign) {
  const int n = count.load();
  if (n < 0) return;
  int64_t step = kSearchSecond;
  if (n >= kSearchMaxCount) {
    step = kSearchMaxStep;
  } else if (n >= 2) {
    step = kSearchSecond * n;
  }
  const int length = GetLength();
  if (length > 0) {
    const int64_t from = std::llrint(std::clamp(position_.load(), -1e12, 1e12));
    int64_t to = from + sign * step;
    if (sign < 0 && to < 0) to = 0;
    if (sign > 0 && to >= length - 1) to = length - 1;
    SetPosition(static_cast<double>(to));
  }
  // One second per tick for 20 ticks, then 10 % more per tick; beyond the largest jump the
  // count has nothing left to change.
  if (n < kSearchMaxCount) count.store(n < 20 ? n + 1 : n + n / 10);
}

// ---------------------------------------------------------------------------
// Display tick

void CSoundSource::BendAndSearch_TimerFunction() {
  {
    std::lock_guard<QZCriticalSection> lock(scratchLock_);
    // Countdowns of the jog nudges, down first: each gives its bend for four ticks.
    auto countdown = [&](std::atomic<int32_t>& c, bool down) {
      const int v = c.load();
      if (v == 0) {
        BendUnClickLocked(down);
        c.store(-1);
      } else if (v > 0) {
        BendClickLocked(down);
        c.store(v - 1);
      }
    };
    countdown(bendDownCountdown_, true);
    countdown(bendUpCountdown_, false);
    BendStepLocked();
  }
  SearchStep(searchLeftCount_, -1);
  SearchStep(searchRightCount_, 1);
}
