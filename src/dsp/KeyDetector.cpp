#include "dsp/KeyDetector.h"

int KeyDetector::startProcessing(int frames, int sampleRate) {
  started_ = true;
  return 1;
}

int KeyDetector::processFloat(float* samples, int count, int channels) { return count; }

int KeyDetector::finishProcessingAndGetKey(char* out, int verbose) {
  if (out) out[0] = '\0';
  return started_ ? 1 : 0;
}
