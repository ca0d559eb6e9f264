// The mixer: up to 16 source channels, a microphone source and a master-effects
// channel mixed into five stereo buses per audio block (two deck buses for an
// external mixer, the sampler-and-microphone bus, the headphone bus and the master
// bus), with channel trims, faders, the crossfader and its curve, talk-over, the
// microphone's on-air switch, master and headphone levels, pre-fader listening with
// its cue/program mix, and level meters.
//
// Channel roles follow the order of AddMixerChannel: 0 and 1 feed the deck buses
// (crossfader sides A and B at start-up), 2 is the preview player (heard only in the
// headphones), 3 and above are sampler slots on the sampler-and-microphone bus.
//
// Threads: GetOutputSignalForExternalMixer runs on the audio thread; every setter
// and meter getter runs on the main thread. Everything they share is atomic; the
// mixer takes no lock and allocates nothing while rendering.
#pragma once

#include <atomic>

class CAudioSignalSource;
class CQZMixerChannel;

class CQZMixer {
 public:
  static constexpr int kMaxChannels = 16;
  static constexpr int kMinCapacity = 32;
  static constexpr int kRampLength = 100;

  // capacity: the largest block in frames that a render may ask for (at least 32).
  explicit CQZMixer(int capacity);
  ~CQZMixer();
  CQZMixer(const CQZMixer&) = delete;
  CQZMixer& operator=(const CQZMixer&) = delete;

  // Appends a channel over source (not owned): its index, or -1 when 16 channels
  // exist already or its buffer cannot be allocated.
  int AddMixerChannel(CAudioSignalSource* source);
  // 1, or 0 when the microphone buffer cannot be allocated (the source is then
  // forgotten).
  int AddMixerMicrophoneChannel(CAudioSignalSource* source);
  // Runs in place on the master bus after the master gain; null for none.
  void SetMasterFXChannel(CQZMixerChannel* channel);

  // sideA non-zero puts the channel on side A, zero on side B.
  void SetCrossfaderChannel(int sideA, int channel);
  void SetCrossfaderTotalPositions(int n);
  void SetFadersTotalPositions(int n);
  void SetCrossfaderPosition(int p);
  // -1 (hard cut) .. N-3 for N crossfader positions; other values are ignored.
  void SetCrossfaderCurveStartPoint(int s);
  // The headphone cue/program knob on the crossfader's scale.
  void SetCuePgmMixPosition(int q);
  // The headphone cue crossfader: sets the PFL level of every channel with a side.
  void SetCuePFLMixPosition(int q);
  void SetFaderPosition(int channel, int position);
  void SetCuePFLFaderPosition(int channel, int position);

  // Trim in dB; the getter answers -320.0 for a channel out of range.
  void SetChannelGain(int channel, float dB);
  float GetChannelGain(int channel);
  void SetMicrophoneGain(float dB);
  void SetMasterGain(float dB);
  void SetMonitorGain(float dB);
  float GetMicrophoneGain();
  float GetMasterGain();
  float GetMonitorGain();

  // Talk-over ducks the music by 12 dB.
  void SetTalkOver(int on);
  void SetOnAir(int on);
  int GetOnAir();
  // A vetoed channel's PFL ignores the cue gain (it is always heard in full).
  void SetVetoPgmMix(int channel, int flag);
  // 0 is external-mixer mode: the deck buses carry the channels at trim gain only.
  void SetEnableCrossfaderAndVolume(int flag);
  // Stored only; the mix does not consult it.
  void SetMonitorSplitMode(int flag);

  // Levels in dB since the previous call of the same getter (-159.35 when nothing
  // was rendered in between). The channel getter answers -320.0 for both sides of
  // a channel out of range and then resets nothing.
  void VUGetMasterRms(float& left, float& right);
  void VUGetMicrophoneRms(float& left, float& right);
  void VUGetChannelRms(int channel, float& left, float& right);

  // Renders one block of `frames` (at most the capacity) stereo frames. deckOut
  // points to at least two deck-bus pointers, each possibly null; the other three
  // buses must be valid.
  void GetOutputSignalForExternalMixer(float (**deckOut)[2], float (*samplerMicOut)[2],
                                       float (*phonesOut)[2], float (*masterOut)[2], int frames);

