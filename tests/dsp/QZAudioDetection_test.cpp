#include "dsp/QZAudioDetection.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZStore.h"
#include "dsp/QZAudioDetectionOndrel.h"
#include "fixtures/EndedProcess.h"
#include "fixtures/RecordedDiskEvents.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"

using kova::test::MakeClickTrack;
using kova::test::MakeNoise;
using kova::test::MakeSine;
using kova::test::ReadFileBytes;
using kova::test::Signal;
using kova::test::TempDir;

namespace {

// The decks and the batch job read tracks as 16-bit stereo.
std::vector<short> ToShorts(const Signal& s) {
  std::vector<short> out(s.samples.size());
  for (size_t i = 0; i < s.samples.size(); ++i)
    out[i] = static_cast<short>(
        std::clamp(std::nearbyint(static_cast<double>(s.samples[i]) * 32768.0), -32768.0, 32767.0));
  return out;
}

// A whole track as its users feed it: one-second blocks, the stripe sized 441 per
// started second, then the finish.
struct Analysis {
  std::vector<float> stripe;
  float bpm = 0;
  float gain = 0;
};

Analysis Analyse(QZAudioDetectionOndrel& analyser, const Signal& s) {
  const std::vector<short> pcm = ToShorts(s);
  const int frames = s.frames();
  Analysis a;
  const int count = StripeCountForFrames(frames);
  a.stripe.assign(static_cast<size_t>(count) + 1, 0.0f);
  analyser.setMarkValues(55, 65);
  analyser.resetAndStartProcessing(frames, 0);
  for (int b = 0; b * 44100 < frames; ++b) {
    const int n = std::min(44100, frames - b * 44100);
    analyser.process(const_cast<short*>(pcm.data()) + static_cast<size_t>(b) * 44100 * s.channels,
                     n, s.channels, a.stripe.data() + b * 441, 0);
  }
  EXPECT_EQ(1, analyser.detectAudioFeatures(a.stripe.data(), count));
  a.stripe.resize(static_cast<size_t>(count));
  a.bpm = analyser.getAverageBPM();
  a.gain = analyser.getAutoGain();
  return a;
}

std::vector<int> MarkIndexes(const std::vector<float>& stripe) {
  std::vector<int> marks;
  for (size_t i = 0; i < stripe.size(); ++i)
    if (stripe[i] > 50.0f) marks.push_back(static_cast<int>(i));
  return marks;
}

double Rms(const float* v, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += static_cast<double>(v[i]) * v[i];
  return n ? std::sqrt(sum / n) : 0.0;
}

}  // namespace

// --- stripe values -------------------------------------------------------------------

TEST(AudioDetectionStripe, ValuesPerBlockAreFramesOver100RoundedHalvesToEven) {
  struct Case {
    int frames, values;
  };
  const Case cases[] = {{44100, 441}, {100, 1}, {150, 2}, {250, 2},   {350, 4},
                        {149, 1},     {49, 0},  {51, 1},  {8820, 88}, {30050, 300}};
  const Signal s = MakeSine(170.0, 1.0, 0.5);
  const std::vector<short> pcm = ToShorts(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    QZAudioDetectionOndrel analyser;
    analyser.resetAndStartProcessing(c.frames, 0);
    std::vector<float> stripe(500, std::numeric_limits<float>::quiet_NaN());
    analyser.process(const_cast<short*>(pcm.data()), c.frames, 2, stripe.data(), 0);
    int written = 0;
    while (written < 500 && !std::isnan(stripe[written])) ++written;
    EXPECT_EQ(written, c.values);
  }
}

TEST(AudioDetectionStripe, ShortLastBlockReadsSilencePastItsFrames) {
  // A loud block first leaves the work buffer full; the short silent block after it
  // rounds 150 frames up to 2 values, the second taken at frame 199.
  QZAudioDetectionOndrel analyser;
  analyser.resetAndStartProcessing(44250, 0);
  const std::vector<short> loud = ToShorts(MakeNoise(1.0, 0.8));
  std::vector<float> stripe(443, 0.0f);
  analyser.process(const_cast<short*>(loud.data()), 44100, 2, stripe.data(), 0);
  std::vector<short> silence(150 * 2, 0);
  stripe[441] = stripe[442] = 1.0f;
  analyser.process(silence.data(), 150, 2, stripe.data() + 441, 0);
  EXPECT_EQ(stripe[441], 0.0f);
  EXPECT_EQ(stripe[442], 0.0f);
}

