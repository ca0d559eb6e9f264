// Musical key estimation of a track. Only the entry points the track analyser
// calls are here so far; until the detector itself exists a started detector
// finds no key.
#pragma once

class KeyDetector {
 public:
  KeyDetector() = default;
  KeyDetector(const KeyDetector&) = delete;
  KeyDetector& operator=(const KeyDetector&) = delete;

  // Starts a track of `frames` frames at `sampleRate`; 1.
  int startProcessing(int frames, int sampleRate);
  // Feeds `count` frames of `channels` interleaved samples; returns count.
  int processFloat(float* samples, int count, int channels);
  // Writes the key's name into out (at least 8 bytes; "" when none) and returns
  // 1, or 0 with out empty when the detector was not started.
  int finishProcessingAndGetKey(char* out, int verbose);

 private:
  bool started_ = false;
};
