/*
 * Moves audio between the device callbacks and the mixer. The main thread opens the device and
 * turns menu selections into channel routes, and the audio thread reads those routes through
 * relaxed atomics while it fills the live inputs, renders the buses and adds them into the
 * device's output. Routes are worked out from the channel counts of the device open at that
 * moment, so they have to be set again after a device change. The buses and the recorder last as
 * long as the router, whereas the device comes and goes.
 */
#include "soundio/QZAudioMultiOutput.h"

#include <algorithm>
#include <cstring>

#include "dsp/CLiveInputSource.h"
#include "dsp/QZMixer.h"
#include "soundio/QZAudioIO.h"
#include "soundio/QZRecorder.h"
#include "platform/RealtimeCheck.h"

namespace {

// The trailing parentheses zero the bus. Its frames lie contiguously as left, right pairs, so a
// bus can also be passed on as one interleaved float array. The caller owns it and frees it with
// delete[].
float (*NewBus())[2] {
  return new float[QZAudioMultiOutput::kBusFrames][2]();
}

}  // namespace

void getLeftRightChannelRouting(int selection, int n, int& left, int& right) {
  if (selection <= 0) {
    left = right = -1;
    return;
  }
  const int k = selection - 1;
  // An odd channel count leaves its last channel out of the pairs but still reachable alone. With
  // n = 5 there are 2 pairs: selection 2 gives (2, 3), selection 3 gives channel 0 on both sides
  // and selection 7 gives channel 4. Nothing is capped at n here; AddBus and FillInput skip
  // channels the device lacks.
  const int pairs = n / 2;
  if (k < pairs) {
    left = 2 * k;
    right = 2 * k + 1;
  } else {
    left = right = k - pairs;
  }
}

QZAudioMultiOutput::QZAudioMultiOutput(CQZMixer* mixerArg, CLiveInputSource** deckInputsArg,
                                       CLiveInputSource* microphone)
    : mixer(mixerArg),
      deckInputs(deckInputsArg),
      microphoneInput(microphone),
      recorder(new CQZRecorder(1, 0)) {
  for (auto& bus : deckBuses) bus = NewBus();
  samplerMicBus = NewBus();
  headphoneBus = NewBus();
  masterBus = NewBus();
}

QZAudioMultiOutput::~QZAudioMultiOutput() {
  // The device stops first: no callback may touch the buses or the recorder
  // once they start to go.
  delete audioIO;
  audioIO = nullptr;
  for (auto& bus : deckBuses) delete[] bus;
  delete[] samplerMicBus;
  delete[] headphoneBus;
  delete[] masterBus;
  delete recorder;
}

int QZAudioMultiOutput::updateAudioDevices(int first, int second, int frames, void* window,
                                           int force) {
  // Done before the comparison below, so that asking for (3, 3) twice matches the stored (3, -1)
  // and leaves the device running.
  if (second == first) second = -1;
  windowHandle = window;
  if (!force && first == firstDevice && second == secondDevice && frames == bufferFrames) {
    return 1;
  }
  // The old device goes before the new one opens, so two devices never drive the same buses and
  // live inputs at once.
  delete audioIO;
  audioIO = nullptr;
  // The indices are kept as requested, not as clamped by the device layer, because the next call
  // compares its arguments with them.
  firstDevice = first;
  secondDevice = second;
  bufferFrames = frames;
  // The device layer clamps the index into its table; the channel counts come
  // from the entry of the device it actually opened.
  int opened = -1;
  if (first >= 0) {
    audioIO = new QZAudioIO(first, &QZAudioMultiOutput::callbackSamplesRecorded,
                            &QZAudioMultiOutput::callbackSamplesToBePlayed, frames, this, nullptr,
                            0, second);
    if (audioIO->GetOutput() != nullptr) opened = audioIO->GetFirstDevice();
  }
  outputChannels = opened >= 0 ? getAudioDeviceOutputChannels(opened) : 0;
  inputChannels = opened >= 0 ? getAudioDeviceInputChannels(opened) : 0;
  return 1;
}