TEST(AudioDetectionStripe, ValuesSampleTheSignedBandOf132To215Hz) {
  struct Case {
    double frequency;
    double minRms, maxRms;
  };
  // A 0.5 sine in the band comes out with about the filters' gain of 1.19.
  const Case cases[] = {{170.0, 0.38, 0.46}, {1000.0, 0.0, 0.01}, {50.0, 0.0, 0.05}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    QZAudioDetectionOndrel analyser;
    const Signal s = MakeSine(c.frequency, 3.0, 0.5);
    const Analysis a = Analyse(analyser, s);
    ASSERT_EQ(a.stripe.size(), 3u * 441u);
    const double rms = Rms(a.stripe.data() + 441, 882);
    EXPECT_GE(rms, c.minRms);
    EXPECT_LE(rms, c.maxRms);
    if (c.frequency == 170.0) {
      EXPECT_LT(*std::min_element(a.stripe.begin(), a.stripe.end()), -0.3f) << "signed values";
      EXPECT_LT(*std::max_element(a.stripe.begin(), a.stripe.end()), 1.0f);
    }
  }
}

TEST(AudioDetectionStripe, MixDownOfChannelCounts) {
  // Opposite channels cancel; the 16-bit and float paths agree; channel counts
  // outside 1..8 give silence.
  const Signal tone = MakeSine(170.0, 1.0, 0.5, 44100, 1);
  auto stripeOf = [](const std::vector<float>& interleaved, int channels, bool asShort) {
    QZAudioDetectionOndrel analyser;
    analyser.resetAndStartProcessing(44100, 0);
    std::vector<float> stripe(441, 1.0f);
    if (asShort) {
      Signal s{44100, channels, interleaved};
      std::vector<short> pcm = ToShorts(s);
      analyser.process(pcm.data(), 44100, channels, stripe.data(), 0);
    } else {
      std::vector<float> copy = interleaved;
      analyser.process(copy.data(), 44100, channels, stripe.data(), 0);
    }
    return stripe;
  };
  const std::vector<float> mono = stripeOf(tone.samples, 1, false);
  ASSERT_GT(Rms(mono.data() + 220, 221), 0.3);

  for (int channels : {2, 3, 6, 8}) {
    SCOPED_TRACE(channels);
    std::vector<float> same(tone.samples.size() * channels);
    for (size_t i = 0; i < tone.samples.size(); ++i)
      for (int c = 0; c < channels; ++c) same[i * channels + c] = tone.samples[i];
    const std::vector<float> f = stripeOf(same, channels, false);
    const std::vector<float> s16 = stripeOf(same, channels, true);
    for (int i = 0; i < 441; ++i) {
      ASSERT_NEAR(f[i], mono[i], 2e-3);
      ASSERT_NEAR(s16[i], mono[i], 2e-3);
    }
  }

  std::vector<float> opposite(tone.samples.size() * 2);
  for (size_t i = 0; i < tone.samples.size(); ++i) {
    opposite[2 * i] = tone.samples[i];
    opposite[2 * i + 1] = -tone.samples[i];
  }
  for (float v : stripeOf(opposite, 2, true)) ASSERT_EQ(v, 0.0f);

  std::vector<float> nine(tone.samples.size() * 9, 0.5f);
  for (float v : stripeOf(nine, 9, false)) ASSERT_EQ(v, 0.0f);
}

TEST(AudioDetectionStripe, BlocksOfMoreThanOneSecondOrWithoutStripeAreIgnored) {
  QZAudioDetectionOndrel analyser;
  analyser.resetAndStartProcessing(44101, 0);
  std::vector<short> pcm = ToShorts(MakeNoise(1.1, 0.5));
  std::vector<float> stripe(442, 7.0f);
  analyser.process(pcm.data(), 44101, 2, stripe.data(), 0);
  for (float v : stripe) ASSERT_EQ(v, 7.0f);
  // Without a stripe the block still counts for the loudness.
  analyser.process(pcm.data(), 44100, 2, nullptr, 0);
  EXPECT_EQ(1, analyser.detectAudioFeatures(nullptr, 0));
  EXPECT_TRUE(IsMeasuredGain(analyser.getAutoGain()));
  EXPECT_EQ(analyser.getAverageBPM(), 0.0f);
}

