/*
 * Turns PCM samples into a loudness histogram and reads a title gain from it. A caller first has a
 * sample rate accepted, which selects a row of the filter table and the block length. It then
 * passes samples in pieces of any size, and asks for the gain at the end of the title. Samples run
 * through two filter stages in chunks, and the squared outputs add up until a block is full and
 * counts as one histogram entry. Filter history, block sums and block fill live in the object, so
 * a block may span several calls.
 */
#include "dsp/QZPerceptualGain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The equal-loudness filter of the ReplayGain proposal: a 10th-order
// Yule-Walker filter followed by a 2nd-order Butterworth high-pass, with the
// published coefficients per rate (a[0] is 1 and not used).
struct PerceptualGain::Coefficients {
  long rate;
  // The B arrays weight the current and past inputs of a stage, the A arrays its own past outputs.
  // The Butterworth stage takes the Yule stage's output as its input.
  double yuleB[11];
  double yuleA[11];
  double butterB[3];
  double butterA[3];
};

namespace {

constexpr double kPinkReference = 64.82;  // dB, the calibration of the reference
// The loudest 5 % of the blocks set the level, so a few extreme peaks or long quiet passages
// hardly move the gain.
constexpr double kPercentile = 0.95;
// Tied to kHistogramBins: 12000 bins at 100 steps per dB span 120 dB. Changing one alone changes
// the range that is not clamped.
constexpr double kStepsPerDb = 100.0;
constexpr int kWindowMs = 50;

}  // namespace