void QZAudioMultiOutput::updateRoutingForOutputDeck(int deck, int selection) {
  if (deck < 0 || deck >= kDeckBuses) return;
  int left, right;
  getLeftRightChannelRouting(selection, outputChannels, left, right);
  deckOutputs[deck].Set(left, right);
  // Deck and sampler-microphone routes decide the fully internal mode, so each change of one
  // evaluates it again. The headphone route plays no part in it.
  checkForFullyInternalMixerMode();
}

void QZAudioMultiOutput::updateRoutingForOutputSamplerMic(int selection) {
  int left, right;
  getLeftRightChannelRouting(selection, outputChannels, left, right);
  samplerMicOutput.Set(left, right);
  checkForFullyInternalMixerMode();
}

void QZAudioMultiOutput::updateRoutingForOutputHeadphones(int selection) {
  int left, right;
  getLeftRightChannelRouting(selection, outputChannels, left, right);
  headphoneOutput.Set(left, right);
}

void QZAudioMultiOutput::updateRoutingForInputDeck(int deck, int selection) {
  if (deck < 0 || deck >= kDeckBuses) return;
  int left, right;
  getLeftRightChannelRouting(selection, inputChannels, left, right);
  deckInputRouting[deck].Set(left, right);
}

void QZAudioMultiOutput::updateRoutingForInputMic(int selection) {
  int left, right;
  getLeftRightChannelRouting(selection, inputChannels, left, right);
  microphoneInputRouting.Set(left, right);
}

void QZAudioMultiOutput::checkForFullyInternalMixerMode() {
  // Cleared first, so that each early return below leaves the buses routed separately.
  fullyInternal.store(0, std::memory_order_relaxed);
  const int left = deckOutputs[0].left.load(std::memory_order_relaxed);
  const int right = deckOutputs[0].right.load(std::memory_order_relaxed);
  // An unrouted or mono first deck rules the mode out; the other buses are then compared with this
  // pair.
  if (left < 0 || left == right) return;
  auto same = [&](const Route& route) {
    return route.left.load(std::memory_order_relaxed) == left &&
           route.right.load(std::memory_order_relaxed) == right;
  };
  for (int deck = 1; deck < kDeckBuses; ++deck) {
    if (!same(deckOutputs[deck])) return;
  }
  if (!same(samplerMicOutput)) return;
  fullyInternal.store(1, std::memory_order_relaxed);
}

int QZAudioMultiOutput::getLatency() {
  return audioIO != nullptr ? audioIO->getLatency() : 0;
}

int QZAudioMultiOutput::startRecording(const char* path) {
  return recorder->Open(path);
}

int QZAudioMultiOutput::stopRecording() {
  return recorder->Close();
}

int QZAudioMultiOutput::callbackSamplesRecorded(float* frames, int count, int channels,
                                                void* router) {
  return static_cast<QZAudioMultiOutput*>(router)->samplesRecorded(frames, count, channels);
}

int QZAudioMultiOutput::callbackSamplesToBePlayed(float* frames, int count, int channels,
                                                  void* router) {
  return static_cast<QZAudioMultiOutput*>(router)->samplesToBePlayed(frames, count, channels);
}

void QZAudioMultiOutput::FillInput(CLiveInputSource* target, const Route& route, const float* input,
                                   int frames, int channels) {
  if (target == nullptr) return;
  float* buffer = target->GetInputBuffer();
  // A period longer than the input's buffer keeps its first frames; the device
  // layer never hands more than one engine slice at a time.
  const int n = std::min(frames, target->GetCapacity());
  // Read once per block, so a route changed meanwhile takes effect from the next block.
  const int left = route.left.load(std::memory_order_relaxed);
  const int right = route.right.load(std::memory_order_relaxed);
  // Checked against the channels of this very block, since a route may have been chosen for a
  // device with more of them.
  const bool leftRouted = left >= 0 && left < channels;
  const bool rightRouted = right >= 0 && right < channels;
  if (!leftRouted && !rightRouted) {
    std::memset(buffer, 0, sizeof(float) * 2 * static_cast<size_t>(n));
    return;
  }
  // A side without a route is silent, never the last block's left-over.
  for (int f = 0; f < n; ++f) {
    const float* in = input + static_cast<size_t>(f) * channels;
    buffer[2 * f] = leftRouted ? in[left] : 0.0f;
    buffer[2 * f + 1] = rightRouted ? in[right] : 0.0f;
  }
}

