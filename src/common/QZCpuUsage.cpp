#include "common/QZCpuUsage.h"

#include "platform/Clock.h"
#include "platform/SystemInfo.h"

CQZCpuUsage::CQZCpuUsage() : valid_(0), counter_(), lastProcessorSeconds_(0.0), processorCount_(1) {
  processorCount_ = kova::platform::ProcessorCount();
  if (processorCount_ < 1) processorCount_ = 1;
}

void CQZCpuUsage::getUsage(float& reserved, float& usage) {
  reserved = 0.0f;
  usage = 0.0f;
  counter_.takeNewMeasurement();

  double seconds = 0.0;
  if (!kova::platform::ProcessCpuSeconds(seconds)) return;

  if (counter_.callCount > 1) {
    const int32_t elapsedMs =
        CHighPrecisionTimeCounter::StampDifference(counter_.latestStamp, counter_.previousStamp);
    // Two readings within the same millisecond give no interval to divide by;
    // the meter then shows 0 rather than an infinite share.
    if (elapsedMs > 0) {
      usage = static_cast<float>((seconds - lastProcessorSeconds_) / (elapsedMs / 1000.0) /
                                 processorCount_);
    }
  }
  lastProcessorSeconds_ = seconds;
  valid_ = 1;
}