// --- loudness ----------------------------------------------------------------------------

TEST(AudioDetectionGain, GainOfTheMonoMixDownAgreesWithTheReference) {
  // Golden values as in QZPerceptualGain_test.cpp (metaflac --add-replay-gain on the
  // same signals written as 16-bit FLAC). The mix-down of identical channels is
  // the channel itself, so the mono reference value holds.
  struct Case {
    const char* name;
    Signal signal;
    double gainDb;
  };
  Signal clicks = MakeClickTrack(120, 20, 0.02, 44100, 1);
  Signal clicksStereo{44100, 2, {}};
  for (float v : clicks.samples) {
    clicksStereo.samples.push_back(v);
    clicksStereo.samples.push_back(v);
  }
  const Case cases[] = {{"1 kHz sine", MakeSine(1000, 10, 0.5, 44100, 2), -8.15},
                        {"120 BPM clicks", clicksStereo, +2.45}};
  QZAudioDetectionOndrel analyser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(Analyse(analyser, c.signal).gain, c.gainDb, 0.02);
  }
}

TEST(AudioDetectionGain, TrackTooShortForOneLoudnessBlockHasNoGain) {
  QZAudioDetectionOndrel analyser;
  const Analysis a = Analyse(analyser, MakeNoise(2000.0 / 44100.0, 0.5));
  EXPECT_EQ(a.gain, GAIN_NOT_ENOUGH_SAMPLES);
  EXPECT_FALSE(IsMeasuredGain(a.gain));
  EXPECT_EQ(a.bpm, 0.0f);
}

TEST(AudioDetection, KeyDetectionStaysOffWithZeroKeyFrames) {
  QZAudioDetectionOndrel analyser;
  analyser.resetAndStartProcessing(441000, 0);
  EXPECT_EQ(analyser.keyFrames(), 0);
  analyser.resetAndStartProcessing(441000, -1);
  EXPECT_EQ(analyser.keyFrames(), 441000) << "a negative count means all frames";
  analyser.resetAndStartProcessing(441000, 0);
  std::vector<float> stripe(441, 0.0f);
  analyser.detectAudioFeatures(stripe.data(), 441);
  char key[8];
  std::memset(key, 'x', sizeof(key));
  analyser.getPitchKeyName(key);
  EXPECT_STREQ(key, "");
  analyser.getPitchKeyName(nullptr);
}

// --- tempo and beat marks --------------------------------------------------------------------

TEST(AudioDetectionTempo, ClickTracksAreFoundWithin0Point5BpmWithMarksOnTheClicks) {
  for (double bpm : {80.0, 100.0, 120.0, 128.0, 145.0}) {
    SCOPED_TRACE(bpm);
    QZAudioDetectionOndrel analyser;
    const Signal s = MakeClickTrack(bpm, 60.0, 0.05);
    const Analysis a = Analyse(analyser, s);
    EXPECT_NEAR(a.bpm, bpm, 0.5);
    EXPECT_EQ(analyser.getBPM(44100 * 30), a.bpm);

    // Each click (its first frame / 100 in stripe values) away from the ends has a
    // mark within a few values, and (almost) every mark sits on a click.
    const std::vector<int> marks = MarkIndexes(a.stripe);
    const double beat = 441.0 * 60.0 / bpm;
    int clicks = 0, marked = 0;
    for (int b = 0;; ++b) {
      const double at = std::lround(b * 44100.0 * 60.0 / bpm) / 100.0;
      if (at > a.stripe.size() - 441.0 * 2) break;
      if (at < 441.0) continue;
      ++clicks;
      for (int m : marks)
        if (std::fabs(m - at) <= 4.0) {
          ++marked;
          break;
        }
    }
    EXPECT_GE(marked, clicks * 95 / 100) << marked << " of " << clicks << " clicks marked";
    int onClick = 0;
    for (int m : marks) {
      const double phase = std::fmod(m * 100.0, 44100.0 * 60.0 / bpm) / 100.0;
      if (phase <= 4.0 || beat - phase <= 4.0) ++onClick;
    }
    EXPECT_GE(onClick, static_cast<int>(marks.size()) * 95 / 100)
        << onClick << " of " << marks.size() << " marks on clicks";
    for (int m : marks) {
      const float mark = StripeMarkOf(a.stripe[m]);
      ASSERT_TRUE(mark == 55.0f || mark == 65.0f) << a.stripe[m];
      ASSERT_LT(std::fabs(a.stripe[m] - mark), 1.0f) << "the audio value under the mark stays";
    }
  }
}

