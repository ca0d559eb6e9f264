/*
 * The setters only store and bound their inputs; GetCalculations sizes the slider first, because
 * the slider's travel depends on that size, then clamps the given value and derives the other from
 * it. The derived value is stale until it runs.
 */
#include "common/QZScroller.h"

#include <algorithm>

namespace {
double Clamp(double v, double low, double high) { return std::max(low, std::min(v, high)); }
}  // namespace

CQZScroller::CQZScroller(int mode) : mode_(mode) {}

void CQZScroller::SetDisplaySize(double d) { displaySize_ = std::max(d, 1.0); }

void CQZScroller::SetSliderSizes(double track, double minimum) {
  minimumSliderSize_ = std::max(minimum, 1.0);
  trackSize_ = std::max(track, 2.0);
  // Keeps the track longer than the smallest slider, so Clamp's bounds stay in order.
  if (trackSize_ <= minimumSliderSize_) trackSize_ = minimumSliderSize_ + 1;
}

void CQZScroller::SetDataSize(double d) { dataSize_ = std::max(d, 0.0); }

void CQZScroller::SetDataOffset(double o) {
  dataOffset_ = o;
  sliderGiven_ = 0;
}

void CQZScroller::SetSliderPos(double p) {
  sliderPosition_ = p;
  sliderGiven_ = 1;
}

void CQZScroller::GetCalculations(double& sliderSize, double& sliderPosition, double& dataOffset) {
  if (dataSize_ > 0) {
    // Display 100, data 400, track 100, minimum 10: slider 25, range 75, span 301, so position 75
    // gives offset 301.
    sliderSize_ = Clamp(displaySize_ * trackSize_ / dataSize_, minimumSliderSize_, trackSize_);
    sliderSize_ = std::min(sliderSize_, trackSize_);
  } else {
    sliderSize_ = trackSize_;
  }
  const double range = trackSize_ - sliderSize_;
  // One more than the data past the display: the last line can reach the top.
  const double divisor = dataSize_ - displaySize_ + 1;
  const double span = std::max(divisor, 0.0);

  if (sliderGiven_) {
    sliderPosition_ = range > 0 ? Clamp(sliderPosition_, 0, range) : 0;
    dataOffset_ = range > 0 ? span * sliderPosition_ / range : 0;
  } else {
    if (mode_ == 1) {
      // Display 100 and data 400 allow -99 to 399: one unit of data stays in view.
      dataOffset_ = Clamp(dataOffset_, 1 - displaySize_, dataSize_ - 1);
    } else {
      dataOffset_ = Clamp(dataOffset_, 0, span);
    }
    if (dataOffset_ > 0) {
      // In mode 1 the offset can be positive while data shorter than the display makes divisor
      // zero or negative.
      sliderPosition_ = divisor > 0 ? range * dataOffset_ / divisor : 0;
      sliderPosition_ = range > 0 ? Clamp(sliderPosition_, 0, range) : 0;
    } else {
      sliderPosition_ = 0;
    }
  }
  sliderSize = sliderSize_;
  sliderPosition = sliderPosition_;
  dataOffset = dataOffset_;
}
