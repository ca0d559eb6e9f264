/*
 * Turns control positions and decibels into gain factors on the main thread and uses them on the
 * audio thread to sum the sources into the output buses. CalculateAndSetChannelGlobalAmp folds
 * trim, fader and crossfader into one target level per channel, and RenderSlice ramps towards it.
 * The master bus is summed without its gain, lends a share to the headphones, and only then is
 * scaled, run through the effects and metered. Meter sums flow back through atomics that a getter
 * empties. Channels must be added before they are configured, because the per-channel setters
 * ignore an index beyond the count.
 */
#include "dsp/QZMixer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "dsp/CAudioSignalSource.h"
#include "dsp/QZEngineFormat.h"
#include "dsp/QZMixerChannel.h"
#include "platform/RealtimeCheck.h"

namespace {

// -12 dB: what talk-over leaves of the music.
constexpr float kTalkOverFactor = 0.25118864f;
// External-mixer mode sends the decks to the master bus at this level.
constexpr float kExternalMasterFactor = 0.75f;
// Adding and removing this flushes denormal values to zero.
constexpr float kDenormalFlush = 1e-18f;
// Every metered sample adds this, so silence reads as a finite level.
constexpr float kMeterFloor = 1e-25f;
// The decibel readout of a level of 0 or below.
constexpr float kSilentDb = -318.7f;
// Attenuations of this many dB or more are silence.
constexpr float kSilenceThresholdDb = 318.8f;
// A channel gain query out of range, and the meters of such a channel.
constexpr float kOutOfRangeDb = -320.0f;

// A level in dB as a factor; -318.8 dB and below is 0.
float DbToFactor(float dB) {
  // An exact 0 lets a muted level drop out of the mix completely; the power below would only give
  // a tiny positive factor. At -20 dB the result is 0.1.
  if (dB <= -kSilenceThresholdDb) return 0.0f;
  return std::pow(10.0f, dB / 20.0f);
}

// The getters' decibel read-out: the engine's one fast decibel formula; nothing is silence.
float FactorToDb(float x) {
  // The negated test also sends NaN to the silent value, which x <= 0 would let through.
  if (!(x > 0.0f)) return kSilentDb;
  return DeckFastDecibels(x);
}

// Adds without a lock. When a getter's exchange lands between the load and the store, the compare
// fails, old is reloaded and the sum is built again; a plain load and store would bring back sums
// the getter had already taken.
void AtomicAdd(std::atomic<float>& target, float value) {
  float old = target.load(std::memory_order_relaxed);
  while (!target.compare_exchange_weak(old, old + value, std::memory_order_relaxed)) {
  }
}

// Mean square of the sums as a level in dB, then the sums start again.
void ReadMeter(std::atomic<float>& sumLeft, std::atomic<float>& sumRight, std::atomic<int>& count,
               float& left, float& right) {
  // The count restarts at 1, not 0, so the divisions below are defined even when no block was
  // rendered since the last read.
  const float n = static_cast<float>(count.exchange(1, std::memory_order_relaxed));
  const float l = sumLeft.exchange(0.0f, std::memory_order_relaxed) / n;
  const float r = sumRight.exchange(0.0f, std::memory_order_relaxed) / n;
  // The mean square is a power while FactorToDb works on amplitudes, so half its result is the RMS
  // level: a mean square of 0.25 gives about -12 dB, halved to -6 dB, the level of an amplitude of
  // 0.5.
  left = 0.5f * FactorToDb(l);
  right = 0.5f * FactorToDb(r);
}

// A value far below 1e-18 is lost in the rounding of the sum, so the subtraction leaves 0, while
// an ordinary sample such as 0.5 comes back unchanged. The two steps must stay separate:
// floating-point options that let the compiler cancel them would remove the effect. Denormals
// matter because many processors handle them slowly.
void FlushDenormals(float* samples, int count) {
  for (int i = 0; i < count; ++i) samples[i] = (samples[i] + kDenormalFlush) - kDenormalFlush;
}

}  // namespace