int QZAudioMultiOutput::samplesRecorded(float* input, int frames, int channels) {
  KOVA_AUDIO_THREAD_CODE();
  if (deckInputs == nullptr && microphoneInput == nullptr) return 0;
  if (input == nullptr || frames <= 0 || channels <= 0) return 0;
  if (deckInputs != nullptr) {
    for (int deck = 0; deck < kDeckBuses; ++deck) {
      FillInput(deckInputs[deck], deckInputRouting[deck], input, frames, channels);
    }
  }
  FillInput(microphoneInput, microphoneInputRouting, input, frames, channels);
  return frames;
}

// Adds to what the output already holds, so buses sharing a channel are mixed; the caller must
// have cleared the output first.
void QZAudioMultiOutput::AddBus(const float (*bus)[2], int frames, const Route& route,
                                float* output, int channels) {
  const int left = route.left.load(std::memory_order_relaxed);
  const int right = route.right.load(std::memory_order_relaxed);
  // A mono route takes the average of both sides, which keeps the level within that of the louder
  // one: 0.8 and 0.4 give 0.6.
  if (left >= 0 && left == right) {
    if (left >= channels) return;
    for (int f = 0; f < frames; ++f) {
      output[static_cast<size_t>(f) * channels + left] += (bus[f][0] + bus[f][1]) * 0.5f;
    }
    return;
  }
  if (left >= 0 && left < channels) {
    for (int f = 0; f < frames; ++f) output[static_cast<size_t>(f) * channels + left] += bus[f][0];
  }
  if (right >= 0 && right < channels) {
    for (int f = 0; f < frames; ++f) {
      output[static_cast<size_t>(f) * channels + right] += bus[f][1];
    }
  }
}

void QZAudioMultiOutput::RenderSlice(float* output, int frames, int channels) {
  // Must come first: the recorder and the routing below both read the buses filled here.
  mixer->GetOutputSignalForExternalMixer(deckBuses, samplerMicBus, headphoneBus, masterBus, frames);
  // The recorder gets the master bus whatever the routing, even when the device plays the separate
  // buses.
  if (recorder->IsRecording()) recorder->PutSamples(&masterBus[0][0], frames);

  // The master bus replaces the deck and sampler-microphone buses here; adding both would play the
  // same signals twice. The first deck's route serves for all, as the mode requires them to be
  // equal.
  if (fullyInternal.load(std::memory_order_relaxed)) {
    AddBus(masterBus, frames, deckOutputs[0], output, channels);
  } else {
    for (int deck = 0; deck < kDeckBuses; ++deck) {
      AddBus(deckBuses[deck], frames, deckOutputs[deck], output, channels);
    }
    AddBus(samplerMicBus, frames, samplerMicOutput, output, channels);
  }
  // Headphones are added in both modes, on top of whatever already plays on their channels.
  AddBus(headphoneBus, frames, headphoneOutput, output, channels);
}

int QZAudioMultiOutput::samplesToBePlayed(float* output, int frames, int channels) {
  KOVA_AUDIO_THREAD_CODE();
  if (output == nullptr || frames <= 0 || channels <= 0) return 0;
  // Clears the whole period before any slice is added, which also leaves silence when there is no
  // mixer.
  std::memset(output, 0, sizeof(float) * static_cast<size_t>(frames) * channels);
  if (mixer == nullptr) return 0;
  // The buses and the engine's sources take at most one slice per block.
  ForEachEngineSlice(frames, kEngineSliceFrames, [&](int first, int n) {
    // Samples are interleaved, so the offset counts floats: a slice starting at frame 512 on 4
    // channels writes from float 2048. Each slice reuses the buses from their first frame.
    RenderSlice(output + static_cast<size_t>(first) * channels, n, channels);
  });
  return frames;
}
