#include "dsp/CLiveInputSource.h"
#include "platform/RealtimeCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dsp/CVinylDecode.h"
#include "dsp/QZSoundCore.h"
#include "mpvt/MPVT.h"

namespace {

constexpr double kEngineRate = 44100.0;
// Timecode frames per second: frames of 512 samples, and of 256 on the CD.
constexpr double kFramesPerSecond = 44100.0 / 512.0;
constexpr double kCdFramesPerSecond = 44100.0 / 256.0;
constexpr int kCdTimecodeType = 2;

}  // namespace

CLiveInputSource::CLiveInputSource(CAudioSignalSource* deckArg, int capacityFrames)
    : deck(deckArg),
      soundDeck(dynamic_cast<CSoundSource*>(deckArg)),
      capacity(std::max(capacityFrames, kMinimumCapacityFrames)),
      inputBuffer(new float[static_cast<size_t>(capacity) * 2]()),
      native(std::make_unique<CVinylDecode>()) {
  mpvt = MPVT_CreateNew(capacity * 8, kEngineRate);
  // Each slice of at most kMpvtMaxSamplesPerCall frames reports at most one
  // hop more than its whole hops.
  const int slices = (capacity + kMpvtMaxSamplesPerCall - 1) / kMpvtMaxSamplesPerCall;
  hopCapacity = capacity / kMpvtHopSamples + slices + 1;
  sliceLeft = new float[kMpvtMaxSamplesPerCall]();
  sliceRight = new float[kMpvtMaxSamplesPerCall]();
  hopSpeed = new double[hopCapacity]();
  hopConfidence = new double[hopCapacity]();
  hopPosition = new double[hopCapacity]();
  SetTimeCodeType(1);
  appliedGeneration = requestedGeneration.load();
  MPVT_SetVinylGeneration(mpvt, appliedGeneration);
  MPVT_SetCutoffSharpness(mpvt, 1.0);
  MPVT_SetAbsoluteMode(mpvt, true);
  savedKeyLock.store(soundDeck != nullptr ? soundDeck->GetMasterTempo() : 0);
}

CLiveInputSource::~CLiveInputSource() {
  MPVT_Destruct(mpvt);
  delete[] sliceLeft;
  delete[] sliceRight;
  delete[] hopSpeed;
  delete[] hopConfidence;
  delete[] hopPosition;
  delete[] inputBuffer;
}

int CLiveInputSource::MpvtGenerationForType(int type) {
  switch (type) {
    case 0:
      return -1;
    case 2:
      return 5;
    case 3:
      return 0;
    case 4:
      return 1;
    case 5:
      return 2;
    case 6:
      return 3;
    case 7:
      return 6;
    default:
      return 4;
  }
}

void CLiveInputSource::SetTimeCodeType(int type) {
  timecodeType.store(type);
  const int generation = MpvtGenerationForType(type);
  if (generation >= 0) requestedGeneration.store(generation);
}

void CLiveInputSource::SetTimeCodeMode(int on) {
  if (deck == nullptr) return;
  const int mode = on ? 1 : 0;
  const int was = timecodeMode.exchange(mode);
  if (soundDeck == nullptr || was == mode) return;
  soundDeck->SetMasterTempo(mode ? 0 : savedKeyLock.load());
}

void CLiveInputSource::UpdateMasterTempoStateFromOriginalSource() {
  savedKeyLock.store(soundDeck != nullptr ? soundDeck->GetMasterTempo() : 0);
}

void CLiveInputSource::GetSamples(float* buffer, int frames) {
  KOVA_AUDIO_THREAD_CODE();
  if (buffer == nullptr || frames <= 0) return;
  const int n = std::min(frames, capacity);
  std::memcpy(buffer, inputBuffer, sizeof(float) * 2 * static_cast<size_t>(n));
  if (frames > n) {
    std::memset(buffer + 2 * static_cast<size_t>(n), 0,
                sizeof(float) * 2 * static_cast<size_t>(frames - n));
  }
  if (timecodeMode.load() == 0 || deck == nullptr) return;

  if (timecodeType.load() == 0) {
    FollowNativeTimecode(n);
  } else {
    FollowMpvtTimecode(n);
  }
  deck->GetSamples(buffer, frames);
}

