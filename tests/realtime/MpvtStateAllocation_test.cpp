// Saving and restoring a timecode decoder's running state may happen on the audio thread,
// between two blocks: none of the state accessors allocates or frees.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/AllocationHook.h"
#include "mpvt/CVinylDemodDecode.h"
#include "mpvt/CVinylFreqTrack.h"
#include "mpvt/MpvtFilters.h"

namespace {

using kova::test::AudioPeriodScope;
using kova::test::GetAudioPeriodAllocations;
using kova::test::ResetAudioPeriodAllocations;

// Calls getters and setters in pairs inside one audio-period scope, after the tracker has been
// fed, so that a heap call in one of them shows in the counts.
TEST(MpvtStateAllocation, SavingAndRestoringAllocatesNothing) {
  CHalfBandDecimator<float, 2, 2> mono(2);
  CHalfBandDecimatorStereo<float, 2, 2> stereo(2);
  CFFTFreqTerp interpolator;
  CVinylFreqTrack tracker(44100.0, 32, 2, true, 0.125);
  std::vector<float> re(128, 0.0f), im(128, 0.0f);
  const int32_t bins[2] = {17, 20};
  CVinylDemodDecode demod(512, nullptr, re.data(), im.data(), 768, 0.25, 2.5, 8, 3, 3, 17, 8, 2,
                          bins, 44100.0);
  // Some signal through each, so that the states are not all zero.
  std::vector<float> l(2048), r(2048);
  for (int i = 0; i < 2048; ++i) {
    // The pair turns 0.2 rad per sample, which at 44100 Hz is 0.2 * 44100 / (2 * pi), about 1404
    // Hz, with the right side a quarter turn behind.
    l[i] = static_cast<float>(0.3 * std::cos(i * 0.2));
    r[i] = static_cast<float>(0.3 * std::sin(i * 0.2));
  }
  std::vector<float> scratchL = l, scratchR = r;
  double speeds[70], confidences[70];
  int32_t spreads[70];
  int hops = 0;
  tracker.ProcessFloatBuffer(scratchL.data(), scratchR.data(), 2048, speeds, confidences, spreads,
                             hops, 44100.0);

  // Plain arrays on the stack, so the buffers handed to the accessors add nothing to the counts.
  float ringL[4096], ringR[4096], fftRe[256], fftIm[256], two[2];
  double sections[2], sectionsR[2], deciL[16], deciR[16], demodDeci[16], pow[5], binSamps[8];
  int32_t median[5];
  int fill = 0;
  // Reset only now, because the vectors above have already allocated.
  ResetAudioPeriodAllocations();
  {
    AudioPeriodScope period;
    // Each getter runs just before its setter on the same buffer, so the setter never reads an
    // unfilled array.
    for (int s = 0; s < 2; ++s) {
      mono.GetState0(s, sections);
      mono.SetState0(s, sections);
      mono.GetState1(s, sections);
      mono.SetState1(s, sections);
      stereo.GetState0(s, sections, sectionsR);
      stereo.SetState0(s, sections, sectionsR);
      stereo.GetState1(s, sections, sectionsR);
      stereo.SetState1(s, sections, sectionsR);
    }
    for (int flag : {0, 1}) {
      interpolator.GetPrevFFT(fftRe, fftIm, flag);
      interpolator.SetPrevFFT(fftRe, fftIm, flag);
      tracker.GetPrevFFT(fftRe, fftIm, flag);
      tracker.SetPrevFFT(fftRe, fftIm, flag);
    }
    interpolator.GetMedFiltState(median);
    interpolator.SetMedFiltState(median);
    tracker.GetAnalState(ringL, ringR);
    tracker.SetAnalState(ringL, ringR);
    tracker.SetAnalPhase(tracker.GetAnalPhase());
    tracker.GetMedFiltFreqState(median);
    tracker.SetMedFiltFreqState(median);
    tracker.GetMedFiltPowState(pow);
    tracker.SetMedFiltPowState(pow);
    tracker.SetEQStateL(tracker.GetEQStateL());
    tracker.SetEQStateR(tracker.GetEQStateR());
    // Must precede the copy, which is given no length: more than 16 values would run past deciL
    // and deciR. A failed ASSERT returns from the test, so the copy is then not reached.
    ASSERT_LE(tracker.GetDeciStateSize(), 16);
    tracker.GetDeciState(deciL, deciR);
    tracker.SetDeciState(deciL, deciR);
    demod.SetResamplerPhase(demod.GetResamplerPhase());
    demod.GetResamplerStateL(two, 2);
    demod.SetResamplerStateL(two, 2);
    demod.GetResamplerStateR(two, 2);
    demod.SetResamplerStateR(two, 2);
    ASSERT_LE(demod.GetDeciStateLen(), 16);
    demod.GetDeciState(demodDeci);
    demod.SetDeciState(demodDeci);
    // The length is passed along here, and this bounds it by the 4096 floats of each ring array.
    ASSERT_LE(demod.GetWindowStateLeng(), 4096);
    demod.GetWindowBuffState(ringL, ringR, demod.GetWindowStateLeng());
    demod.SetWindowBuffState(ringL, ringR, demod.GetWindowStateLeng());
    demod.GetBinSamps(binSamps, fill);
    demod.SetBinSamps(binSamps, fill);
  }
  // Read after the block has closed the scope, so that what the expectations and their messages
  // allocate stays out of the result.
  const kova::test::AudioPeriodAllocations counts = GetAudioPeriodAllocations();
  EXPECT_EQ(counts.allocations, 0) << counts.bytes << " bytes";
  EXPECT_EQ(counts.frees, 0);
}

}  // namespace
