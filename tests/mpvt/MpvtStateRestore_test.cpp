// A timecode decoder's running state, saved and put back: after the restore the decoder
// answers the next block exactly as it did the first time, whatever ran in between.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/MpvtSignal.h"
#include "mpvt/CVinylDemodDecode.h"
#include "mpvt/CVinylFreqTrack.h"
#include "mpvt/MpvtFilters.h"

namespace {

using Decimator = CHalfBandDecimator<float, 2, 2>;
using StereoDecimator = CHalfBandDecimatorStereo<float, 2, 2>;

// Four of these blocks lead up to the save, and a fifth is the one replayed. The demodulator
// subject sizes its arrays from the block, 2048 / 32 + 1 = 65 entries, but the tracker subject has
// fixed room for 70 hops, so check that before raising this.
constexpr int kBlock = 2048;

// One decoder part under test: it runs a stereo block and answers everything it put out as
// numbers; Save and Restore go through its own state accessors only.
class Subject {
 public:
  // The subjects are owned and deleted through unique_ptr<Subject>, so the destructor has to be
  // virtual.
  virtual ~Subject() = default;
  // Advances the running state as well as answering. The test compares the answer value by value,
  // so a number that is not put into it is not checked.
  virtual std::vector<double> Run(const std::vector<float>& left,
                                  const std::vector<float>& right) = 0;
  // Keeps one snapshot inside the subject; a second Save overwrites the first. It returns void
  // because the ASSERT macros used in some overrides need a void function.
  virtual void Save() = 0;
  // Needs an earlier Save, since most snapshot arrays start uninitialised. It leaves the snapshot
  // as it is.
  virtual void Restore() = 0;
};

// The timecode of generation 0 at a speed a little off nominal, from `startFrame` on.
kova::test::MpvtSignal Timecode(double startFrame, int samples) {
  kova::test::MpvtSignalOptions options;
  options.generation = 0;
  options.startFrame = startFrame;
  // The speed swings between 1.02 and 1.12 and never settles, so the blocks of one signal differ
  // from each other.
  options.speed = [](double t) { return 1.07 + 0.05 * std::sin(t * 3.0); };
  options.noise = 0.01;
  return kova::test::MakeMpvtSignal(options, samples);
}

// The snapshot of this decimator is two filter branches and one held sample per stage, plus a
// single counter for the whole object.
class MonoDecimatorSubject : public Subject {
 public:
  // Two of the three stages built by d_{3} are in use. Save and Restore still walk all three, so
  // they do not depend on this number.
  MonoDecimatorSubject() { d_.SetCurrNumStages(2); }
  std::vector<double> Run(const std::vector<float>& left, const std::vector<float>&) override {
    // Sized for the input, which is more than a decimator gives back; `produced` tells how much of
    // it was filled.
    std::vector<float> out(left.size());
    int produced = 0;
    d_.HalfBandDecimate(left.data(), out.data(), static_cast<int>(left.size()), produced);
    // Two float iterators cannot become a list of doubles, so the braces pick the range
    // constructor, which widens the filled part and drops the rest.
    return {out.begin(), out.begin() + produced};
  }
  void Save() override {
    for (int s = 0; s < 3; ++s) {
      d_.GetState0(s, state0_[s]);
      d_.GetState1(s, state1_[s]);
      held_[s] = d_.GetZinv(s);
    }
    toggled_ = d_.GetToggled();
  }
  void Restore() override {
    for (int s = 0; s < 3; ++s) {
      d_.SetState0(s, state0_[s]);
      d_.SetState1(s, state1_[s]);
      d_.SetZinv(s, held_[s]);
    }
    d_.SetToggled(toggled_);
  }

