// The deck's renderer: varispeed with its smoothing ramps, the fade that keeps stops and
// ends click-free, Catmull-Rom interpolation, and the key lock's time-domain splice. Runs on
// the audio thread: no allocation, no lock, no I/O.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "codecs/QZCodecs.h"
#include "dsp/QZSoundCore.h"
#include "platform/RealtimeCheck.h"

namespace {

const int16_t kSilentFrame[2] = {0, 0};

// Frames of the track by index, through the block tables. The block pointer of the last
// block used is kept: it stays valid for the whole render (the caller holds the read guard).
class BlockCursor {
 public:
  explicit BlockCursor(std::atomic<TSoundBlock*>* table) : table_(table) {}

  // f must lie in 0 .. length - 1; a frame of a block not in memory is silent.
  const int16_t* Frame(int64_t f) {
    const int b = static_cast<int>(f / kDeckBlockFrames);
    if (b != index_) {
      index_ = b;
      block_ = b < kDeckMaxBlocks ? table_[b].load(std::memory_order_acquire) : nullptr;
    }
    if (!block_) return kSilentFrame;
    return block_->samples + 2 * (f - static_cast<int64_t>(b) * kDeckBlockFrames);
  }
  bool InMemory(int64_t f) {
    Frame(f);
    return block_ != nullptr;
  }