// The base is chosen so that base^127 is 91, which puts the far end of a 128-position curve 91 - 1
// = 90 dB down. The two setters at the end derive the real curve values; their per-channel loops
// do nothing yet because the count is still 0.
CQZMixer::CQZMixer(int capacity) : capacity_(capacity < kMinCapacity ? kMinCapacity : capacity) {
  const float base = std::pow(91.0f, 1.0f / 127.0f);
  faderCurveBase_ = base;
  crossfaderCurveBase_ = base;
  for (int i = 0; i < kMaxChannels; ++i) {
    channelGain_[i].store(1.0f);
    // A new channel is silent until SetFaderPosition is called for it.
    faderFactor_[i].store(0.0f);
    pflFactor_[i].store(0.0f);
    vetoPgmMix_[i].store(0);
    crossfaderFactor_[i].store(1.0f);
    // Without a side the channel keeps its crossfader factor of 1, so the crossfader does not
    // touch it until SetCrossfaderChannel gives it one.
    crossfaderSide_[i] = -1;
    meterSumLeft_[i].store(0.0f);
    meterSumRight_[i].store(0.0f);
    meterCount_[i].store(1);
    // With the offset of 1, these values mean silence. Target, current and seen level agree and
    // the step is 1, so the first block starts no ramp.
    rampTarget_[i].store(1.0);
    currentLevel_[i].store(1.0);
    rampStep_[i] = 1.0;
    rampTargetSeen_[i] = 1.0;
  }
  SetCrossfaderCurveStartPoint(0);
  SetFadersTotalPositions(128);
}

// Frees the buffers but not the sources or the effects channel, which the mixer does not own. No
// render may be running, since one that has already read the count would go on using the buffers.
CQZMixer::~CQZMixer() {
  const int count = channelCount_.exchange(0);
  for (int i = 0; i < count; ++i) {
    delete[] channelBuffers_[i];
    channelBuffers_[i] = nullptr;
  }
  delete[] micBuffer_;
  micBuffer_ = nullptr;
}

int CQZMixer::AddMixerChannel(CAudioSignalSource* source) {
  const int index = channelCount_.load(std::memory_order_relaxed);
  if (index >= kMaxChannels) return -1;
  // Two floats per frame at the full capacity, which is the largest slice RenderSlice gets. The
  // nothrow form turns a failed allocation into -1, with the count and existing channels
  // unchanged.
  float* buffer = new (std::nothrow) float[static_cast<size_t>(capacity_) * 2];
  if (!buffer) return -1;
  std::memset(buffer, 0, sizeof(float) * static_cast<size_t>(capacity_) * 2);
  sources_[index] = source;
  channelBuffers_[index] = buffer;
  meterSumLeft_[index].store(0.0f);
  meterSumRight_[index].store(0.0f);
  meterCount_[index].store(1);
  // Publishes the source and buffer to a render that may already be running.
  channelCount_.store(index + 1, std::memory_order_release);
  return index;
}

int CQZMixer::AddMixerMicrophoneChannel(CAudioSignalSource* source) {
  // The buffer is allocated once and kept, so a later call only swaps the source. A null source is
  // accepted and makes RenderSlice skip the whole microphone stage.
  if (!micBuffer_) {
    float* buffer = new (std::nothrow) float[static_cast<size_t>(capacity_) * 2];
    if (!buffer) {
      micSource_.store(nullptr);
      return 0;
    }
    std::memset(buffer, 0, sizeof(float) * static_cast<size_t>(capacity_) * 2);
    micBuffer_ = buffer;
  }
  // The buffer exists before a render can see the source.
  micSource_.store(source, std::memory_order_release);
  return 1;
}

// A slice that has already loaded the old pointer still runs it, so the previous effects channel
// must outlive that slice.
void CQZMixer::SetMasterFXChannel(CQZMixerChannel* channel) {
  masterFx_.store(channel);
}

void CQZMixer::SetCrossfaderChannel(int sideA, int channel) {
  if (channel < 0 || channel >= GetChannelsCount()) return;
  crossfaderSide_[channel] = sideA ? 0 : 1;
  // Setting the same position again gives the channel the factor of its new side at once.
  SetCrossfaderPosition(crossfaderPosition_.load());
}

void CQZMixer::SetCrossfaderTotalPositions(int n) {
  crossfaderPositionsCount_ = n < 2 ? 2 : n;
  SetCrossfaderCurveStartPoint(curveStart_.load());
}