 private:
  Decimator d_{3};
  // Three stages, as d_ is built with, by two sections per branch, as the template arguments ask.
  // Changing either means resizing these arrays and the loops above.
  double state0_[3][2], state1_[3][2], held_[3];
  int toggled_ = 0;
};

// The stereo form runs both channels in one call. Filter states and held samples exist per
// channel, while the counter is shared.
class StereoDecimatorSubject : public Subject {
 public:
  StereoDecimatorSubject() { d_.SetCurrNumStages(2); }
  std::vector<double> Run(const std::vector<float>& left,
                          const std::vector<float>& right) override {
    std::vector<float> outL(left.size()), outR(right.size());
    int produced = 0;
    d_.HalfBandDecimate(left.data(), right.data(), outL.data(), outR.data(),
                        static_cast<int>(left.size()), produced);
    // Left samples come first, then the same number of right ones. With 512 produced per channel,
    // a mismatch at value 600 is right sample 88.
    std::vector<double> out(outL.begin(), outL.begin() + produced);
    out.insert(out.end(), outR.begin(), outR.begin() + produced);
    return out;
  }
  void Save() override {
    for (int s = 0; s < 3; ++s) {
      d_.GetState0(s, state0L_[s], state0R_[s]);
      d_.GetState1(s, state1L_[s], state1R_[s]);
      // The held samples are read one channel at a time but written back as a pair in Restore.
      heldL_[s] = d_.GetZinvL(s);
      heldR_[s] = d_.GetZinvR(s);
    }
    toggled_ = d_.GetToggled();
  }
  void Restore() override {
    for (int s = 0; s < 3; ++s) {
      d_.SetState0(s, state0L_[s], state0R_[s]);
      d_.SetState1(s, state1L_[s], state1R_[s]);
      d_.SetZinv(s, heldL_[s], heldR_[s]);
    }
    d_.SetToggled(toggled_);
  }

 private:
  StereoDecimator d_{3};
  double state0L_[3][2], state0R_[3][2], state1L_[3][2], state1R_[3][2], heldL_[3], heldR_[3];
  int toggled_ = 0;
};

// Feeds the frequency analyser in pieces and collects five numbers per finished analysis. Its
// state is a 256-sample ring for each channel, the position in it, two earlier spectra and a
// five-value median.
class InterpolatorSubject : public Subject {
 public:
  std::vector<double> Run(const std::vector<float>& left,
                          const std::vector<float>& right) override {
    std::vector<double> out;
    const int n = static_cast<int>(left.size());
    // The loop has no step of its own: `count` goes in as the samples left and comes back as the
    // samples taken, so it must come back above zero for the loop to end.
    for (int p = 0; p < n;) {
      int count = n - p;
      int length = 256;
      double frequency = 0, power = 0, peak = 0;
      int bin = 0, spread = 0;
      t_.AnalyzeBuffer(left.data() + p, right.data() + p, count, length, 16, frequency, power, peak,
                       true, bin, spread);
      p += count;
      // A call that comes back with less than a full 256 window adds no numbers, but its samples
      // are already counted in p, so none are fed twice.
      if (length < 256) continue;
      // Five values per analysis, so a failing index can be traced: value 12 is 12 / 5 = analysis
      // 2 and 12 % 5 = 2, its peak.
      out.insert(out.end(), {frequency, power, peak, double(bin), double(spread)});
    }
    return out;
  }
  void Save() override {
    // The ring contents and the phase belong together; restoring one without the other would
    // continue the window at the wrong place.
    t_.GetAnalState(ringL_, ringR_);
    phase_ = t_.GetAnalPhase();
    t_.GetPrevFFT(prevRe_, prevIm_, 0);
    t_.GetPrevFFT(beforeRe_, beforeIm_, 1);
    t_.GetMedFiltState(median_);
  }
  void Restore() override {
    t_.SetAnalState(ringL_, ringR_);
    t_.SetAnalPhase(phase_);
    t_.SetPrevFFT(prevRe_, prevIm_, 0);
    t_.SetPrevFFT(beforeRe_, beforeIm_, 1);
    t_.SetMedFiltState(median_);
  }