TEST(AudioDetectionTempo, TracksShorterThanTenSecondsGetNoTempoAndNoMarks) {
  QZAudioDetectionOndrel analyser;
  const Analysis a = Analyse(analyser, MakeClickTrack(120, 9.9, 0.05));
  EXPECT_EQ(a.bpm, 0.0f);
  EXPECT_TRUE(MarkIndexes(a.stripe).empty());
}

TEST(AudioDetectionTempo, TracksWithoutAWholeSearchWindowGetNoTempoAndNoMarks) {
  // The search scores tempos over windows of 10 seconds (30 from 30 seconds on) that keep
  // 9 seconds clear: from 10 to 18 and from 30 to 38 seconds none fits, and every
  // candidate would score alike.
  const struct {
    double bpm;
    double seconds;
  } kCases[] = {{120, 10.5}, {90, 12.0}, {128, 15.0}, {100, 18.9},
                {100, 30.0}, {120, 31.5}, {128, 34.0}, {90, 36.0}, {140, 38.9}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.bpm << " BPM, " << c.seconds << " s");
    QZAudioDetectionOndrel analyser;
    const Analysis a = Analyse(analyser, MakeClickTrack(c.bpm, c.seconds, 0.05));
    EXPECT_EQ(a.bpm, 0.0f);
    EXPECT_TRUE(MarkIndexes(a.stripe).empty());
  }
  // One window and the tempo is found.
  for (double seconds : {20.0, 40.0}) {
    QZAudioDetectionOndrel analyser;
    EXPECT_NEAR(Analyse(analyser, MakeClickTrack(120, seconds, 0.05)).bpm, 120.0f, 0.5f) << seconds;
  }
}

TEST(AudioDetectionTempo, SilenceIsSearchedLikeAnyTrack) {
  // Nothing correlates: every candidate scores 0, so the last one (150) is refined
  // and its last beat size (177 values) wins the tie: 26460 / 177 BPM. The walks
  // find nothing to correct it, but they still place their guessed marks.
  QZAudioDetectionOndrel analyser;
  const Analysis silent = Analyse(analyser, Signal{44100, 2, std::vector<float>(44100 * 2 * 40)});
  EXPECT_NEAR(silent.bpm, 26460.0f / 177.0f, 1e-3);
  const std::vector<int> marks = MarkIndexes(silent.stripe);
  ASSERT_GT(marks.size(), 80u);
  for (int m : marks) ASSERT_EQ(silent.stripe[m], 55.0f) << m;
}

TEST(AudioDetectionTempo, SearchKeepsToAStripeShorterThanTheTrack) {
  // The caller's stripe is the limit, whatever frame count the track was started with.
  QZAudioDetectionOndrel analyser;
  const Analysis a = Analyse(analyser, MakeClickTrack(120, 30.0, 0.05));
  analyser.resetAndStartProcessing(44100 * 600, 0);
  std::vector<float> stripe(a.stripe.begin(), a.stripe.begin() + 441 * 20);
  for (float& v : stripe) v -= StripeMarkOf(v);
  EXPECT_EQ(1, analyser.detectAudioFeatures(stripe.data(), static_cast<int>(stripe.size())));
  EXPECT_NEAR(analyser.getAverageBPM(), 120.0f, 0.5f);
}

TEST(AudioDetection, ClearMarkedBeatsTakesOffBothMarkValues) {
  // Stripe values are signed: a mark on a negative value lies just below the mark
  // value and is taken off too.
  QZAudioDetectionOndrel analyser;
  analyser.setMarkValues(55, 65);
  std::vector<float> stripe = {
      55.25f, 65.5f, 0.125f, 55.0f - 0.25f, 65.0f - 0.75f, -0.5f, 55.0f + 65.0f + 0.5f};
  analyser.clearMarkedBeats(stripe.data(), static_cast<int>(stripe.size()));
  const float expected[] = {0.25f, 0.5f, 0.125f, -0.25f, -0.75f, -0.5f, 0.5f};
  for (size_t i = 0; i < stripe.size(); ++i) EXPECT_NEAR(stripe[i], expected[i], 1e-5) << i;
}

