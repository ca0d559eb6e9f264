#include "dsp/QZSamplerPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "codecs/QZCodecs.h"
#include "common/QZEngineContext.h"
#include "common/QZLanguages.h"
#include "dsp/QZEngineFormat.h"
#include "dsp/QZDataBase.h"
#include "platform/UiHooks.h"
#include "platform/RealtimeCheck.h"

namespace {

// The deck's beat is met this many frames (22 ms) early.
constexpr float kSyncLeadFrames = 970.2f;
// The largest tempo change a sync makes, in 1/100 percent.
constexpr long kMaxSyncPitch = 5000;
constexpr float kShortScale = 1.0f / 32768.0f;

void Silence(float* buffer, int frames) {
  std::memset(buffer, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
}

}  // namespace

CSamplerPlayer::CSamplerPlayer(int slot) : slot_(slot) {
  codec_ = new CMasterCodec(kCodecOwnerSampler);
}

CSamplerPlayer::~CSamplerPlayer() {
  Close();
  delete codec_;
}

int CSamplerPlayer::NewPlayToken() {
  return (playCounter_.fetch_add(1) & 0x3fffffff) + 1;
}

void CSamplerPlayer::Publish(int16_t* samples, int length) {
  samples_.store(samples);
  length_.store(length);
  position_.store(0.0);
  speed_.store(1.0);
  appliedSpeed_.store(1.0);
  direction_.store(1);
  pitch_.store(0);
  syncPending_.store(0);
  loaded_.store(1, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Loading

int CSamplerPlayer::Open(wxString path) {
  Close();
  fileName_ = path;

  format_ = TDSPAudioFormat{kEngineSampleRate, 2, 32, 32, 0, 0};
  if (!codec_->Open(path, &format_, 0, kSamplerReadFrames)) return 0;
  const int total = format_.totalFrames;
  if (total < 1 || total > kSamplerMaxFrames) {
    codec_->Close();
    return 0;
  }

  int start = 0;
  int length = total;
  TQZDatabaseItem item;
  if (FindSongInDatabase(path.AfterLast('/'), item) && item.cue_in > 0 && item.cue_out > 0) {
    // The record is found by name alone and may describe another file of that name: the
    // region is kept inside this file, and a cue-out before the cue-in means no region.
    const int out = std::min(item.cue_out, total - 1);
    if (item.cue_in <= out) {
      start = item.cue_in;
      length = out - item.cue_in + 1;
    }
  }

  int16_t* samples = new (std::nothrow) int16_t[2 * static_cast<size_t>(length)]();
  if (!samples) {
    codec_->Close();
    return 0;
  }
  int done = 0;
  while (done < length) {
    const int want = std::min(kSamplerReadFrames, length - done);
    int got;
    if (want >= CMasterCodec::kMinFramesPerRead) {
      got = codec_->GetSamplesShort(samples + 2 * static_cast<size_t>(done), want, start + done);
    } else {
      // The front end refuses a read this short: read the smallest one it takes and keep
      // what belongs to the sample.
      short tail[2 * CMasterCodec::kMinFramesPerRead];
      got = codec_->GetSamplesShort(tail, CMasterCodec::kMinFramesPerRead, start + done);
      got = std::min(got, want);
      if (got > 0) {
        std::memcpy(samples + 2 * static_cast<size_t>(done), tail, sizeof(short) * 2 * got);
      }
    }
    if (got <= 0) break;
    done += std::min(got, want);
  }
  codec_->Close();
  // Frames the file did not deliver stay silent.
  Publish(samples, length);
  return 1;
}

int CSamplerPlayer::Open(short* frames, int count) {
  Close();
  if (!frames || count < 1 || count > kSamplerMaxFrames) return 0;
  int16_t* samples = new (std::nothrow) int16_t[2 * static_cast<size_t>(count)];
  if (!samples) return 0;
  std::memcpy(samples, frames, sizeof(int16_t) * 2 * static_cast<size_t>(count));
  Publish(samples, count);
  return 1;
}

void CSamplerPlayer::Close() {
  loaded_.store(0);
  playing_.store(0);
  syncPending_.store(0);
  int16_t* samples = samples_.load();
  if (samples) {
    // Every block that saw the sample as loaded is rendered inside a read scope; once
    // those have left, nothing can reach the memory any more.
    readGuard_.Synchronize();
    samples_.store(nullptr);
    delete[] samples;
  }
  length_.store(0);
  totalBeats_.store(0);
  pitch_.store(0);
  position_.store(0.0);
  fileName_.Clear();
}

// ---------------------------------------------------------------------------
// Playing

void CSamplerPlayer::SetPlaying(int on) {
  if (!loaded_.load(std::memory_order_acquire)) return;
  if (!on) {
    position_.store(0.0);
    playing_.store(0);
    return;
  }
  if (!looping_.load()) position_.store(0.0);
  if (autoSync_.load()) SyncDeckToOtherDeck(kova::engine::MasterDeck());
  playing_.store(NewPlayToken());
}

void CSamplerPlayer::SetLooping(int on) {
  looping_.store(on);
}

void CSamplerPlayer::SetAutoSync(int on) {
  autoSync_.store(on);
}

void CSamplerPlayer::SetSpeed(double speed) {
  if (std::isfinite(speed)) speed_.store(speed);
}

void CSamplerPlayer::SetTotalBeats(int beats) {
  totalBeats_.store(beats);
}

// ---------------------------------------------------------------------------
// Tempo and beats

float CSamplerPlayer::GetCurrentBPM() {
  if (!loaded_.load(std::memory_order_acquire)) return 0.0f;
  const int beats = totalBeats_.load();
  const int length = length_.load();
  // The beat count comes from a bank file or a script: a beat shorter than a frame is no
  // tempo, and neither count is ever a divisor of zero here.
  if (beats < 1 || length < beats) return 0.0f;
  const double framesPerBeat = static_cast<double>(length) / beats;
  return static_cast<float>(kEngineFramesPerMinute / framesPerBeat);
}

float CSamplerPlayer::GetCurrentBeatSize() {
  if (!loaded_.load(std::memory_order_acquire)) return 0.0f;
  const float bpm = GetCurrentBPM();
  return EngineBeatSizeForBpm(bpm);
}

int CSamplerPlayer::GetCurrentPos() {
  if (!loaded_.load(std::memory_order_acquire)) return 0;
  const double p = std::clamp(position_.load(), -2147483648.0, 2147483647.0);
  return static_cast<int>(std::lrint(p));
}

int CSamplerPlayer::GetLength() {
  return loaded_.load(std::memory_order_acquire) ? length_.load() : 0;
}

void CSamplerPlayer::GetNearestBeatsInfo(int& position, int& beatSize, float& phase,
                                         int& beatInBar) {
  const double p = std::clamp(position_.load() - 0.5, -2147483648.0, 2147483647.0);
  position = static_cast<int>(std::lrint(p));
  const float size = GetCurrentBeatSize();
  beatSize = size >= 1.0f ? static_cast<int>(size) : 0;
  if (beatSize < 1) {
    phase = 0.0f;
  } else {
    // The part of the beat already played, the deck's meaning of the phase, so the two
    // can be compared.
    phase = std::clamp(static_cast<float>(position % beatSize) / beatSize, 0.0f, 1.0f);
  }
  if (appliedSpeed_.load() < 0.0) phase = 1.0f - phase;
  beatInBar = -1;
}

// ---------------------------------------------------------------------------
// Beat alignment

void CSamplerPlayer::SyncDeckToOtherDeck(CSoundSource* deck) {
  if (!deck || !loaded_.load(std::memory_order_acquire)) return;
  playing_.store(NewPlayToken());
  const float own = GetCurrentBPM();
  const float theirs = DeckSaneBpm(deck->GetCurrentBPM());
  if (own > 0.0f && theirs > 0.0f) {
    const double wanted =
        (static_cast<double>(theirs) * (1.0 + deck->GetPitch() / 10000.0) / own - 1.0) * 10000.0;
    // Beyond +-50 % (and for anything not a number) the speed stays as it was.
    if (!(std::fabs(wanted) <= kMaxSyncPitch + 1.0)) return;
    const long pitch = std::lrint(wanted);
    if (std::labs(pitch) > kMaxSyncPitch) return;
    pitch_.store(static_cast<int>(pitch));
    speed_.store(direction_.load() * (1.0 + pitch / 10000.0));
    syncDeck_.store(deck);
    syncPending_.store(1);
    return;
  }
  if (own <= 0.0f) {
    kova::platform::UiMessageBox(GetTextByName("txt_please_set_bpm_first"),
                                 wxT("Message"), wxOK | wxCENTRE, nullptr);
  }
}

void CSamplerPlayer::BeforeGetSamples(int phase) {
  KOVA_AUDIO_THREAD_CODE();
  if (phase == 1 && syncPending_.load()) TryToSyncToOtherDeck();
}

void CSamplerPlayer::TryToSyncToOtherDeck() {
  // Taken first: a request the main thread makes meanwhile waits for the next block.
  syncPending_.store(0);
  CSoundSource* deck = syncDeck_.load();
  if (!deck || !loaded_.load(std::memory_order_acquire)) return;

  int position;
  int beatSize;
  float phase;
  int beatInBar;
  GetNearestBeatsInfo(position, beatSize, phase, beatInBar);

  int deckPosition;
  int deckBeatSize;
  float deckPhase;
  int deckBeatInBar;
  deck->GetNearestBeatsInfo(deckPosition, deckBeatSize, deckPhase, deckBeatInBar);
  if (deckBeatSize < 1) return;  // no beat to meet

  deckPhase += kSyncLeadFrames / static_cast<float>(deckBeatSize);
  if (deckPhase < 0.0f) {
    deckPhase += 1.0f;
  } else if (deckPhase > 1.0f) {
    deckPhase -= 1.0f;
  }
  float d = phase - deckPhase;
  if (d > 0.5f) {
    d -= 1.0f;
  } else if (d < -0.5f) {
    d += 1.0f;
  }
  const double speed = speed_.load();
  const float sign = speed > 0.0 ? 1.0f : (speed < 0.0 ? -1.0f : 0.0f);
  d = -d * sign;
  AdvanceDeckPosition(static_cast<float>(beatSize) * d);
}

void CSamplerPlayer::AdvanceDeckPosition(float frames) {
  if (!loaded_.load(std::memory_order_acquire) || !(GetCurrentBeatSize() >= 1.0f)) return;
  if (!std::isfinite(frames)) return;
  const int length = length_.load();
  double p = position_.load() + frames;
  if (p < 0.0 || p > length) {
    if (!looping_.load()) return;
    p += p < 0.0 ? length : -length;
  }
  position_.store(p);
}

// ---------------------------------------------------------------------------
// Rendering (audio thread)

void CSamplerPlayer::GetSamples(float* buffer, int frames) {
  KOVA_AUDIO_THREAD_CODE();
  if (!buffer || frames <= 0) return;
  int token = 0;
  bool ended = false;
  double endPosition = 0.0;
  {
    CDeckReadScope scope(readGuard_);
    token = playing_.load();
    const int16_t* samples = samples_.load();
    const int length = length_.load();
    if (!loaded_.load(std::memory_order_acquire) || token == 0 || !samples || length < 1) {
      Silence(buffer, frames);
      return;
    }
    const double startPosition = position_.load();
    double position = startPosition;
    const double speed = speed_.load();
    const int direction = direction_.load();
    const bool looping = looping_.load() != 0;
    const double last = length - 1;
    int i = 0;
    for (; i < frames; ++i) {
      position += direction * speed;
      // Written so that a position that is not a number counts as past the end.
      if (!(position <= last)) {
        if (!looping) {
          ended = true;
          endPosition = 0.0;
          break;
        }
        position = 0.0;
      } else if (position < 0.0) {
        if (!looping) {
          ended = true;
          endPosition = last;
          break;
        }
        position = last;
      }
      const int k = static_cast<int>(position);  // position >= 0: the floor
      const float f = static_cast<float>(position - k);
      const int next = k + 1 < length ? k + 1 : 0;
      const int16_t* a = samples + 2 * static_cast<size_t>(k);
      const int16_t* b = samples + 2 * static_cast<size_t>(next);
      buffer[2 * i] = a[0] * kShortScale * (1.0f - f) + b[0] * kShortScale * f;
      buffer[2 * i + 1] = a[1] * kShortScale * (1.0f - f) + b[1] * kShortScale * f;
    }
    if (i < frames) Silence(buffer + 2 * static_cast<size_t>(i), frames - i);
    appliedSpeed_.store(speed);
    if (!ended) {
      // A position the main thread set during the block (a restart, a stop) stands.
      double expected = startPosition;
      position_.compare_exchange_strong(expected, position);
      return;
    }
  }
  // The sample played once has ended, unless the main thread stopped or restarted it
  // meanwhile. The callback runs outside the read scope: it may lead to a Close.
  if (playing_.compare_exchange_strong(token, 0)) {
    position_.store(endPosition);
    TSamplerEndCallback callback = endCallback.load();
    if (callback) callback(0, slot_, -1);
  }
}