 private:
  std::atomic<TSoundBlock*>* table_;
  int index_ = -1;
  const TSoundBlock* block_ = nullptr;
};

inline int64_t Wrap(int64_t f, int64_t length) {
  int64_t r = f % length;
  return r < 0 ? r + length : r;
}

inline int Sign(int v) {
  return (v > 0) - (v < 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Audio thread

void CSoundSource::GetSamples(float* buffer, int frames) {
  KOVA_AUDIO_THREAD_CODE();
  if (!buffer || frames <= 0) return;
  Render<true>(buffer, frames);
}

void CSoundSource::GetSamplesShort(short* buffer, int frames) {
  KOVA_AUDIO_THREAD_CODE();
  if (!buffer || frames <= 0) return;
  Render<false>(buffer, frames);
}

template <bool kFloatOutput>
void CSoundSource::Render(void* outBuffer, int n) {
  float* outF = static_cast<float*>(outBuffer);
  short* outS = static_cast<short*>(outBuffer);
  auto put = [&](int i, float l, float r) {
    if constexpr (kFloatOutput) {
      outF[2 * i] = l;
      outF[2 * i + 1] = r;
    } else {
      outS[2 * i] = static_cast<short>(std::clamp(std::lrint(l), -32768L, 32767L));
      outS[2 * i + 1] = static_cast<short>(std::clamp(std::lrint(r), -32768L, 32767L));
    }
  };
  auto silence = [&](int from) {
    for (int i = from; i < n; ++i) put(i, 0.0f, 0.0f);
  };

  if (n > kDeckMaxRenderFrames) {
    silence(0);
    return;
  }
  CDeckReadScope scope(readGuard_);
  if (!loaded_.load(std::memory_order_acquire)) {
    silence(0);
    return;
  }
  const int length = length_.load();
  const int count = blockCount_.load();
  if (length <= 0 || count <= 0) {
    silence(0);
    return;
  }
  const double startPos = position_.load();
  double pos = startPos;
  int blockBeat = -1;  // the loop rules' beat size, looked up once when first needed
  auto commitPosition = [&]() {
    // A position written by another thread during this block (a seek) wins.
    double expected = startPos;
    position_.compare_exchange_strong(expected, pos);
  };

  // The cue return, taken at the start of a block so the block plays from one position.
  if (cueReturnRequest_.load(std::memory_order_relaxed) && cueReturnRequest_.exchange(0)) {
    playing.store(0);
    const int cue = CarryOutCueReturn(false);
    if (cue >= 0) pos = cue;
  }
  if (scratching.load() && !wasPlaying_.load()) stoppedScratchMark_.store(1);
  if (asyncPosition_.load(std::memory_order_relaxed) >= 0.0) {
    const double async = asyncPosition_.exchange(-1.0);
    if (async >= 0.0) pos = async;
  }

  double cur = currentSpeed.load();
  BlockCursor cursor(blocks_);

  // Are the blocks around the position in memory?
  {
    const double reach = std::fabs(cur * (n + 10));
    const double last = static_cast<double>(length - 1);
    const double lo = std::clamp(pos - reach, 0.0, last);
    const double hi = std::clamp(pos + reach, 0.0, last);
    const int b0 = std::min(static_cast<int>(lo) / kDeckBlockFrames, count - 1);
    const int b1 = std::min(static_cast<int>(hi) / kDeckBlockFrames, count - 1);
    if (b1 >= kDeckMaxBlocks) {
      silence(0);
      commitPosition();
      return;
    }
    bool missing = openRequest_.load() != 0;
    for (int b = b0; b <= b1 && !missing; ++b) {
      if (!blocks_[b].load(std::memory_order_acquire)) missing = true;
    }
    if (missing) {
      silence(0);
      lastLeft_ = lastRight_ = 0.0f;
      lastLeftShort_ = lastRightShort_ = 0.0f;
      // Time goes on while data is missing, so the deck stays in time with its clock.
      if (playing.load() && ready_.load() && !openRequest_.load() && !stopNow_.load()) {
        pos += n * cur;
      }
      commitPosition();
      return;
    }
  }

  const bool play = playing.load() != 0;
  const bool scratch = scratching.load() != 0;
  const bool brake = brake_.load() != 0;
  const bool timecode = timecodeMode.load() != 0;
  const bool keyLock = keyLock_.load() != 0;
  const double targetSpeed = targetSpeed_.load();
  bool glide = glide_.load() != 0;
  const double lastFrame = static_cast<double>(length - 1);
  const float fadeLength = static_cast<float>(fadeLength_);

  auto fadeFor = [&](double speed, bool timecodeRule) {
    if (!scratch && !brake && std::fabs(speed) > 0.6 && !(timecodeRule && timecode)) {
      return fadeLength_;
    }
    return static_cast<int>(std::lrint(fadeLength_ * std::min(std::fabs(speed), 1.0)));
  };
  // Held at an end of the track (the position cannot move on in the playing direction),
  // the fade that began when the end was reached goes on from where the last block left
  // it, so it ends once whatever the block size.
  const bool heldAtEnd = play && !loopActive.load(std::memory_order_relaxed) &&
                         ((pos >= lastFrame && cur > 0.0) || (pos <= 0.0 && cur < 0.0));
  const int storedFade = fadeCounter_.load();
  int fade = (play && !heldAtEnd) ? fadeFor(cur, true) : storedFade;
  float gain = fade / fadeLength;
  float& lastLeftField = kFloatOutput ? lastLeft_ : lastLeftShort_;
  float& lastRightField = kFloatOutput ? lastRight_ : lastRightShort_;
  float lastL = lastLeftField;
  float lastR = lastRightField;

  int i = 0;
  if (!play) {
    put(0, lastL * gain, lastR * gain);
    i = 1;
  } else {
    bool stopNow = stopNow_.load(std::memory_order_relaxed) && stopNow_.exchange(0);
    for (; i < n; ++i) {
      if (stopNow) {
        stopNow = false;
        lastTarget_ = 0.0;
        cur = 0.0;
        fade = 0;
        gain = 0.0f;
      }
      if (glide) {
        cur = std::clamp(cur, -4.0, 4.0);
        fade = fadeFor(cur, false);
        gain = fade / fadeLength;
      }
      double target = targetSpeed;
      if (brake && !timecode) {
        if (glide) {
          glide = false;
          glide_.store(0);
        }
        target = 0.0;
      }
      if (target != lastTarget_ || glide) {
        lastTarget_ = target;
        double d;
        if (brake) {
          d = timecode ? 1000.0 : 62500.0;
        } else if (timecode) {
          d = 1000.0;
        } else if (glide) {
          d = (pos > 0.0 && pos < lastFrame) ? 75000.0 : 1.0;
        } else if (pos <= 0.0 || pos >= lastFrame) {
          d = 1.0;
        } else {
          d = 250.0 * std::clamp(10.0 * std::fabs(target), 2.0, 8.0);
        }
        speedStep_ = (target - cur) / d;
      }
      if (cur != target) {
        cur += speedStep_;
        if ((speedStep_ < 0.0 && cur < target) || (speedStep_ > 0.0 && cur > target)) {
          cur = target;
        } else if (glide && std::fabs(cur - target) <= 0.01) {
          cur = target;
          glide = false;
          glide_.store(0);
        }
        fade = fadeFor(cur, true);
        gain = fade / fadeLength;
      }

      // Advance.
      const bool splice = kFloatOutput && keyLock && !scratch && !brake;
      const int s = (cur > 0.0) - (cur < 0.0);
      if (splice) {
        // One source frame per output frame; every 3528 frames the read point jumps by
        // the frames the speed gained or lost, tuned to the best-matching place.
        if (cur != 0.0) pos += s;
        ++spliceCounter_;
        if (std::abs(spliceCounter_) >= kDeckSpliceInterval) {
          pos += static_cast<double>(s) * spliceJump_;
          spliceCounter_ = 0;
          bestLag_ = 0;
          const int base =
              static_cast<int>(std::lrint((std::fabs(cur) - 1.0) * kDeckSpliceInterval));
          spliceJump_ = base - lastCorrection_;
          const int64_t ref = static_cast<int64_t>(std::llrint(pos)) + kDeckSpliceInterval +
                              kDeckSpliceWindow * Sign(spliceJump_);
          bestLag_ = FindBestSpliceLag(ref, spliceJump_, length);
          spliceJump_ = base - lastCorrection_ - bestLag_;
          lastCorrection_ = -bestLag_;
        }
      } else {
        pos += cur;
      }

      // Ends and loops.
      // Read per frame: the loop rules may end the loop in the middle of a block.
      if (!scratch && loopActive.load(std::memory_order_relaxed)) {
        ApplyLoopAfterAdvance(pos, blockBeat);
        pos = std::clamp(pos, 0.0, lastFrame);
      } else if (pos > lastFrame || pos < 0.0) {
        pos = pos > lastFrame ? lastFrame : 0.0;
        if (heldAtEnd) {
          // A speed change on the way never brings the held frame back up.
          fade = std::min(fade, storedFade);
          gain = fade / fadeLength;
        } else {
          put(i, lastL * gain, lastR * gain);
          ++i;
        }
        break;
      }

      // The frame.
      const int64_t k = static_cast<int64_t>(std::floor(pos));
      float outL;
      float outR;
      if (splice) {
        const int64_t fa = Wrap(k, length);
        const int64_t fb = Wrap(k + static_cast<int64_t>(s) * spliceJump_, length);
        const int16_t* a = cursor.Frame(fa);
        const float aL = a[0] * kDeckSampleScale;
        const float aR = a[1] * kDeckSampleScale;
        const int window = kDeckSpliceWindow * std::abs(Sign(spliceJump_));
        const int x = spliceCounter_ - kDeckSpliceInterval + window;
        if (x >= 0 && spliceJump_ != 0) {
          const int16_t* b = cursor.Frame(fb);
          const float bL = b[0] * kDeckSampleScale;
          const float bR = b[1] * kDeckSampleScale;
          outL = aL * spliceFadeOut_[x] + bL * spliceFadeIn_[x];
          outR = aR * spliceFadeOut_[x] + bR * spliceFadeIn_[x];
        } else {
          outL = aL;
          outR = aR;
        }
        outL *= gain;
        outR *= gain;
      } else if constexpr (kFloatOutput) {
        const float t = static_cast<float>(pos - static_cast<double>(k));
        const bool nearEnd = k < 2 || k >= length - 1;
        const int16_t* p0 = cursor.Frame(nearEnd ? Wrap(k - 2, length) : k - 2);
        const int16_t* p1 = cursor.Frame(nearEnd ? Wrap(k - 1, length) : k - 1);
        const int16_t* p2 = cursor.Frame(nearEnd ? Wrap(k, length) : k);
        const int16_t* p3 = cursor.Frame(nearEnd ? Wrap(k + 1, length) : k + 1);
        const float t2 = t * t;
        const float t3 = t2 * t;
        const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
        const float h01 = -2.0f * t3 + 3.0f * t2;
        const float h10 = t3 - 2.0f * t2 + t;
        const float h11 = t3 - t2;
        float v[2];
        for (int c = 0; c < 2; ++c) {
          const float q0 = p0[c] * kDeckSampleScale;
          const float q1 = p1[c] * kDeckSampleScale;
          const float q2 = p2[c] * kDeckSampleScale;
          const float q3 = p3[c] * kDeckSampleScale;
          v[c] = (q1 * h00 + q2 * h01 + (q2 - q0) / 2.0f * h10 + (q3 - q1) / 2.0f * h11) * gain;
        }
        outL = v[0];
        outR = v[1];
      } else {
        // The 16-bit form: linear between the frame under the position and the next, in
        // the stored sample values.
        const float t = static_cast<float>(pos - static_cast<double>(k));
        const int16_t* a = cursor.Frame(Wrap(k, length));
        const int16_t* b = cursor.Frame(Wrap(k + 1, length));
        outL = (a[0] + (b[0] - a[0]) * t) * gain;
        outR = (a[1] + (b[1] - a[1]) * t) * gain;
      }
      put(i, outL, outR);
      lastL = outL;
      lastR = outR;
    }
  }

  // The tail: what is left of the block fades from the last output frame.
  for (; i < n; ++i) {
    if (fade > 0) {
      --fade;
      if (fade == 0) lastL = lastR = 0.0f;
    }
    gain = fade / fadeLength;
    put(i, lastL * gain, lastR * gain);
  }

  fadeCounter_.store(fade);
  lastLeftField = lastL;
  lastRightField = lastR;
  currentSpeed.store(cur);
  commitPosition();
}

template void CSoundSource::Render<true>(void*, int);
template void CSoundSource::Render<false>(void*, int);

int CSoundSource::FindBestSpliceLag(int64_t ref, int jump, int length) {
  constexpr int kWindow = kDeckSpliceWindow;
  constexpr int kReach = kDeckSpliceSearch + 1;  // the fine search may go 3 beyond 148
  constexpr int kCandFrames = kWindow + 2 * kReach + 1;
  // Candidate range for lag L (source offset L - jump) starts at ref + L - jump.
  const int64_t candBase = ref - kReach - jump;
  BlockCursor cursor(blocks_);
  auto gather = [&](int64_t first, int frames, double* dst) {
    for (int j = 0; j < frames; ++j) {
      const int64_t f = first + j;
      if (f < 0 || f >= length) {
        dst[2 * j] = dst[2 * j + 1] = 0.0;
        continue;
      }
      const int16_t* p = cursor.Frame(f);
      dst[2 * j] = p[0] * 3e-5;
      dst[2 * j + 1] = p[1] * 3e-5;
    }
  };
  gather(ref, kWindow, spliceRef_);
  gather(candBase, kCandFrames, spliceCand_);

  auto correlation = [&](int lag) {
    const int64_t offset = static_cast<int64_t>(lag) - jump;
    const int64_t start2 = ref + offset;
    if (ref < 0 || start2 < 0 || ref + kWindow > length || start2 + kWindow > length) return 0.0;
    const int64_t earliest = std::min(ref, start2);
    const int64_t latest = std::max(ref, start2) + kWindow - 1;
    if (!cursor.InMemory(earliest) || !cursor.InMemory(latest)) return 0.0;
    const double* a = spliceRef_;
    const double* b = spliceCand_ + 2 * (lag + kReach);
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int m = 0; m < 2 * kWindow; m += 4) {
      s0 += a[m] * b[m];
      s1 += a[m + 1] * b[m + 1];
      s2 += a[m + 2] * b[m + 2];
      s3 += a[m + 3] * b[m + 3];
    }
    return (s0 + s1) + (s2 + s3);
  };

  int best = 0;
  double bestValue = 0.0;
  for (int lag = -kDeckSpliceSearch + 2; lag <= kDeckSpliceSearch - 2; lag += 4) {
    const double c = correlation(lag);
    if (c > bestValue) {
      bestValue = c;
      best = lag;
    }
  }
  const int coarse = best;
  for (int lag = coarse - 3; lag <= coarse + 3; ++lag) {
    const double c = correlation(lag);
    if (c > bestValue) {
      bestValue = c;
      best = lag;
    }
  }
  return best;
}

int CSoundSource::BlockLoopDivisions(int& blockBeat) {
  if (!loopActive.load()) return 0;
  // The position the beat size depends on is committed only at the end of the block, so
  // one look per block answers what a look per frame would.
  if (blockBeat < 0) {
    blockBeat = static_cast<int>(std::lrint(GetCurrentBeatSize()));
    beatSizeCache_.store(blockBeat, std::memory_order_relaxed);
  }
  return DivisionsForBeat(activeLoopLength_.load(), blockBeat);
}

void CSoundSource::ApplyLoopAfterAdvance(double& pos, int& blockBeat) {
  if (!loopActive.load(std::memory_order_relaxed)) return;
  int start = activeLoopStart_.load();
  int end = activeLoopEnd_.load();
  int pendingStart;
  int pendingEnd;
  const bool edited =
      ReadPendingLoop(pendingStart, pendingEnd) && (pendingStart != start || pendingEnd != end);
  // An edited loop takes over once the active one may change (a loop shorter than a beat
  // only after whole beats) and the position lies inside it.
  if (edited && LoopMayChange(BlockLoopDivisions(blockBeat), loopPassCount_.load())) {
    loopPassCount_.store(0);
    if (pos > pendingStart && pos < pendingEnd) {
      TakeLoop(pendingStart, pendingEnd);
      start = pendingStart;
      end = pendingEnd;
    }
  }
  // A moved loop takes over when playback leaves the old one.
  if (edited && (start != pendingStart || end != pendingEnd) &&
      std::abs(pendingStart - start) > activeLoopLength_.load() - 50 &&
      (pos < start || pos > end)) {
    TakeLoop(pendingStart, pendingEnd);
    start = pendingStart;
    end = pendingEnd;
  }
  // A pending exit happens at the wrap that completes a whole beat.
  if (loopExitPending_.load() && LoopMayChange(BlockLoopDivisions(blockBeat), loopPassCount_.load())) {
    loopActive.store(0);
    pendingLoopEnd_.store(-1);
    loopArmed.store(0);
    loopExitPending_.store(0);
    loopChanged.store(1);
    return;
  }
  if (start < 0 || end < start) return;
  if (pos > end) {
    pos = start;
  } else if (pos < start) {
    pos = end;
  } else {
    return;
  }
  codec_->AnnounceSeekToSample(static_cast<int>(pos), 0);
  loopPassCount_.fetch_add(1);
}

float CSoundSource::GetCurrentBPM() {
  if (!ready_.load() || openRequest_.load() || seekRequest_.load()) return 0.0f;
  CDeckReadScope scope(readGuard_);
  if (!loaded_.load(std::memory_order_acquire)) return 0.0f;
  const int count = blockCount_.load();
  const double p = position_.load();
  if (!(p >= 0.0) || count <= 0) return 0.0f;
  const int b = static_cast<int>(std::min(p, 1e9)) / kDeckBlockFrames;
  if (b >= count || b >= kDeckMaxBlocks) return 0.0f;
  const TSoundBlock* block = blocks_[b].load(std::memory_order_acquire);
  if (!block || !block->bpmKnown.load()) return 0.0f;
  return block->bpm.load();
}

int CSoundSource::GetCurrentPos() {
  // Kept inside the int range, whatever a caller has set the position to.
  const double p = std::clamp(position_.load() - 0.5, -2147483648.0, 2147483647.0);
  return static_cast<int>(std::lrint(p));
}

int CSoundSource::GetLength() {
  return loaded_.load(std::memory_order_acquire) ? length_.load() : 0;
}

// ---------------------------------------------------------------------------
// Play, speed and key (interface thread)

void CSoundSource::PlayPause(int mode) {
  const int isPlaying = playing.load();
  if (isPlaying && cueHoldLatch_.load()) {
    // Play started by the held cue button goes on when the button is released.
    cueHoldLatch_.store(0);
    return;
  }
  const int play = mode < 0 ? !isPlaying : (mode != 0);
  if (play) {
    stoppedScratchMark_.store(0);
    playing.store(1);
  } else {
    jogScratchMode.store(0);
    playing.store(0);
  }
}

void CSoundSource::SetPitch(int pitch) {
  pitch_.store(pitch);
  const double speed = direction_.load() * (1.0 + pitch / 10000.0);
  pitchSpeed_.store(speed);
  if (!scratching.load()) {
    glide_.store(0);
    targetSpeed_.store(speed);
  }
}

void CSoundSource::SetDirection(int direction) {
  direction_.store(direction < 0 ? -1 : 1);
  SetPitch(pitch_.load());
}

int CSoundSource::GetPitch() {
  if (timecodeMode.load()) {
    const double target = targetSpeed_.load();
    if (target == 0.0) return 0;
    return static_cast<int>(std::lrint((std::fabs(target) - 1.0) * 10000.0));
  }
  return pitch_.load();
}

void CSoundSource::SetBrake(int on) {
  brake_.store(on ? 1 : 0);
  if (!on) {
    glide_.store(0);
    targetSpeed_.store(pitchSpeed_.load());
  }
}

void CSoundSource::SetTimecodedVinylMode(int on) {
  timecodeMode.store(on ? 1 : 0);
  if (!on) targetSpeed_.store(pitchSpeed_.load());
}

void CSoundSource::SetSpeed(double speed) {
  if (std::isfinite(speed)) targetSpeed_.store(speed);
}

void CSoundSource::SetPositionAsync(double frames) {
  if (std::isfinite(frames)) asyncPosition_.store(frames);
}

void CSoundSource::SetMasterTempo(int on) {
  keyLock_.store(on ? 1 : 0);
}

void CSoundSource::SetPitchKey(int cents) {
  keyShift_.store(cents);
}

int CSoundSource::GetOriginalKeyIndex() {
  TQZDatabaseItem item;
  GetDatabaseItem(item);
  return item.pitch_key >= 1 && item.pitch_key <= 24 ? item.pitch_key : 0;
}

int CSoundSource::GetCurrentKeyIndex() {
  const int key = GetOriginalKeyIndex();
  if (key == 0) return 0;
  const int semitones = static_cast<int>(std::lrint(keyShift_.load() / 100.0));
  const int group = key <= 12 ? 1 : 13;
  return ((key - group + semitones) % 12 + 12) % 12 + group;
}

// ---- State for a new track --------------------------------------------------------------

void CSoundSource::MakeSpliceTables() {
  for (int k = 0; k < kDeckSpliceWindow; ++k) {
    const double s = std::sin(static_cast<double>(k) / kDeckSpliceWindow * M_PI / 2.0);
    const double c = std::cos(static_cast<double>(k) / kDeckSpliceWindow * M_PI / 2.0);
    spliceFadeIn_[k] = static_cast<float>(s * s);
    spliceFadeOut_[k] = static_cast<float>(c * c);
  }
  std::fill(std::begin(spliceRef_), std::end(spliceRef_), 0.0);
  std::fill(std::begin(spliceCand_), std::end(spliceCand_), 0.0);
}

void CSoundSource::ResetRenderState() {
  position_.store(0.0);
  spliceJump_ = 0;
  lastCorrection_ = 0;
  spliceCounter_ = 0;
  bestLag_ = 0;
  brake_.store(0);
  glide_.store(0);
  stopNow_.store(0);
  direction_.store(1);
  pitch_.store(0);
  keyShift_.store(0);
  pitchSpeed_.store(1.0);
  targetSpeed_.store(1.0);
  currentSpeed.store(1.0);
  lastTarget_ = 1.0;
  speedStep_ = 0.0;
  lastLeft_ = lastRight_ = 0.0f;
  lastLeftShort_ = lastRightShort_ = 0.0f;
}