 private:
  CFFTFreqTerp t_;
  float ringL_[256], ringR_[256], prevRe_[256], prevIm_[256], beforeRe_[256], beforeIm_[256];
  int phase_ = 0;
  int32_t median_[5];
};

// Generation 0's tracker, as the decoder sets it up.
class TrackerSubject : public Subject {
 public:
  TrackerSubject() {
    t_.SetLoShelfGain(0.0001);
    t_.SetPowerThreshold(-30.0);
    t_.SetSensitivity(2.0);
    // One stage, a hop of 16 and a median of length 5; the length matches the five-entry median
    // arrays of the snapshot.
    t_.SetDecimationStagesHopSizeFiltLengUseMedi(1, 16, 5, true);
    t_.SetFreqScaler(1.0 / 8);
    t_.SetLoShelfCutoff(80.0);
    // Clearing comes after all the settings, so the first block starts from a clean state under
    // the final parameters.
    t_.ClearState();
  }
  std::vector<double> Run(const std::vector<float>& left,
                          const std::vector<float>& right) override {
    // The tracker writes its decimated signal back into the buffers it is given, so it gets
    // copies; the caller's block is needed unchanged for the replay.
    std::vector<float> l = left, r = right;
    // Left uninitialised: the loop below reads just the first `hops` entries.
    double speeds[70], confidences[70];
    int32_t spreads[70];
    int hops = 0;
    t_.ProcessFloatBuffer(l.data(), r.data(), static_cast<int>(l.size()), speeds, confidences,
                          spreads, hops, 44100.0);
    std::vector<double> out;
    for (int h = 0; h < hops; ++h)
      out.insert(out.end(), {speeds[h], confidences[h], double(spreads[h])});
    // The decimated, filtered signal the tracker hands on.
    const int decimated = static_cast<int>(l.size()) / 2;
    out.insert(out.end(), l.begin(), l.begin() + decimated);
    out.insert(out.end(), r.begin(), r.begin() + decimated);
    out.push_back(t_.GetCurrBin());
    return out;
  }
  void Save() override {
    t_.GetAnalState(ringL_, ringR_);
    phase_ = t_.GetAnalPhase();
    t_.GetPrevFFT(prevRe_, prevIm_, 0);
    t_.GetPrevFFT(beforeRe_, beforeIm_, 1);
    t_.GetMedFiltFreqState(binMedian_);
    t_.GetMedFiltPowState(powerMedian_);
    eqL_ = t_.GetEQStateL();
    eqR_ = t_.GetEQStateR();
    // Checked before the copy because GetDeciState fills fixed arrays. A failed ASSERT leaves Save
    // but not the calling test.
    ASSERT_LE(t_.GetDeciStateSize(), kDeciRoom);
    t_.GetDeciState(deciL_, deciR_);
    bin_ = t_.GetCurrBin();
  }
  void Restore() override {
    t_.SetAnalState(ringL_, ringR_);
    t_.SetAnalPhase(phase_);
    t_.SetPrevFFT(prevRe_, prevIm_, 0);
    t_.SetPrevFFT(beforeRe_, beforeIm_, 1);
    t_.SetMedFiltFreqState(binMedian_);
    t_.SetMedFiltPowState(powerMedian_);
    t_.SetEQStateL(eqL_);
    t_.SetEQStateR(eqR_);
    t_.SetDeciState(deciL_, deciR_);
    t_.SetCurrBin(bin_);
  }