// Rows are initialised by position, so their order of fields must match the struct. Each rate may
// appear once only: the lookup does not stop at a match, and a later duplicate would win.
static const PerceptualGain::Coefficients kFilters[] = {
    {48000,
     {0.03857599435200, -0.02160367184185, -0.00123395316851, -0.00009291677959, -0.01655260341619,
      0.02161526843274, -0.02074045215285, 0.00594298065125, 0.00306428023191, 0.00012025322027,
      0.00288463683916},
     {1.00000000000000, -3.84664617118067, 7.81501653005538, -11.34170355132042, 13.05504219327545,
      -12.28759895145294, 9.48293806319790, -5.87257861775999, 2.75465861874613, -0.86984376593551,
      0.13919314567432},
     {0.98621192462708, -1.97242384925416, 0.98621192462708},
     {1.00000000000000, -1.97223372919527, 0.97261396931306}},
    {44100,
     {0.05418656406430, -0.02911007808948, -0.00848709379851, -0.00851165645469, -0.00834990904936,
      0.02245293253339, -0.02596338512915, 0.01624864962975, -0.00240879051584, 0.00674613682247,
      -0.00187763777362},
     {1.00000000000000, -3.47845948550071, 6.36317777566148, -8.54751527471874, 9.47693607801280,
      -8.81498681370155, 6.85401540936998, -4.39470996079559, 2.19611684890774, -0.75104302451432,
      0.13149317958808},
     {0.98500175787242, -1.97000351574484, 0.98500175787242},
     {1.00000000000000, -1.96977855582618, 0.97022847566350}},
    {32000,
     {0.15457299681924, -0.09331049056315, -0.06247880153653, 0.02163541888798, -0.05588393329856,
      0.04781476674921, 0.00222312597743, 0.03174092540049, -0.01390589421898, 0.00651420667831,
      -0.00881362733839},
     {1.00000000000000, -2.37898834973084, 2.84868151156327, -2.64577170229825, 2.23697657451713,
      -1.67148153367602, 1.00595954808547, -0.45953458054983, 0.16378164858596, -0.05032077717131,
      0.02347897407020},
     {0.97938932735214, -1.95877865470428, 0.97938932735214},
     {1.00000000000000, -1.95835380975398, 0.95920349965459}},
    {24000,
     {0.30296907319327, -0.22613988682123, -0.08587323730772, 0.03282930172664, -0.00915702933434,
      -0.02364141202522, -0.00584456039913, 0.06276101321749, -0.00000828086748, 0.00205861885564,
      -0.02950134983287},
     {1.00000000000000, -1.61273165137247, 1.07977492259970, -0.25656257754070, -0.16276719120440,
      -0.22638893773906, 0.39120800788284, -0.22138138954925, 0.04500235387352, 0.02005851806501,
      0.00302439095741},
     {0.97531843204928, -1.95063686409857, 0.97531843204928},
     {1.00000000000000, -1.95002759149878, 0.95124613669835}},
    {22050,
     {0.33642304856132, -0.25572241425570, -0.11828570177555, 0.11921148675203, -0.07834489609479,
      -0.00469977914380, -0.00589500224440, 0.05724228140351, 0.00832043980773, -0.01635381384540,
      -0.01760176568150},
     {1.00000000000000, -1.49858979367799, 0.87350271418188, 0.12205022308084, -0.80774944671438,
      0.47854794562326, -0.12453458140019, -0.04067510197014, 0.08333755284107, -0.04237348025746,
      0.02977207319925},
     {0.97316523498161, -1.94633046996323, 0.97316523498161},
     {1.00000000000000, -1.94561023566527, 0.94705070426118}},
    {16000,
     {0.44915256608450, -0.14351757464547, -0.22784394429749, -0.01419140100551, 0.04078262797139,
      -0.12398163381748, 0.04097565135648, 0.10478503600251, -0.01863887810927, -0.03193428438915,
      0.00541907748707},
     {1.00000000000000, -0.62820619233671, 0.29661783706366, -0.37256372942400, 0.00213767857124,
      -0.42029820170918, 0.22199650564824, 0.00613424350682, 0.06747620744683, 0.05784820375801,
      0.03222754072173},
     {0.96454515552826, -1.92909031105652, 0.96454515552826},
     {1.00000000000000, -1.92783286977036, 0.93034775234268}},
    {12000,
     {0.56619470757641, -0.75464456939302, 0.16242137742230, 0.16744243493672, -0.18901604199609,
      0.30931782841830, -0.27562961986224, 0.00647310677246, 0.08647503780351, -0.03788984554840,
      -0.00588215443421},
     {1.00000000000000, -1.04800335126349, 0.29156311971249, -0.26806001042947, 0.00819999645858,
      0.45054734505008, -0.33032403314006, 0.06739368333110, -0.04784254229033, 0.01639907836189,
      0.01807364323573},
     {0.96009142950541, -1.92018285901082, 0.96009142950541},
     {1.00000000000000, -1.91858953033784, 0.92177618768381}},
    {11025,
     {0.58100494960553, -0.53174909058578, -0.14289799034253, 0.17520704835522, 0.02377945217615,
      0.15558449135573, -0.25344790059353, 0.01628462406333, 0.06920467763959, -0.03721611395801,
      -0.00749618797172},
     {1.00000000000000, -0.51035327095184, -0.31863563325245, -0.20256413484477, 0.14728154134330,
      0.38952639978999, -0.23313271880868, -0.05246019024463, -0.02505961724053, 0.02442357316099,
      0.01818801111503},
     {0.95856916599601, -1.91713833199203, 0.95856916599601},
     {1.00000000000000, -1.91542108074780, 0.91885558323625}},
    {8000,
     {0.53648789255105, -0.42163034350696, -0.00275953611929, 0.04267842219415, -0.10214864179676,
      0.14590772289388, -0.02459864859345, -0.11202315195388, -0.04060034127000, 0.04788665548180,
      -0.02217936801134},
     {1.00000000000000, -0.25049871956020, -0.43193942311114, -0.03424681017675, -0.04678328784242,
      0.26408300200955, 0.15113130533216, -0.17556493366449, -0.18823009262115, 0.05477720428674,
      0.04704409688120},
     {0.94597685600279, -1.89195371200558, 0.94597685600279},
     {1.00000000000000, -1.88903307939452, 0.89487434461664}},
};

