// One sampler slot: a short sample held whole in memory (a file of at most 30 seconds, or a
// deck loop handed over as 16-bit frames), played once or looped at any speed, with a length
// in beats that gives its tempo, and started in step with the master deck on request: the
// deck's tempo becomes the slot's speed, then the next audio block shifts the slot's
// position so that its beats fall on the deck's.
//
// Threads: Open, Close, the setters and the sync request run on the main thread;
// GetSamples and BeforeGetSamples on the audio thread, which takes no lock, allocates and
// frees nothing and does no I/O. The sample memory is read only inside a read scope of the
// slot's guard; Close unpublishes it (loaded flag cleared), waits on the guard until no
// block that could have seen it is still being rendered, and only then frees it. The end
// callback runs on the audio thread.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <cstdint>

#include "codecs/QZBaseCodec.h"
#include "dsp/CAudioSignalSource.h"
#include "dsp/QZEngineFormat.h"
#include "dsp/QZSoundCore.h"

class CMasterCodec;

// Called on the audio thread when a sample that plays once reaches its end, with
// (0, slot, -1).
typedef void (*TSamplerEndCallback)(int value, int tag, int deck);

// The longest sample: 30 seconds at 44100 Hz.
constexpr int kSamplerMaxFrames = 1323000;
// Frames decoded per read while loading a file.
constexpr int kSamplerReadFrames = 44100;

class CSamplerPlayer : public CAudioSignalSource {
 public:
  explicit CSamplerPlayer(int slot);
  ~CSamplerPlayer() override;
  CSamplerPlayer(const CSamplerPlayer&) = delete;
  CSamplerPlayer& operator=(const CSamplerPlayer&) = delete;

  // ---- Loading (main thread) ----
  // Decodes the file into memory at 44100 Hz stereo; only the region between the song's
  // cue-in and cue-out points when the song database has both. 1 on success; 0 for a
  // file that cannot be opened, is empty or is longer than 30 seconds.
  int Open(wxString path);
  // Copies count stereo 16-bit frames; 1 when 1 <= count <= 30 seconds, else 0 and the
  // slot stays empty.
  int Open(short* frames, int count);
  // Empties the slot: loaded, playing, length, total beats and pitch 0, the name empty.
  void Close();

  // ---- Playing (main thread) ----
  // Nothing without a sample. On: a one-shot sample restarts from 0, a loop runs on from
  // its position; with auto sync the slot first syncs to the master deck. Off: back to 0.
  void SetPlaying(int on);
  void SetLooping(int on);
  void SetAutoSync(int on);
  int GetAutoSync() const { return autoSync_.load(); }
  // Source frames per output frame; negative plays backwards. Values that are not finite
  // are ignored.
  void SetSpeed(double speed);
  int GetDirection() const { return direction_.load(); }
  // The sample's length in beats (0: not set); as set, even when not usable for a tempo.
  void SetTotalBeats(int beats);
  int GetTotalBeats() const { return totalBeats_.load(); }

  // ---- Beat alignment ----
  // Main thread: starts play and takes the deck's tempo as the speed (within +-50 %); the
  // phase shift follows at the start of the next audio block. Without beats of its own the
  // slot plays unsynchronised after a message asking for them.
  void SyncDeckToOtherDeck(CSoundSource* deck);
  // Audio thread (phase 1): shifts the position so the slot's beat phase matches the
  // deck's, 22 ms ahead.
  void TryToSyncToOtherDeck();
  // The slot's beat information: the position, the beat size in whole frames (0 when a
  // beat is shorter than a frame), the part of the beat already played (0 .. 1, as the
  // deck gives it) and the beat in bar (always -1).
  void GetNearestBeatsInfo(int& position, int& beatSize, float& phase, int& beatInBar);
  // Moves the position by frames (with a sample and a beat of at least one frame); a loop
  // wraps by one length, a one-shot sample is left where it is when the move leaves it.
  void AdvanceDeckPosition(float frames);

  // ---- Source operations ----
  // Audio thread: linear interpolation over the 16-bit sample at the speed.
  void GetSamples(float* buffer, int frames) override;
  void GetSamplesShort(short* buffer, int frames) override {}
  // 2646000 / (length / total beats); 0 without a sample, without beats, or when a beat
  // would be shorter than a frame.
  float GetCurrentBPM() override;
  // The nearest whole frame to the position; 0 without a sample.
  int GetCurrentPos() override;
  // Frames of the sample; 0 without one.
  int GetLength() override;
  // Phase 1: a pending beat alignment.
  void BeforeGetSamples(int phase) override;
  // Frames per beat: 2646000 / BPM, 22050 without a tempo; 0 without a sample.
  float GetCurrentBeatSize();

  // ---- State for panels, banks and scripts ----
  int GetSlot() const { return slot_; }
  int IsLoaded() const { return loaded_.load(std::memory_order_acquire); }
  int GetPlaying() const { return playing_.load() != 0 ? 1 : 0; }
  int GetLooping() const { return looping_.load(); }
  // The path last opened; empty for frames handed over and after Close. Main thread only.
  wxString GetFileName() const { return fileName_; }
  double GetSpeed() const { return speed_.load(); }
  double GetAppliedSpeed() const { return appliedSpeed_.load(); }
  // The deviation in 1/100 percent chosen by the latest sync.
  int GetPitch() const { return pitch_.load(); }
  double GetPosition() const { return position_.load(); }
  int IsSyncPending() const { return syncPending_.load(); }

  // Set by the sampler panel.
  std::atomic<TSamplerEndCallback> endCallback{nullptr};

 private:
  // A new non-zero value for the playing field. Each start gets its own, so the audio
  // thread ends only the play it rendered: a restart from the main thread in the same
  // block is never cancelled by the end of the play before it.
  int NewPlayToken();
  // Loading from a state where the audio thread cannot see the sample: publishes it.
  void Publish(int16_t* samples, int length);

  const int slot_;
  CMasterCodec* codec_ = nullptr;  // main thread only, while loading
  TDSPAudioFormat format_ = {kEngineSampleRate, 2, 32, 32, 0, 0};
  wxString fileName_;

  // Readers of the sample memory (the renderer) hold a scope of this guard.
  CDeckReadGuard readGuard_;
  std::atomic<int16_t*> samples_{nullptr};  // interleaved stereo, owned
  std::atomic<int32_t> loaded_{0};
  std::atomic<int32_t> length_{0};
  // 0 stopped, else the token of the current play.
  std::atomic<int32_t> playing_{0};
  std::atomic<int32_t> playCounter_{0};
  std::atomic<int32_t> looping_{1};
  std::atomic<int32_t> autoSync_{0};
  std::atomic<int32_t> totalBeats_{0};
  std::atomic<double> position_{0.0};
  std::atomic<double> speed_{1.0};
  std::atomic<double> appliedSpeed_{1.0};
  std::atomic<int32_t> direction_{1};
  std::atomic<int32_t> pitch_{0};
  std::atomic<int32_t> syncPending_{0};
  std::atomic<CSoundSource*> syncDeck_{nullptr};
};