 private:
  // With s stages the state takes s * (2 + 2 + 1) + 1 values: 6 for the single stage used here,
  // and exactly 16 for three.
  static constexpr int kDeciRoom = 16;
  CVinylFreqTrack t_{44100.0, 32, 1, true, 0.125};
  float ringL_[256], ringR_[256], prevRe_[256], prevIm_[256], beforeRe_[256], beforeIm_[256];
  int phase_ = 0;
  int32_t binMedian_[5];
  double powerMedian_[5];
  float eqL_ = 0, eqR_ = 0;
  double deciL_[kDeciRoom], deciR_[kDeciRoom];
  int bin_ = 0;
};

// The demodulator of generation 0. Its accessors cover the signal path (resampler, stereo
// decimator, frame ring, timing peak picker); what the block leaves in that path is its
// output here.
class DemodulatorSubject : public Subject {
 public:
  // The modulation tables and the window have to be filled before the decoder is built from them.
  DemodulatorSubject() {
    CHanning<float, 256> hann256;
    CHanning<float, 128> hann128;
    // A complex wave of 17 turns over 128 samples under a Hann window, scaled by 1 / 128. At i =
    // 32 it has made 4.25 turns, so the real part is about zero and the imaginary part is the
    // window value / 128.
    for (int i = 0; i < 128; ++i) {
      modReal_[i] =
          static_cast<float>(hann128.GetWindow()[i] * std::cos(2 * M_PI * 17 * i / 128) / 128);
      modImag_[i] =
          static_cast<float>(hann128.GetWindow()[i] * std::sin(2 * M_PI * 17 * i / 128) / 128);
    }
    // Ten bins in steps of three, starting at the 17 that the modulation tables are tuned to.
    const int32_t bins[10] = {17, 20, 23, 26, 29, 32, 35, 38, 41, 44};
    d_ = std::make_unique<CVinylDemodDecode>(512, hann256.GetWindow(), modReal_, modImag_, 768,
                                             0.25, 2.5, 8, 3, 3, 17, 8, 10, bins, 44100.0);
    d_->SetDeciNumStages(1);
  }
  std::vector<double> Run(const std::vector<float>& left,
                          const std::vector<float>& right) override {
    const int n = static_cast<int>(left.size());
    // One entry per 32 samples and one spare: 65 for a full block, 25 for the 777-sample one. The
    // speed is held at 1.07, the middle of the range Timecode uses.
    std::vector<double> speeds(n / 32 + 1, 1.07);
    std::vector<int32_t> spreads(n / 32 + 1, 0);
    std::vector<double> symI(4096), symQ(4096), errors(n / 32 + 1), positions(n / 32 + 1);
    std::vector<int32_t> words(n / 32 + 1);
    int frames = 0, entries = 0;
    // EXPECT rather than ASSERT, because Run returns a value and ASSERT can only be used in a void
    // function.
    EXPECT_EQ(d_->DemodSignalAndDecode(left.data(), right.data(), n, speeds.data(), spreads.data(),
                                       static_cast<int>(speeds.size()), 32, 32, symI.data(),
                                       symQ.data(), 4096, frames, words.data(), errors.data(),
                                       positions.data(), entries, 44100.0),
              0);
    const int ring = d_->GetWindowStateLeng();
    std::vector<float> l(ring), r(ring);
    d_->GetWindowBuffState(l.data(), r.data(), ring);
    std::vector<double> out(l.begin(), l.end());
    out.insert(out.end(), r.begin(), r.end());
    // One scratch pair serves both channels, so the left values must be appended before the right
    // ones are read.
    float state[2];
    d_->GetResamplerStateL(state, 2);
    out.insert(out.end(), state, state + 2);
    d_->GetResamplerStateR(state, 2);
    out.insert(out.end(), state, state + 2);
    out.push_back(d_->GetResamplerPhase());
    std::vector<double> deci(d_->GetDeciStateLen());
    d_->GetDeciState(deci.data());
    out.insert(out.end(), deci.begin(), deci.end());
    out.push_back(d_->GetDemodState());
    return out;
  }
  void Save() override {
    phase_ = d_->GetResamplerPhase();
    ASSERT_EQ(d_->GetResamplerStateL(resampL_, 2), 2);
    ASSERT_EQ(d_->GetResamplerStateR(resampR_, 2), 2);
    // Guards deci_, which has room for exactly (2 + 2) * 2 + 3 = 11 values.
    ASSERT_EQ(d_->GetDeciStateLen(), 11);
    d_->GetDeciState(deci_);
    // The getter writes into these buffers, so they take the ring's length first.
    ringL_.resize(d_->GetWindowStateLeng());
    ringR_.resize(d_->GetWindowStateLeng());
    d_->GetWindowBuffState(ringL_.data(), ringR_.data(), d_->GetWindowStateLeng());
    d_->GetBinSamps(binSamps_, binFill_);
    demodState_ = d_->GetDemodState();
  }
  void Restore() override {
    d_->SetResamplerPhase(phase_);
    ASSERT_EQ(d_->SetResamplerStateL(resampL_, 2), 2);
    ASSERT_EQ(d_->SetResamplerStateR(resampR_, 2), 2);
    d_->SetDeciState(deci_);
    // The resampler setters answer with the number of values taken; this one answers 0 on success.
    ASSERT_EQ(d_->SetWindowBuffState(ringL_.data(), ringR_.data(), static_cast<int>(ringL_.size())),
              0);
    d_->SetBinSamps(binSamps_, binFill_);
    d_->SetDemodState(demodState_);
  }