TEST(AudioDetection, StripeMarkReading) {
  struct Case {
    float value, mark;
  };
  for (const Case& c : {Case{55.3f, 55}, Case{64.8f, 65}, Case{75.1f, 75}, Case{0.4f, 0},
                        Case{-0.4f, 0}, Case{50.0f, 0}, Case{85.0f, 0}})
    EXPECT_EQ(StripeMarkOf(c.value), c.mark) << c.value;
}

// --- stripe cache file ----------------------------------------------------------------------

// How many entries a folder holds, -1 when it cannot be read.
static int EntriesIn(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return -1;
  int entries = 0;
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) ++entries;
  closedir(d);
  return entries;
}

TEST(StripeFile, NameIsTheTrackFileNameOnly) {
  struct Case {
    const char* track;
    const char* file;
  };
  const Case cases[] = {
      {"/music/song.mp3", "song.mp3.tw2"},
      {"song.mp3", "song.mp3.tw2"},
      {"/music/a/../b/Song Name.flac", "Song Name.flac.tw2"},
      {"/m/Ünïcödé ♫.mp3", "Ünïcödé ♫.mp3.tw2"},
      {"...", "....tw2"},
      {"", ""},
      {".", ""},
      {"..", ""},
      {"/music/..", ""},
      {"/music/.", ""},
      {"/music/", ""},
      {"/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    EXPECT_EQ(GetStripeFileName(c.track), c.file);
  }
}

// A name that would pass 255 bytes with ".tw2" keeps a cache of its own within them: its start,
// cut before a character, and a sum of the whole name; a name that fits keeps the cache's name
// it always had (stored caches are found by it). Written and read in a real folder.
TEST(StripeFile, ANameTooLongForItsCacheIsCutToFitAndKeptApart) {
  TempDir dir;
  std::string wide;                                  // 125 two-byte letters
  for (int i = 0; i < 125; ++i) wide += "\xc3\xa9";  // é
  struct Case {
    std::string name;
    bool cut;
  };
  const Case cases[] = {
      {std::string(247, 'a') + ".mp3", false},  // 251 bytes: 255 with ".tw2"
      {std::string(248, 'a') + ".mp3", true},
      {std::string(251, 'a') + ".mp3", true},
      {std::string(250, 'a') + "b.mp3", true},  // begins as the one before: a cache of its own
      {"x" + wide + ".mp3", true},              // 255 bytes, cut before a two-byte letter
      {wide + "x.mp3", true},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.name.size()) + " bytes");
    const std::string file = GetStripeFileName("/music/" + c.name);
    EXPECT_LE(file.size(), 255u);
    EXPECT_EQ(file.substr(file.size() - 4), ".tw2");
    if (!c.cut) {
      EXPECT_EQ(file, c.name + ".tw2");
    } else {
      ASSERT_GT(c.name.size() + 4, 255u);
      EXPECT_EQ(file.size() < 255u ? 254u : 255u, file.size()) << "as much of the name as fits";
      const size_t tilde = file.rfind('~');
      ASSERT_NE(tilde, std::string::npos) << file;
      EXPECT_EQ(tilde + 1 + 8 + 4, file.size()) << "a sum of eight digits: " << file;
      EXPECT_EQ(c.name.compare(0, tilde, file, 0, tilde), 0) << "the name's start: " << file;
      EXPECT_NE(static_cast<unsigned char>(file[tilde - 1]) & 0xC0, 0xC0u)
          << "cut before a character, never inside one";
    }
    EXPECT_EQ(GetStripeFileName("/other/folder/" + c.name), file) << "the name alone counts";
    names.push_back(file);
    // The cache is made and read under that name.
    const std::string path = GetStripeFilePath(dir.path(), "/music/" + c.name);
    ASSERT_EQ(path, dir.path() + "/" + file);
    std::vector<float> values(441, static_cast<float>(names.size()));
    ASSERT_EQ(WriteStripeFile(path, values.data(), 441), 1) << strerror(errno);
    std::vector<float> back(441);
    EXPECT_EQ(ReadStripeFile(path, back.data(), 441), StripeReadResult::kOk);
    EXPECT_EQ(back, values);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "each song a cache of its own";
  // A folder that keeps shorter names (as its file system says) cuts them to its own limit.
  const std::string cut = GetStripeFileName("/m/" + std::string(200, 'a') + ".mp3", 143);
  EXPECT_EQ(cut.size(), 143u) << cut;
}