// The minimum of 2 keeps the divisor of the exponent at 1 or more. Stored positions keep their
// number and not their share of the travel: 127 is the top of 128 positions but only about the
// middle of 256.
void CQZMixer::SetFadersTotalPositions(int n) {
  faderPositionsCount_ = n < 2 ? 2 : n;
  faderCurveBase_ = std::pow(91.0f, 1.0f / static_cast<float>(faderPositionsCount_ - 1));
  const int count = GetChannelsCount();
  for (int i = 0; i < count; ++i) {
    SetFaderPosition(i, faderPosition_[i]);
    SetCuePFLFaderPosition(i, pflFaderPosition_[i]);
  }
}

namespace {

// The fader law: silence at 0, unity at the top, 1 - base^(distance from the top)
// dB in between.
float FaderFactor(int position, int positions, float base) {
  // Both ends are exact because the curve alone would reach only -90 dB at position 0 and has no
  // special case for the top. With 128 positions, position 64 is 63 steps from the top: base^63 is
  // about 9.37, so the level is -8.37 dB, a factor of about 0.38.
  if (position == 0) return 0.0f;
  if (position == positions - 1) return 1.0f;
  return DbToFactor(1.0f - std::pow(base, static_cast<float>(positions - 1 - position)));
}

}  // namespace

void CQZMixer::SetFaderPosition(int channel, int position) {
  if (channel < 0 || channel >= GetChannelsCount()) return;
  faderPosition_[channel] = position;
  faderFactor_[channel].store(FaderFactor(position, faderPositionsCount_, faderCurveBase_));
  CalculateAndSetChannelGlobalAmp(channel);
}

// The PFL level is not part of the channel's ramped level, so nothing is recalculated here;
// RenderSlice reads the factor directly for the headphones.
void CQZMixer::SetCuePFLFaderPosition(int channel, int position) {
  if (channel < 0 || channel >= GetChannelsCount()) return;
  pflFaderPosition_[channel] = position;
  pflFactor_[channel].store(FaderFactor(position, faderPositionsCount_, faderCurveBase_));
}

void CQZMixer::SetCrossfaderPosition(int p) {
  crossfaderPosition_.store(p);
  const int n = crossfaderPositionsCount_;
  const int s = curveStart_.load();
  const int count = GetChannelsCount();
  float factorA, factorB;
  // Hard cut: with 128 positions, 0 to 63 pass side A alone and 64 to 127 side B alone.
  if (s == -1) {
    factorA = p < n / 2 ? 1.0f : 0.0f;
    factorB = p < n / 2 ? 0.0f : 1.0f;
  } else {
    const float c = crossfaderCurveBase_;
    // a and b count how far the knob has gone past the start point, seen from each side's own end;
    // up to that point the side stays at full level. With 128 positions and a start point of 64,
    // both sides are full at 63 and 64. With a start point of 0, position 64 gives A about 0.37
    // and B about 0.38.
    int a = p - s;
    int b = (n - 1 - p) - s;
    if (a < 0) a = 0;
    if (b < 0) b = 0;
    // The far end is forced to 0 because the curve stops at 90 dB of attenuation there, which is
    // quiet but not silent.
    if (p == n - 1) {
      factorA = 0.0f;
    } else if (a == 0) {
      factorA = 1.0f;
    } else {
      factorA = DbToFactor(1.0f - std::pow(c, static_cast<float>(a)));
    }
    if (p == 0) {
      factorB = 0.0f;
    } else if (b == 0) {
      factorB = 1.0f;
    } else {
      factorB = DbToFactor(1.0f - std::pow(c, static_cast<float>(b)));
    }
  }
  for (int i = 0; i < count; ++i) {
    if (crossfaderSide_[i] == -1) continue;
    crossfaderFactor_[i].store(crossfaderSide_[i] == 0 ? factorA : factorB);
    CalculateAndSetChannelGlobalAmp(i);
  }
}

// The upper limit keeps n - 1 - s at 2 or more, so the exponent stays finite. The base is refitted
// so that the fade always spans 90 dB between the start point and the far end: a later start gives
// a steeper curve. For -1 the old base stays, since the headphone knob still uses it through
// CurveFactor. Both knob positions are then applied again, as their factors depend on the curve.
void CQZMixer::SetCrossfaderCurveStartPoint(int s) {
  const int n = crossfaderPositionsCount_;
  if (s < -1 || s > n - 3) return;
  curveStart_.store(s);
  if (s != -1) crossfaderCurveBase_ = std::pow(91.0f, 1.0f / static_cast<float>(n - 1 - s));
  SetCrossfaderPosition(crossfaderPosition_.load());
  SetCuePgmMixPosition(cuePgmMixPosition_);
}