PerceptualGain::PerceptualGain() : title_(kHistogramBins, 0), album_(kHistogramBins, 0) {
  for (int c = 0; c < 2; ++c) {
    // Sized once and never grown: ten history values plus the largest chunk. FilterChannel relies
    // on this when it copies n samples behind the history.
    input_[c].assign(kOrder + kChunk, 0.0f);
    step_[c].assign(kOrder + kChunk, 0.0f);
    out_[c].assign(kOrder + kChunk, 0.0f);
  }
}

// Zeroes only the history in front of each buffer, because the rest is overwritten before it is
// read. The sums and the fill count go with it, so a partly filled block is discarded.
void PerceptualGain::ClearFilterState() {
  for (int c = 0; c < 2; ++c) {
    std::fill(input_[c].begin(), input_[c].begin() + kOrder, 0.0f);
    std::fill(step_[c].begin(), step_[c].begin() + kOrder, 0.0f);
    std::fill(out_[c].begin(), out_[c].begin() + kOrder, 0.0f);
  }
  sum_[0] = sum_[1] = 0.0;
  inWindow_ = 0;
}

// Clears the title histogram without adding it to the album, so a title that should count needs
// GetTitleGain first.
int PerceptualGain::ResetSampleFrequency(long rate) {
  const Coefficients* found = nullptr;
  for (const Coefficients& f : kFilters)
    if (f.rate == rate) found = &f;
  // Stored before the check on purpose: an unknown rate leaves a null filter, which makes
  // AnalyzeSamples refuse samples instead of using the previous rate's coefficients.
  filter_ = found;
  if (!found) return 0;
  // Rounded up for rates that do not divide evenly: 11025 gives (551250 + 999) / 1000 = 552
  // samples, 44100 gives exactly 2205.
  window_ = static_cast<unsigned long>((rate * kWindowMs + 999) / 1000);  // ceil(rate * 0.05)
  ClearFilterState();
  std::fill(title_.begin(), title_.end(), 0u);
  return 1;
}

int PerceptualGain::InitGainAnalysis(long rate) {
  const int ok = ResetSampleFrequency(rate);
  // Runs even when the rate was rejected, so the album counts are lost in that case too.
  std::fill(album_.begin(), album_.end(), 0u);
  return ok;
}

// Needs an accepted rate, since filter_ is dereferenced unchecked. Index i starts at kOrder, so
// looking back up to ten values stays inside the buffer, and the first samples of a chunk see the
// end of the previous one.
void PerceptualGain::FilterChannel(int channel, const float* samples, size_t n, double& sum) {
  const Coefficients& f = *filter_;
  float* x = input_[channel].data();
  float* y = step_[channel].data();
  float* z = out_[channel].data();
  std::memcpy(x + kOrder, samples, n * sizeof(float));
  for (size_t i = kOrder; i < kOrder + n; ++i) {
    double acc = x[i] * f.yuleB[0];
    // The feedback part reads y values computed earlier in this same loop, so samples must be
    // processed in order.
    for (int k = 1; k <= kOrder; ++k) acc += x[i - k] * f.yuleB[k] - y[i - k] * f.yuleA[k];
    y[i] = static_cast<float>(acc);
    // Second order: only the two newest of the ten history values are used here.
    const double b = y[i] * f.butterB[0] + y[i - 1] * f.butterB[1] + y[i - 2] * f.butterB[2] -
                     z[i - 1] * f.butterA[1] - z[i - 2] * f.butterA[2];
    z[i] = static_cast<float>(b);
    sum += static_cast<double>(z[i]) * z[i];
  }
  // Keep the last kOrder values of each stage as the history of the next chunk.
  std::memmove(x, x + n, kOrder * sizeof(float));
  // The regions overlap when n is below kOrder, which happens at the end of a block or with tiny
  // calls, hence memmove and not memcpy.
  std::memmove(y, y + n, kOrder * sizeof(float));
  std::memmove(z, z + n, kOrder * sizeof(float));
}