// What saves of a stripe left when a kill cut them short is removed by the stripe's next save,
// in both forms of the temporary name: the cache's name whole, and the start of one too long
// for that. A running process's, and a file whose name only looks like one, stay.
TEST(StripeFile, ASaveRemovesWhatEarlierSavesOfItLeftWhenCutShort) {
  TempDir dir;
  const pid_t ended = kova::test::EndedProcessId();
  const long nameMax = QZFileReplacement::LongestNameIn(dir.path());
  for (const std::string& song : {std::string("song.mp3"), std::string(240, 's') + ".mp3"}) {
    SCOPED_TRACE(song.size());
    const std::string path = GetStripeFilePath(dir.path(), "/music/" + song);
    const std::string cache = path.substr(dir.path().size() + 1);
    const std::string stale =
        dir.file(QZFileReplacement::TemporaryName(cache, ended, "Ab3xYz", nameMax));
    const std::string running =
        dir.file(QZFileReplacement::TemporaryName(cache, getpid(), "Ab3xYz", nameMax));
    const std::string lookAlike = dir.path() + "/" + running.substr(dir.path().size() + 2);
    for (const std::string& file : {stale, running, lookAlike})
      kova::test::WriteFileBytes(file, "left");
    std::vector<float> values(441, 0.5f);
    ASSERT_EQ(WriteStripeFile(path, values.data(), 441), 1);
    EXPECT_NE(access(stale.c_str(), F_OK), 0) << stale;
    EXPECT_EQ(ReadFileBytes(running), "left");
    EXPECT_EQ(ReadFileBytes(lookAlike), "left");
  }
}

TEST(StripeFile, PathJoinsTheStripesFolderWithOrWithoutSeparator) {
  EXPECT_EQ(GetStripeFilePath("/data/Stripes/", "/m/x.mp3"), "/data/Stripes/x.mp3.tw2");
  EXPECT_EQ(GetStripeFilePath("/data/Stripes", "/m/x.mp3"), "/data/Stripes/x.mp3.tw2");
  EXPECT_EQ(GetStripeFilePath("", "/m/x.mp3"), "");
  EXPECT_EQ(GetStripeFilePath("/data/Stripes/", "/m/.."), "");

  const wxString saved = theStripesDir;
  theStripesDir = "/home/dj/Documents/KOVA-SOR/Stripes/";
  EXPECT_EQ(GetStripeFilePath("/music/song.mp3"),
            "/home/dj/Documents/KOVA-SOR/Stripes/song.mp3.tw2");
  theStripesDir = "";
  EXPECT_EQ(GetStripeFilePath("/music/song.mp3"), "") << "folders not set up yet";
  theStripesDir = saved;
}

TEST(StripeFile, RoundTripOfAnAnalysedStripeIsByteExact) {
  QZAudioDetectionOndrel analyser;
  // Long enough for a whole tempo window, so the stripe carries beat marks.
  const Analysis a = Analyse(analyser, MakeClickTrack(125, 20.5, 0.05));
  ASSERT_EQ(a.stripe.size(), 21u * 441u);
  ASSERT_FALSE(MarkIndexes(a.stripe).empty()) << "marks are stored with the values";

  TempDir dir;
  const std::string path = GetStripeFilePath(dir.path(), "/music/track.wav");
  ASSERT_EQ(1, WriteStripeFile(path, a.stripe.data(), static_cast<int>(a.stripe.size())));
  const std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 21u * 1764u);
  EXPECT_EQ(0, std::memcmp(bytes.data(), a.stripe.data(), bytes.size()));

  std::vector<float> back(a.stripe.size(), -1.0f);
  EXPECT_EQ(ReadStripeFile(path, back.data(), static_cast<int>(back.size())),
            StripeReadResult::kOk);
  EXPECT_EQ(0, std::memcmp(back.data(), a.stripe.data(), bytes.size()));
}

