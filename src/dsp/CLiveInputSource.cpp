#include "dsp/CLiveInputSource.h"
#include "platform/RealtimeCheck.h"

#include <algorithm>
#include <cstring>

CLiveInputSource::CLiveInputSource(CAudioSignalSource* deckArg, int capacityFrames)
    : deck(deckArg),
      capacity(std::max(capacityFrames, kMinimumCapacityFrames)),
      inputBuffer(new float[static_cast<size_t>(capacity) * 2]()) {}

CLiveInputSource::~CLiveInputSource() {
  delete[] inputBuffer;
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