 private:
  // Declared before d_, so they are destroyed after the decoder that was built from them.
  float modReal_[128], modImag_[128];
  std::unique_ptr<CVinylDemodDecode> d_;
  float phase_ = 0, resampL_[2], resampR_[2];
  double deci_[11];
  std::vector<float> ringL_, ringR_;
  double binSamps_[8];
  int binFill_ = 0;
  int demodState_ = 0;
};

// Holds a factory instead of an object because the test needs two independent subjects of the same
// kind.
struct RestoreCase {
  const char* name;
  std::function<std::unique_ptr<Subject>()> make;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RestoreCase. Failures then show the name instead of raw bytes.
void PrintTo(const RestoreCase& c, std::ostream* out) {
  *out << c.name;
}

class MpvtStateRestore : public testing::TestWithParam<RestoreCase> {};

// There is no range check: from + n must not exceed the vector's size. The furthest use here is 4
// * 2048 + 2048 = 10240, the full length of the signal.
std::vector<float> Slice(const std::vector<float>& v, int from, int n) {
  return {v.begin() + from, v.begin() + from + n};
}

// Run a timecode, save, run block B; run other timecode, restore, run B again: the same
// numbers. A twin that ran the other timecode without the restore answers B differently, so
// the restore is what brings the answer back.
TEST_P(MpvtStateRestore, BlockBAfterARestoreGivesTheSameOutputAsBefore) {
  const kova::test::MpvtSignal signal = Timecode(1000.0, 5 * kBlock);
  const kova::test::MpvtSignal other = Timecode(4000.0, 2 * kBlock + 777);
  const auto runPrefix = [&](Subject& s) {
    for (int b = 0; b < 4; ++b) {
      s.Run(Slice(signal.left, b * kBlock, kBlock), Slice(signal.right, b * kBlock, kBlock));
    }
  };
  const auto runOther = [&](Subject& s) {
    s.Run(Slice(other.left, 0, kBlock), Slice(other.right, 0, kBlock));
    // 777 is odd and no multiple of the hop sizes, so counters and ring positions end up where
    // whole blocks do not leave them, and Restore has to bring those back too.
    s.Run(Slice(other.left, kBlock, 777), Slice(other.right, kBlock, 777));
  };
  const std::vector<float> blockL = Slice(signal.left, 4 * kBlock, kBlock);
  const std::vector<float> blockR = Slice(signal.right, 4 * kBlock, kBlock);

  std::unique_ptr<Subject> s = GetParam().make();
  runPrefix(*s);
  // Must come after the lead-in and before block B, as running B moves the state on.
  s->Save();
  const std::vector<double> first = s->Run(blockL, blockR);
  // Two empty answers would compare equal and prove nothing.
  ASSERT_FALSE(first.empty());
  runOther(*s);
  s->Restore();
  const std::vector<double> second = s->Run(blockL, blockR);
  ASSERT_EQ(second.size(), first.size());
  // Exact equality is intended: the same code on the same state and input gives the same bits, so
  // a tolerance would only hide state that was not restored.
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(second[i], first[i]) << "value " << i;

  std::unique_ptr<Subject> twin = GetParam().make();
  runPrefix(*twin);
  runOther(*twin);
  // If the other timecode made no difference to block B, the comparison above would pass even with
  // a Restore that does nothing.
  EXPECT_NE(twin->Run(blockL, blockR), first) << "the other timecode leaves a state of its own";
}

// The last argument turns each case's name into the end of the test name, so names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    DecoderStages, MpvtStateRestore,
    testing::Values(
        RestoreCase{"MonoDecimator",
                    [] { return std::unique_ptr<Subject>(new MonoDecimatorSubject); }},
        RestoreCase{"StereoDecimator",
                    [] { return std::unique_ptr<Subject>(new StereoDecimatorSubject); }},
        RestoreCase{"Interpolator",
                    [] { return std::unique_ptr<Subject>(new InterpolatorSubject); }},
        RestoreCase{"Tracker", [] { return std::unique_ptr<Subject>(new TrackerSubject); }},
        RestoreCase{"Demodulator",
                    [] { return std::unique_ptr<Subject>(new DemodulatorSubject); }}),
    [](const testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// The tracker's decimator state holds, per stage in use, both branches' sections and the
// held sample, and then the phase counter; the demodulator's one stage holds both channels'
// sections, held samples and the counter.
TEST(MpvtStateLengths, FollowTheStagesAndSections) {
  CVinylFreqTrack tracker(44100.0, 32, 3, true, 0.125);
  for (int stages = 0; stages <= 3; ++stages) {
    // Two stages give 2 * 5 + 1 = 11 values; with none in use the counter alone remains.
    tracker.SetDecimationStagesHopSizeFiltLengUseMedi(stages, 16, 5, true);
    EXPECT_EQ(tracker.GetDeciStateSize(), stages * (2 + 2 + 1) + 1) << stages;
  }
  std::vector<float> re(128, 0.0f), im(128, 0.0f);
  const int32_t bins[1] = {17};
  // No window is given, since this object is asked for lengths and never runs a signal.
  CVinylDemodDecode demod(512, nullptr, re.data(), im.data(), 768, 0.25, 2.5, 8, 3, 3, 17, 8, 1,
                          bins, 44100.0);
  // Unlike the tracker's, this length does not follow the stages in use: it is 11 with the stage
  // off or on.
  for (int stages : {0, 1}) {
    demod.SetDeciNumStages(stages);
    EXPECT_EQ(demod.GetDeciStateLen(), (2 + 2) * 2 + 3) << stages;
  }
  Decimator mono(2);
  StereoDecimator stereo(2);
  EXPECT_EQ(mono.GetState0Len(), 2);
  EXPECT_EQ(mono.GetState1Len(), 2);
  EXPECT_EQ(stereo.GetState0Len(), 2);
  EXPECT_EQ(stereo.GetState1Len(), 2);
}

// A stage outside the decimator reads nothing and takes nothing.
TEST(MpvtStateLengths, AStageOutsideTheDecimatorIsLeftAlone) {
  // Built with a single stage, so index 0 is the only valid one.
  Decimator d(1);
  const double in[2] = {0.5, -0.25};
  d.SetState0(0, in);
  double out[2] = {9.0, 9.0};
  d.GetState0(0, out);
  EXPECT_EQ(out[0], 0.5);
  EXPECT_EQ(out[1], -0.25);
  double untouched[2] = {7.0, 7.0};
  // One index past the end and one below zero; the 7.0 values show whether either call wrote to
  // the buffer.
  d.GetState1(1, untouched);
  d.GetState0(-1, untouched);
  EXPECT_EQ(untouched[0], 7.0);
  EXPECT_EQ(untouched[1], 7.0);
  d.SetState1(1, in);  // no second stage: nothing written anywhere
  // `out` still holds 0.5 and -0.25, so reading zeros shows both that stage 0 was read and that
  // the refused write did not land in its second branch.
  d.GetState1(0, out);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 0.0);
}

}  // namespace