// Distances below 0 count as 0 and give full level. Unlike the crossfader there is no forced
// silence at the far end: an attenuation of 90 dB leaves a factor of about 0.00003.
float CQZMixer::CurveFactor(int k) const {
  if (k < 0) k = 0;
  const float attenuation = std::pow(crossfaderCurveBase_, static_cast<float>(k)) - 1.0f;
  if (attenuation >= kSilenceThresholdDb) return 0.0f;
  return std::pow(10.0f, -attenuation / 20.0f);
}

// Position 0 favours the cue and the last position the program. With 128 positions and a start
// point of 0, position 64 gives the cue about 0.37 and the program about 0.38.
void CQZMixer::SetCuePgmMixPosition(int q) {
  cuePgmMixPosition_ = q;
  const int n = crossfaderPositionsCount_;
  const int s = curveStart_.load();
  cueGain_.store(CurveFactor(q - s));
  programGain_.store(CurveFactor((n - 1 - q) - s));
}

// Writes the same factors as SetCuePFLFaderPosition, so for a channel with a side the last of the
// two calls wins. The stored PFL fader position is left alone.
void CQZMixer::SetCuePFLMixPosition(int q) {
  pflMixPosition_ = q;
  const int n = crossfaderPositionsCount_;
  const int s = curveStart_.load();
  const float factorA = CurveFactor(q - s);
  const float factorB = CurveFactor((n - 1 - q) - s);
  const int count = GetChannelsCount();
  for (int i = 0; i < count; ++i) {
    if (crossfaderSide_[i] == -1) continue;
    pflFactor_[i].store(crossfaderSide_[i] == 0 ? factorA : factorB);
  }
}

// Adds 1 so that silence is 1.0 and the ratio RenderSlice uses for its ramp never divides by zero.
// A trim of 0.5 and a fader factor of 0.5 with the crossfader at 1 give a target of 1.25. Only the
// target is stored here; the audio thread works out the step itself.
void CQZMixer::CalculateAndSetChannelGlobalAmp(int channel) {
  const float level = channelGain_[channel].load() * faderFactor_[channel].load() *
                          crossfaderFactor_[channel].load() +
                      1.0f;
  const double target = static_cast<double>(level);
  if (target != rampTarget_[channel].load()) rampTarget_[channel].store(target);
}

// The faded buses ramp to the new trim, while the headphone cue and external-mixer mode read the
// factor directly and change in one step at the next slice.
void CQZMixer::SetChannelGain(int channel, float dB) {
  if (channel < 0 || channel >= GetChannelsCount()) return;
  channelGain_[channel].store(DbToFactor(dB));
  CalculateAndSetChannelGlobalAmp(channel);
}

// A trim of factor 0 reads as -318.7, so -320.0 still identifies a channel that does not exist.
float CQZMixer::GetChannelGain(int channel) {
  if (channel < 0 || channel >= GetChannelsCount()) return kOutOfRangeDb;
  return FactorToDb(channelGain_[channel].load());
}

void CQZMixer::SetMicrophoneGain(float dB) {
  micGain_.store(DbToFactor(dB));
}
void CQZMixer::SetMasterGain(float dB) {
  masterGain_.store(DbToFactor(dB));
}
void CQZMixer::SetMonitorGain(float dB) {
  monitorGain_.store(DbToFactor(dB));
}
float CQZMixer::GetMicrophoneGain() {
  return FactorToDb(micGain_.load());
}
float CQZMixer::GetMasterGain() {
  return FactorToDb(masterGain_.load());
}
float CQZMixer::GetMonitorGain() {
  return FactorToDb(monitorGain_.load());
}

void CQZMixer::SetTalkOver(int on) {
  talkOver_.store(on);
}
void CQZMixer::SetOnAir(int on) {
  onAir_.store(on);
}
int CQZMixer::GetOnAir() {
  return onAir_.load();
}

void CQZMixer::SetVetoPgmMix(int channel, int flag) {
  if (channel < 0 || channel >= GetChannelsCount()) return;
  vetoPgmMix_[channel].store(flag);
}

void CQZMixer::SetEnableCrossfaderAndVolume(int flag) {
  crossfaderAndVolumesOn_.store(flag);
}
void CQZMixer::SetMonitorSplitMode(int flag) {
  monitorSplit_.store(flag);
}