TEST(StripeFile, ShortOrMissingFilesAreReported) {
  TempDir dir;
  const std::string path = dir.file("a.mp3.tw2");
  std::vector<float> values(882);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) * 0.001f;
  ASSERT_EQ(1, WriteStripeFile(path, values.data(), 881));

  std::vector<float> back(882, -1.0f);
  EXPECT_EQ(ReadStripeFile(path, back.data(), 882), StripeReadResult::kShort)
      << "one value short is not used";
  EXPECT_EQ(back[880], values[880]) << "the values read stay in the stripe";
  EXPECT_EQ(back[881], -1.0f);
  EXPECT_EQ(ReadStripeFile(path, back.data(), 441), StripeReadResult::kOk)
      << "a longer file holds the count";
  EXPECT_EQ(ReadStripeFile(dir.file("missing.tw2"), back.data(), 441), StripeReadResult::kNotFound);
  EXPECT_EQ(ReadStripeFile("", back.data(), 441), StripeReadResult::kNotFound);
}

// A stripe is replaced the way every file of the system is: its new version is on the disk
// before it takes the old one's name, and the folder after; the file keeps the mode it had.
TEST(StripeFile, ANewStripeIsOnTheDiskBeforeItReplacesTheOldOneAndKeepsItsMode) {
  TempDir dir;
  const std::string path = dir.file("a.mp3.tw2");
  std::vector<float> first(441, 1.0f), second(441, 2.0f);
  ASSERT_EQ(1, WriteStripeFile(path, first.data(), 441));
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  const mode_t umaskBefore = umask(022);
  std::vector<std::string> events;
  {
    kova::test::RecordedDiskEvents recorded;
    EXPECT_EQ(1, WriteStripeFile(path, second.data(), 441));
    events = recorded.events;
  }
  umask(umaskBefore);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::vector<float> back(441);
  ASSERT_EQ(ReadStripeFile(path, back.data(), 441), StripeReadResult::kOk);
  EXPECT_EQ(back, second);
  ASSERT_EQ(events.size(), 3u);
  // Its temporary file is hidden beside it and marked as the program's.
  const std::string temp = dir.path() + "/.a.mp3.tw2.kova-save-" + std::to_string(getpid()) + "-";
  EXPECT_EQ(events[0].rfind("fsync " + temp, 0), 0u) << events[0];
  EXPECT_EQ(events[1].rfind("rename " + temp, 0), 0u) << events[1];
  EXPECT_EQ(events[1].substr(events[1].size() - path.size() - 1), " " + path);
  EXPECT_EQ(events[2], "fsync " + dir.path());
}

// A stripe that cannot be written whole (the disk's limit reached half-way) leaves the old
// one as it was, and no part of the new one beside it.
TEST(StripeFile, AFailedWriteKeepsTheOldStripe) {
  TempDir dir;
  const std::string path = dir.file("a.mp3.tw2");
  std::vector<float> first(441, 1.0f), longer(44100, 2.0f);
  ASSERT_EQ(1, WriteStripeFile(path, first.data(), 441));
  const std::string before = ReadFileBytes(path);
  {
    kova::test::ScopedFileSizeLimit limit(4096);
    ASSERT_TRUE(limit.active());
    EXPECT_EQ(0, WriteStripeFile(path, longer.data(), 44100));
  }
  EXPECT_TRUE(ReadFileBytes(path) == before);
  EXPECT_EQ(EntriesIn(dir.path()), 1) << "no temporary file is left beside the stripe";
}

TEST(StripeFile, WritingReplacesTheOldFileAndLeavesNothingElse) {
  TempDir dir;
  const std::string path = dir.file("b.flac.tw2");
  std::vector<float> first(441, 1.0f), second(882, 2.0f);
  ASSERT_EQ(1, WriteStripeFile(path, first.data(), 441));
  ASSERT_EQ(1, WriteStripeFile(path, second.data(), 882));
  EXPECT_EQ(ReadFileBytes(path).size(), 882u * 4u);

  EXPECT_EQ(EntriesIn(dir.path()), 1) << "no temporary file is left beside the stripe";

  EXPECT_EQ(0, WriteStripeFile(dir.file("no/such/folder/c.tw2"), first.data(), 441));
  EXPECT_EQ(0, WriteStripeFile("", first.data(), 441));
  EXPECT_EQ(ReadFileBytes(path).size(), 882u * 4u);
}