void CLiveInputSource::FollowNativeTimecode(int frames) {
  // A block that ends two frames would show only the second one, two values on from the
  // last: a needle drop to the rule below. Slices of half a frame show every frame up to
  // twice the nominal speed. The decoder works on the input in place; the output already
  // holds its copy.
  double speedSum = 0.0;
  for (int at = 0; at < frames; at += kNativeSliceFrames) {
    const int slice = std::min(kNativeSliceFrames, frames - at);
    double speed = native->process(inputBuffer + 2 * static_cast<size_t>(at), slice);
    if (!std::isfinite(speed)) speed = 0.0;
    speedSum += speed * slice;
    FollowNativePosition();
  }
  if (soundDeck != nullptr) soundDeck->SetSpeed(frames > 0 ? speedSum / frames : 0.0);
}

void CLiveInputSource::FollowNativePosition() {
  const int p = native->position;
  const int q = native->previousPosition;
  // Two consecutive readings that agree are a position to trust.
  if (p < 1 || q < 1 || std::abs(q - p) > 2) return;
  // One step from the last one is the record playing on; more is a needle drop.
  if (std::abs(p - lastNativePosition) >= 2 && soundDeck != nullptr) {
    const double target = static_cast<double>(p) * kNativeFramesPerValue;
    if (target < soundDeck->GetLength()) {
      soundDeck->PlayPause(1);
      if (relativeMode.load() == 0) soundDeck->SetPositionAsync(target);
    }
  }
  lastNativePosition = p;
}

void CLiveInputSource::FollowMpvtTimecode(int frames) {
  const int generation = requestedGeneration.load();
  if (generation != appliedGeneration) {
    MPVT_SetVinylGeneration(mpvt, generation);
    appliedGeneration = generation;
  }

  // The decoder takes at most kMpvtMaxSamplesPerCall frames a call; a longer
  // block goes in slices whose hops are gathered into one list.
  int hops = 0;
  for (int at = 0; at < frames; at += kMpvtMaxSamplesPerCall) {
    const int slice = std::min(kMpvtMaxSamplesPerCall, frames - at);
    const float* in = inputBuffer + 2 * static_cast<size_t>(at);
    for (int i = 0; i < slice; ++i) {
      sliceLeft[i] = in[2 * i];
      sliceRight[i] = in[2 * i + 1];
    }
    // A slice shorter than a hop still asks for one entry (the decoder then
    // repeats its last hop), so no block goes without a reading.
    int count = std::min(std::max(slice / kMpvtHopSamples, 1), hopCapacity - hops);
    if (count <= 0) break;
    MPVT_ProcessBuffer(mpvt, sliceLeft, sliceRight, slice, hopSpeed + hops, hopConfidence + hops,
                       hopPosition + hops, &count);
    hops += count;
  }

  double speedSum = 0.0;
  double confidenceSum = 0.0;
  double positionSum = 0.0;
  int positions = 0;
  for (int i = 0; i < hops; ++i) {
    speedSum += hopSpeed[i];
    confidenceSum += hopConfidence[i];
    if (hopPosition[i] > 0.0) {
      positionSum += hopPosition[i];
      ++positions;
    }
  }
  double speed = 0.0;
  if (hops > 0 && confidenceSum / hops >= kMinConfidence) speed = speedSum / hops;
  if (!std::isfinite(speed)) speed = 0.0;

  if (positions > 0 && soundDeck != nullptr) {
    const double perSecond =
        timecodeType.load() == kCdTimecodeType ? kCdFramesPerSecond : kFramesPerSecond;
    double seconds = positionSum / positions / perSecond;
    if (seconds >= kRecordSideSeconds) seconds -= kRecordSideSeconds;
    const double deckSeconds = soundDeck->GetCurrentPos() / kEngineRate;
    if (std::isfinite(seconds) && std::fabs(seconds - deckSeconds) > kJumpThresholdSeconds) {
      const double target = std::nearbyint(seconds * kEngineRate);
      if (target >= 0.0 && target < soundDeck->GetLength()) {
        soundDeck->PlayPause(1);
        if (relativeMode.load() == 0) soundDeck->SetPositionAsync(target);
      }
    }
  }
  if (soundDeck != nullptr) soundDeck->SetSpeed(speed);
}

void CLiveInputSource::BeforeGetSamples(int phase) {
  KOVA_AUDIO_THREAD_CODE();
  if (deck != nullptr) deck->BeforeGetSamples(phase);
}

float CLiveInputSource::GetCurrentBPM() {
  return deck != nullptr ? deck->GetCurrentBPM() : 0.0f;
}

int CLiveInputSource::GetCurrentPos() {
  return deck != nullptr ? deck->GetCurrentPos() : 0;
}

int CLiveInputSource::GetLength() {
  return deck != nullptr ? deck->GetLength() : -1;
}