// Reading empties the meter, so each meter should have one reader; two displays polling the same
// one would each see only part of the signal.
void CQZMixer::VUGetMasterRms(float& left, float& right) {
  ReadMeter(masterMeterLeft_, masterMeterRight_, masterMeterCount_, left, right);
}

void CQZMixer::VUGetMicrophoneRms(float& left, float& right) {
  ReadMeter(micMeterLeft_, micMeterRight_, micMeterCount_, left, right);
}

void CQZMixer::VUGetChannelRms(int channel, float& left, float& right) {
  if (channel < 0 || channel >= GetChannelsCount()) {
    left = kOutOfRangeDb;
    right = kOutOfRangeDb;
    return;
  }
  ReadMeter(meterSumLeft_[channel], meterSumRight_[channel], meterCount_[channel], left, right);
  // The sums are taken before the trim, so the trim is added here.
  const float gainDb = FactorToDb(channelGain_[channel].load());
  left += gainDb;
  right += gainDb;
}

void CQZMixer::GetOutputSignalForExternalMixer(float (**deckOut)[2], float (*samplerMicOut)[2],
                                               float (*phonesOut)[2], float (*masterOut)[2],
                                               int frames) {
  KOVA_AUDIO_THREAD_CODE();
  // Blocks beyond what the channel buffers and the effects take are rendered in
  // slices, so a caller's large period never overruns a buffer.
  ForEachEngineSlice(frames, capacity_, [&](int first, int n) {
    // A null deck pointer has to stay null, because adding an offset to it would defeat the null
    // tests in RenderSlice.
    float(*decks[2])[2] = {deckOut[0] ? deckOut[0] + first : nullptr,
                           deckOut[1] ? deckOut[1] + first : nullptr};
    RenderSlice(decks, samplerMicOut + first, phonesOut + first, masterOut + first, n);
  });
}

namespace {

// One frame of a level ramp: multiply by the step, and stop at the target once
// passed in the step's direction.
inline void RampNext(double& cur, double step, double target) {
  cur *= step;
  // The clamp also holds the level after the ramp ends: each further frame steps past the target
  // and is set back to it. A step of exactly 1 leaves the level as it is.
  if (step > 1.0) {
    if (cur > target) cur = target;
  } else if (step < 1.0) {
    if (cur < target) cur = target;
  }
}

}  // namespace

