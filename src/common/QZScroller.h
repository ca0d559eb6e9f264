#ifndef QZ_COMMON_QZSCROLLER_H
#define QZ_COMMON_QZSCROLLER_H

// The arithmetic of a scroll bar: the slider's size and position on its track against the
// offset of the visible part of the data. Whichever of slider position and data offset was
// set last is the given one; GetCalculations derives the other from it.
//
// Threads: a plain value object of its owner (the list views, on the main thread).
class CQZScroller {
 public:
  // mode 0: the data offset stays within the data; mode 1: it may run past both ends.
  explicit CQZScroller(int mode);

  void SetDisplaySize(double d);
  void SetSliderSizes(double track, double minimum);
  void SetDataSize(double d);
  void SetDataOffset(double o);
  void SetSliderPos(double p);
  double GetSliderCurrentPos() const { return sliderPosition_; }
  double GetDataCurrentOffset() const { return dataOffset_; }
  void GetCalculations(double& sliderSize, double& sliderPosition, double& dataOffset);

 private:
  int mode_;
  int sliderGiven_ = 1;
  double displaySize_ = 100;
  double minimumSliderSize_ = 10;
  double trackSize_ = 100;
  double sliderSize_ = 10;
  double sliderPosition_ = 0;
  double dataSize_ = 100;
  double dataOffset_ = 0;
};

#endif  // QZ_COMMON_QZSCROLLER_H