  // Read-only views for displays and tests.
  int GetChannelsCount() const { return channelCount_.load(std::memory_order_acquire); }
  int GetCapacity() const { return capacity_; }
  int GetCrossfaderPosition() const { return crossfaderPosition_.load(std::memory_order_relaxed); }
  int GetCrossfaderCurveStartPoint() const { return curveStart_.load(std::memory_order_relaxed); }
  int GetMonitorSplitMode() const { return monitorSplit_.load(std::memory_order_relaxed); }
  // Per channel (null, 0 or -1 out of range): its source, fader and PFL fader positions,
  // program-mix veto and crossfader side (0 side A, 1 side B, -1 none). Main thread.
  CAudioSignalSource* GetChannelSource(int channel) const;
  int GetFaderPosition(int channel) const;
  int GetCuePFLFaderPosition(int channel) const;
  int GetVetoPgmMix(int channel) const;
  int GetCrossfaderSide(int channel) const;

 private:
  // Recomputes the channel's level (gain x fader x crossfader, offset by +1) and
  // starts a ramp towards it when it changed.
  void CalculateAndSetChannelGlobalAmp(int channel);
  // One slice of at most the capacity and the effects' block limit.
  void RenderSlice(float (**deckOut)[2], float (*samplerMicOut)[2], float (*phonesOut)[2],
                   float (*masterOut)[2], int frames);
  // Headphone factor of the knob position k positions away from its own end.
  float CurveFactor(int k) const;

  int capacity_;
  std::atomic<int> channelCount_{0};
  CAudioSignalSource* sources_[kMaxChannels] = {};
  float* channelBuffers_[kMaxChannels] = {};

  std::atomic<float> masterGain_{1.0f};
  std::atomic<float> monitorGain_{1.0f};
  std::atomic<float> channelGain_[kMaxChannels];
  std::atomic<float> faderFactor_[kMaxChannels];
  int faderPositionsCount_ = 128;
  int faderPosition_[kMaxChannels] = {};
  float faderCurveBase_;
  std::atomic<float> pflFactor_[kMaxChannels];
  int pflFaderPosition_[kMaxChannels] = {};
  std::atomic<int> monitorSplit_{0};
  std::atomic<float> cueGain_{1.0f};
  std::atomic<float> programGain_{0.0f};
  int pflMixPosition_ = 0;
  int cuePgmMixPosition_ = 0;
  std::atomic<int> vetoPgmMix_[kMaxChannels];
  std::atomic<int> crossfaderAndVolumesOn_{1};
  std::atomic<float> crossfaderFactor_[kMaxChannels];
  float crossfaderCurveBase_;
  int crossfaderSide_[kMaxChannels];
  int crossfaderPositionsCount_ = 128;
  std::atomic<int> crossfaderPosition_{0};
  std::atomic<int> curveStart_{0};

  // Meters: sums of squares and frame counts (plus one) since the last read. The
  // audio thread adds once per block; a getter swaps them back to 0 and 1.
  std::atomic<float> meterSumLeft_[kMaxChannels];
  std::atomic<float> meterSumRight_[kMaxChannels];
  std::atomic<int> meterCount_[kMaxChannels];
  std::atomic<float> masterMeterLeft_{0.0f};
  std::atomic<float> masterMeterRight_{0.0f};
  std::atomic<int> masterMeterCount_{1};
  std::atomic<float> micMeterLeft_{0.0f};
  std::atomic<float> micMeterRight_{0.0f};
  std::atomic<int> micMeterCount_{1};

  // Channel levels, offset by +1.0 so that a multiplicative ramp can reach silence.
  // The main thread sets the target; the audio thread owns the current level and
  // the step, and derives the step from its own current level when it sees a new
  // target, so that a change arriving mid-ramp continues from where the audio is.
  int rampLength_ = kRampLength;
  std::atomic<double> rampTarget_[kMaxChannels];
  std::atomic<double> currentLevel_[kMaxChannels];
  double rampStep_[kMaxChannels];
  double rampTargetSeen_[kMaxChannels];

  std::atomic<int> onAir_{0};
  std::atomic<int> talkOver_{0};
  std::atomic<CAudioSignalSource*> micSource_{nullptr};
  float* micBuffer_ = nullptr;
  std::atomic<float> micGain_{1.0f};
  std::atomic<CQZMixerChannel*> masterFx_{nullptr};
};