void CQZMixer::RenderSlice(float (**deckOut)[2], float (*samplerMicOut)[2], float (*phonesOut)[2],
                           float (*masterOut)[2], int frames) {
  // The buses are cleared first because everything below adds to them.
  const size_t bytes = sizeof(float) * 2 * static_cast<size_t>(frames);
  if (deckOut[0]) std::memset(deckOut[0], 0, bytes);
  if (deckOut[1]) std::memset(deckOut[1], 0, bytes);
  std::memset(samplerMicOut, 0, bytes);
  std::memset(phonesOut, 0, bytes);
  std::memset(masterOut, 0, bytes);

  const int count = channelCount_.load(std::memory_order_acquire);
  // Every source finishes one phase before the first source enters the next, and all three phases
  // are over before samples are fetched.
  for (int phase = 0; phase < 3; ++phase) {
    for (int i = 0; i < count; ++i) {
      if (sources_[i]) sources_[i]->BeforeGetSamples(phase);
    }
  }

  // The shared controls are read once, so a change from the main thread cannot give channels of
  // the same slice different master levels.
  const float masterGain = masterGain_.load(std::memory_order_relaxed);
  const int talkOver = talkOver_.load(std::memory_order_relaxed);
  // This factor is for the deck and sampler buses only. The master bus gets its gain near the end,
  // and applying it here as well would count it twice.
  const float m = talkOver ? masterGain * kTalkOverFactor : masterGain;
  const int volumesOn = crossfaderAndVolumesOn_.load(std::memory_order_relaxed);

  for (int i = 0; i < count; ++i) {
    float(*buffer)[2] = reinterpret_cast<float(*)[2]>(channelBuffers_[i]);
    if (sources_[i]) {
      sources_[i]->GetSamples(channelBuffers_[i], frames);
    } else {
      // The buffer must still be cleared, as the meter and the headphone cue both read it.
      std::memset(buffer, 0, bytes);
    }

    // Flush denormals and meter the channel before its gain.
    double sumLeft = 0.0, sumRight = 0.0;
    for (int f = 0; f < frames; ++f) {
      const float l = (buffer[f][0] + kDenormalFlush) - kDenormalFlush;
      const float r = (buffer[f][1] + kDenormalFlush) - kDenormalFlush;
      buffer[f][0] = l;
      buffer[f][1] = r;
      sumLeft += l * l + kMeterFloor;
      sumRight += r * r + kMeterFloor;
    }
    // Totals are gathered locally and added once per slice, which keeps the atomic loop out of the
    // per-sample work.
    AtomicAdd(meterSumLeft_[i], static_cast<float>(sumLeft));
    AtomicAdd(meterSumRight_[i], static_cast<float>(sumRight));
    meterCount_[i].fetch_add(frames, std::memory_order_relaxed);

    float(*bus)[2] = nullptr;
    if (i < 2) {
      bus = deckOut[i];
      // Without its deck bus the channel is left out of the master bus too, but it has already
      // been metered and can still be cued in the headphones.
      if (!bus) continue;
      // Only the two decks take this path: trim alone, with no fader, crossfader or master gain on
      // their own bus. The ramp does not advance meanwhile, so switching back continues from the
      // level the channel had before.
      if (!volumesOn) {
        const float trim = channelGain_[i].load(std::memory_order_relaxed);
        for (int f = 0; f < frames; ++f) {
          const float l = buffer[f][0] * trim;
          const float r = buffer[f][1] * trim;
          bus[f][0] += l;
          bus[f][1] += r;
          masterOut[f][0] += l * kExternalMasterFactor;
          masterOut[f][1] += r * kExternalMasterFactor;
        }
        continue;
      }
    } else if (i >= 3) {
      bus = samplerMicOut;
    } else {
      continue;  // The preview player is heard only through its PFL.
    }

    const double target = rampTarget_[i].load(std::memory_order_relaxed);
    double cur = currentLevel_[i].load(std::memory_order_relaxed);
    if (target != rampTargetSeen_[i]) {
      // A new level: ramp to it from wherever this channel is now.
      rampTargetSeen_[i] = target;
      // Equal ratios over rampLength_ frames reach the target: from 1.0 to 2.0 in 100 frames the
      // step is 2^(1/100), about 1.00696. Starting from the current level avoids a jump when a
      // change arrives during a ramp.
      rampStep_[i] = std::pow(target / cur, 1.0 / static_cast<double>(rampLength_));
    }
    const double step = rampStep_[i];
    for (int f = 0; f < frames; ++f) {
      RampNext(cur, step, target);
      // Removes the offset again, so a ramp level of 1.25 is a gain of 0.25.
      const float g = static_cast<float>(cur - 1.0);
      const float l = buffer[f][0] * g;
      const float r = buffer[f][1] * g;
      bus[f][0] += l * m;
      bus[f][1] += r * m;
      masterOut[f][0] += l;
      masterOut[f][1] += r;
    }
    // The next slice picks the ramp up here, so a ramp may span several slices.
    currentLevel_[i].store(cur, std::memory_order_relaxed);
  }

  // The acquire pairs with the release in AddMixerMicrophoneChannel, so a source seen here comes
  // with its buffer.
  if (CAudioSignalSource* micSource = micSource_.load(std::memory_order_acquire)) {
    // Must come before the microphone is added, so that only the music is lowered on the master
    // bus and the voice keeps its level.
    if (talkOver) {
      for (int f = 0; f < frames; ++f) {
        masterOut[f][0] *= kTalkOverFactor;
        masterOut[f][1] *= kTalkOverFactor;
      }
    }
    float(*mic)[2] = reinterpret_cast<float(*)[2]>(micBuffer_);
    // Off air, the source is not asked for samples and the meter gets no frames.
    if (onAir_.load(std::memory_order_relaxed)) {
      micSource->GetSamples(micBuffer_, frames);
      const float micGain = micGain_.load(std::memory_order_relaxed);
      double sumLeft = 0.0, sumRight = 0.0;
      for (int f = 0; f < frames; ++f) {
        // The microphone is metered after its gain, so its getter has no trim to add, unlike the
        // channel getter.
        const float l = mic[f][0] * micGain;
        const float r = mic[f][1] * micGain;
        // Master gain is applied here because this bus is not scaled again; the master bus gets it
        // later.
        samplerMicOut[f][0] += l * masterGain;
        samplerMicOut[f][1] += r * masterGain;
        phonesOut[f][0] += l;
        phonesOut[f][1] += r;
        masterOut[f][0] += l;
        masterOut[f][1] += r;
        sumLeft += l * l + kMeterFloor;
        sumRight += r * r + kMeterFloor;
      }
      AtomicAdd(micMeterLeft_, static_cast<float>(sumLeft));
      AtomicAdd(micMeterRight_, static_cast<float>(sumRight));
      micMeterCount_.fetch_add(frames, std::memory_order_relaxed);
    } else {
      std::memset(micBuffer_, 0, bytes);
    }
  }

  // Headphone cue, before the faders and the crossfader.
  const float cueGain = cueGain_.load(std::memory_order_relaxed);
  for (int i = 0; i < count; ++i) {
    // Channel 2 becomes audible in this loop. The veto replaces the cue gain with 1, but the PFL
    // level and the trim still apply.
    const float veto = vetoPgmMix_[i].load(std::memory_order_relaxed) ? 1.0f : cueGain;
    const float k = pflFactor_[i].load(std::memory_order_relaxed) *
                    channelGain_[i].load(std::memory_order_relaxed) * veto;
    if (k == 0.0f) continue;  // adds nothing
    const float(*buffer)[2] = reinterpret_cast<const float(*)[2]>(channelBuffers_[i]);
    for (int f = 0; f < frames; ++f) {
      phonesOut[f][0] += buffer[f][0] * k;
      phonesOut[f][1] += buffer[f][1] * k;
    }
  }
  // Taken before master gain and effects, so neither the master level nor the effects change the
  // program heard in the headphones.
  const float programGain = programGain_.load(std::memory_order_relaxed);
  if (programGain > 0.0f) {
    for (int f = 0; f < frames; ++f) {
      phonesOut[f][0] += programGain * masterOut[f][0];
      phonesOut[f][1] += programGain * masterOut[f][1];
    }
  }
  const float monitorGain = monitorGain_.load(std::memory_order_relaxed);
  for (int f = 0; f < frames; ++f) {
    phonesOut[f][0] *= monitorGain;
    phonesOut[f][1] *= monitorGain;
  }
  FlushDenormals(&phonesOut[0][0], 2 * frames);

  for (int f = 0; f < frames; ++f) {
    masterOut[f][0] *= masterGain;
    masterOut[f][1] *= masterGain;
  }
  // Runs after the headphones have taken their share and before the flush and the meter, so the
  // meter shows the bus as it leaves the mixer.
  if (CQZMixerChannel* fx = masterFx_.load(std::memory_order_acquire)) {
    fx->GetSamples(&masterOut[0][0], frames);
  }
  FlushDenormals(&masterOut[0][0], 2 * frames);
  double sumLeft = 0.0, sumRight = 0.0;
  for (int f = 0; f < frames; ++f) {
    sumLeft += masterOut[f][0] * masterOut[f][0] + kMeterFloor;
    sumRight += masterOut[f][1] * masterOut[f][1] + kMeterFloor;
  }
  AtomicAdd(masterMeterLeft_, static_cast<float>(sumLeft));
  AtomicAdd(masterMeterRight_, static_cast<float>(sumRight));
  masterMeterCount_.fetch_add(frames, std::memory_order_relaxed);
}

// Null can also mean a channel that was added without a source, so it does not prove that the
// index is out of range.
CAudioSignalSource* CQZMixer::GetChannelSource(int channel) const {
  if (channel < 0 || channel >= GetChannelsCount()) return nullptr;
  return sources_[channel];
}

int CQZMixer::GetFaderPosition(int channel) const {
  if (channel < 0 || channel >= GetChannelsCount()) return 0;
  return faderPosition_[channel];
}

// This is the last PFL fader position, which need not match the level heard after
// SetCuePFLMixPosition.
int CQZMixer::GetCuePFLFaderPosition(int channel) const {
  if (channel < 0 || channel >= GetChannelsCount()) return 0;
  return pflFaderPosition_[channel];
}

int CQZMixer::GetVetoPgmMix(int channel) const {
  if (channel < 0 || channel >= GetChannelsCount()) return 0;
  return vetoPgmMix_[channel].load();
}

// The answer -1 covers both an index out of range and a channel that has no side yet.
int CQZMixer::GetCrossfaderSide(int channel) const {
  if (channel < 0 || channel >= GetChannelsCount()) return -1;
  return crossfaderSide_[channel];
}
