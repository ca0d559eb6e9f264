#ifndef QZ_COMMON_QZCPUUSAGE_H
#define QZ_COMMON_QZCPUUSAGE_H

#include "common/QZTimeCounter.h"

// The processor meter: the process's share of all processors between two
// readings (1.0 = every processor busy for the whole interval).
class CQZCpuUsage {
 public:
  CQZCpuUsage();

  // reserved and usage become 0; then usage gets the share since the previous
  // call. The first call leaves it at 0; reserved always stays 0.
  void getUsage(float& reserved, float& usage);

  int isValid() const { return valid_; }
  int processorCount() const { return processorCount_; }

 private:
  int valid_;
  CHighPrecisionTimeCounter counter_;
  double lastProcessorSeconds_;
  int processorCount_;
};

#endif  // QZ_COMMON_QZCPUUSAGE_H