int PerceptualGain::AnalyzeSamples(const float* left, const float* right, unsigned long count,
                                   int channels) {
  if (count == 0) return 1;
  if (channels != 1 && channels != 2) return 0;
  if (!filter_ || !left || (channels == 2 && !right)) return 0;

  unsigned long done = 0;
  while (done < count) {
    // Never crosses a block boundary. The difference is at least 1, because inWindow_ returns to 0
    // as soon as it reaches window_, so the loop always advances.
    unsigned long n = std::min<unsigned long>(count - done, window_ - inWindow_);
    // At 48000 Hz a block is 2400 samples, more than kChunk, and is filtered as 2205 and then 195.
    n = std::min<unsigned long>(n, kChunk);
    // sum_[0] may already hold energy from earlier chunks of this block; the difference afterwards
    // is this chunk's share alone.
    const double before = sum_[0];
    FilterChannel(0, left + done, n, sum_[0]);
    if (channels == 2)
      FilterChannel(1, right + done, n, sum_[1]);
    else
      sum_[1] += sum_[0] - before;  // mono counts the one channel on both sides
    done += n;
    inWindow_ += n;
    if (inWindow_ == window_) {
      // Mean square over both channels, in hundredths of a dB. A mean square of 1000000 gives 1000
      // * 6 = 6000, or 60 dB. The tiny addend keeps the logarithm finite for silence, which comes
      // out near -37000.
      const double val =
          kStepsPerDb * 10.0 * std::log10((sum_[0] + sum_[1]) / inWindow_ * 0.5 + 1.e-37);
      int bin = static_cast<int>(val);  // truncated, as the reference does
      // Silence and very quiet blocks land in bin 0 and still count as blocks, so they weigh in
      // the percentile.
      bin = std::clamp(bin, 0, kHistogramBins - 1);
      ++title_[static_cast<size_t>(bin)];
      sum_[0] = sum_[1] = 0.0;
      inWindow_ = 0;
    }
  }
  if (channels == 1) {
    // The right side saw the same samples; a later stereo call continues from there.
    std::copy_n(input_[0].begin(), kOrder, input_[1].begin());
    std::copy_n(step_[0].begin(), kOrder, step_[1].begin());
    std::copy_n(out_[0].begin(), kOrder, out_[1].begin());
  }
  return 1;
}

// Walks down from the loudest bin until the top 5 % of the blocks are covered. The bin where that
// happens is the level.
float PerceptualGain::analyzeResult(const uint32_t* histogram, size_t bins) {
  uint64_t elements = 0;
  for (size_t i = 0; i < bins; ++i) elements += histogram[i];
  if (elements == 0) return GAIN_NOT_ENOUGH_SAMPLES;

  // Rounded up, so even one block gives a count of 1. With 30 blocks, 1.5 becomes 2 and the second
  // loudest block decides.
  int64_t upper = static_cast<int64_t>(std::ceil(elements * (1.0 - kPercentile)));
  size_t i = bins;
  while (i-- > 0) {
    upper -= histogram[i];
    if (upper <= 0) break;
  }
  // The decrement in the loop condition wraps i past zero if the loop runs out without a break.
  if (i == static_cast<size_t>(-1)) i = 0;
  // Bin 7000 stands for 70 dB and gives 64.82 - 70 = -5.18 dB: louder than the reference means a
  // negative gain.
  return static_cast<float>(kPinkReference) -
         static_cast<float>(i) / static_cast<float>(kStepsPerDb);
}

// Reads the gain before the loop empties the title histogram, so a second call without new blocks
// reports GAIN_NOT_ENOUGH_SAMPLES.
float PerceptualGain::GetTitleGain() {
  const float gain = analyzeResult(title_.data(), title_.size());
  for (size_t i = 0; i < title_.size(); ++i) {
    album_[i] += title_[i];
    title_[i] = 0;
  }
  // The next title starts with silent filter history and an empty block. The rate stays selected,
  // so titles of the same rate need no reset in between.
  ClearFilterState();
  return gain;
}
