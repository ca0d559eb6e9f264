// The audio output of the system: owns the open device, the seven buses the
// mixer fills and the recorder of the master mix, and routes between them.
//
// Each device period the router copies the routed device input channels into
// the four deck live inputs and the microphone live input, asks the mixer for
// one block, gives the master bus to the recorder while it records, and adds
// every bus into the device output channels chosen for it. When decks A to D
// and the sampler-and-microphone bus all share one stereo pair (fully internal),
// that pair carries the master bus instead, the only way the master effects and
// master level are heard.
//
// Routes are device channel indices from 0, -1 for a side that is not routed; a
// side pair whose left and right are the same channel is a mono route. They are
// written on the main thread and read by the next period.
#pragma once

#include <atomic>

class CQZMixer;
class CLiveInputSource;
class CQZRecorder;
class QZAudioIO;

// A routing menu selection as a channel pair for a device of n channels: 0 or
// less is not routed (-1, -1); k = selection - 1 below n / 2 is the pair
// (2k, 2k + 1); from n / 2 on it is the single channel k - n / 2 on both sides.
void getLeftRightChannelRouting(int selection, int n, int& left, int& right);

class QZAudioMultiOutput {
 public:
  static constexpr int kBusFrames = 9600;
  static constexpr int kDeckBuses = 4;
  static constexpr int kDefaultBufferFrames = 2048;

  // deckInputs points to four live inputs (entries may be null); nothing is
  // owned. Allocates the buses and the recorder; opens no device.
  QZAudioMultiOutput(CQZMixer* mixer, CLiveInputSource** deckInputs, CLiveInputSource* microphone);
  ~QZAudioMultiOutput();

  QZAudioMultiOutput(const QZAudioMultiOutput&) = delete;
  QZAudioMultiOutput& operator=(const QZAudioMultiOutput&) = delete;

  // Device table indices (-1: none; a second device equal to the first is
  // none). Unless force is set, unchanged arguments leave the device running.
  // Always 1.
  int updateAudioDevices(int first, int second, int bufferFrames, void* windowHandle, int force);

  void updateRoutingForOutputDeck(int deck, int selection);
  void updateRoutingForOutputSamplerMic(int selection);
  void updateRoutingForOutputHeadphones(int selection);
  void updateRoutingForInputDeck(int deck, int selection);
  void updateRoutingForInputMic(int selection);
  void checkForFullyInternalMixerMode();

  // The device buffer frame size in force, 0 without a device.
  int getLatency();

  // The recorder's Open and Close: non-zero when recording started; Close's
  // answer is 1 when the recording kept every frame.
  int startRecording(const char* path);
  int stopRecording();

  // The device callbacks (argument: the router).
  static int callbackSamplesRecorded(float* frames, int count, int channels, void* router);
  static int callbackSamplesToBePlayed(float* frames, int count, int channels, void* router);
  // Audio thread; both answer the frame count (0 when there is nothing to do).
  int samplesRecorded(float* input, int frames, int channels);
  int samplesToBePlayed(float* output, int frames, int channels);

  int IsFullyInternal() const { return fullyInternal.load(std::memory_order_relaxed); }
  int GetOutputChannels() const { return outputChannels; }
  int GetInputChannels() const { return inputChannels; }
  int GetFirstDevice() const { return firstDevice; }
  int GetSecondDevice() const { return secondDevice; }
  int GetBufferFrames() const { return bufferFrames; }
  QZAudioIO* GetAudioIO() { return audioIO; }
  CQZRecorder* GetRecorder() { return recorder; }

 private:
  struct Route {
    std::atomic<int> left{-1};
    std::atomic<int> right{-1};
    void Set(int l, int r) {
      left.store(l, std::memory_order_relaxed);
      right.store(r, std::memory_order_relaxed);
    }
  };

  void RenderSlice(float* output, int frames, int channels);
  static void AddBus(const float (*bus)[2], int frames, const Route& route, float* output,
                     int channels);
  static void FillInput(CLiveInputSource* target, const Route& route, const float* input,
                        int frames, int channels);

  QZAudioIO* audioIO = nullptr;
  CQZMixer* mixer;
  CLiveInputSource** deckInputs;
  CLiveInputSource* microphoneInput;
  CQZRecorder* recorder;
  std::atomic<int> fullyInternal{0};
  int firstDevice = -1;
  int secondDevice = -1;
  int bufferFrames = kDefaultBufferFrames;
  Route deckOutputs[kDeckBuses];
  Route samplerMicOutput;
  Route headphoneOutput;
  Route deckInputRouting[kDeckBuses];
  Route microphoneInputRouting;
  float (*deckBuses[kDeckBuses])[2];
  float (*samplerMicBus)[2];
  float (*headphoneBus)[2];
  float (*masterBus)[2];
  int outputChannels = 0;
  int inputChannels = 0;
  void* windowHandle = nullptr;
};
