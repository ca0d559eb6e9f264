#pragma once
// A deck with its own data folder and song database, tone files written for it, and
// helpers that drive its disk step and renderer deterministically.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/string.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"
#include "dsp/QZDataBase.h"

namespace deck_test {

using kova::test::Signal;

inline wxString W(const std::string& s) {
  return wxString::FromUTF8(s.c_str());
}

// A stereo sine of exactly `frames` frames.
inline Signal ToneFrames(int frames, double frequency, double amplitude = 0.5) {
  Signal s;
  s.samples.resize(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const float v = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * i / 44100.0));
    s.samples[2 * i] = v;
    s.samples[2 * i + 1] = v;
  }
  return s;
}

// The 16-bit samples of a canonical WAV file written by WriteWav (44-byte header).
inline std::vector<int16_t> WavSamples(const std::string& path) {
  const std::string bytes = kova::test::ReadFileBytes(path);
  std::vector<int16_t> out;
  if (bytes.size() < 44) return out;
  out.resize((bytes.size() - 44) / 2);
  std::memcpy(out.data(), bytes.data() + 44, out.size() * 2);
  return out;
}

// Runs one disk step on this thread; waits while the deck's own timer runs one.
inline void RunDiskStep(CSoundSource& deck) {
  while (!deck.DiskThreadStep()) usleep(500);
}

// Renders `frames` frames in periods of `period` into a stereo signal.
inline Signal RenderFrames(CSoundSource& deck, int frames, int period = 512) {
  Signal s;
  s.samples.resize(2 * static_cast<size_t>(frames));
  for (int done = 0; done < frames;) {
    const int n = std::min(period, frames - done);
    deck.GetSamples(s.samples.data() + 2 * static_cast<size_t>(done), n);
    done += n;
  }
  return s;
}

class DeckFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dataFolder_ = tmp_.path() + "/";
    mkdir((dataFolder_ + "Stripes").c_str(), 0755);
    savedStripesDir_ = theStripesDir;
    theStripesDir = W(dataFolder_ + "Stripes/");
    InitSongDatabase(W(tmp_.file("db.twx")));
  }
  void TearDown() override {
    deck_.reset();
    DeinitSongDatabase(W(tmp_.file("db.twx")));
    theStripesDir = savedStripesDir_;
  }

  CSoundSource& MakeDeck() {
    deck_ = std::make_unique<CSoundSource>(0, W(dataFolder_),
                                           CSoundSource::DiskStepping::kOwnerCalls);
    return *deck_;
  }
  std::string WriteTone(const std::string& name, int frames, double frequency = 441.0,
                        double amplitude = 0.5) {
    const std::string path = tmp_.file(name);
    EXPECT_TRUE(kova::test::WriteWav(path, ToneFrames(frames, frequency, amplitude)));
    return path;
  }
  std::string StripePath(const std::string& trackName) const {
    return dataFolder_ + "Stripes/" + trackName + ".tw2";
  }
  // Loads path and runs the disk step that opens it; takes the load events (1, then 2).
  // While event 2 is not taken the deck does not start its analysis.
  void Load(CSoundSource& deck, const std::string& path, bool takeLoadedEvent = true) {
    ASSERT_EQ(deck.OpenFileName(W(path), 0, nullptr, 1), 1);
    ASSERT_EQ(deck.TakeEventWord(), kDeckEventLoadRequested);
    RunDiskStep(deck);
    if (takeLoadedEvent) {
      ASSERT_EQ(deck.TakeEventWord(), kDeckEventLoaded);
    } else {
      ASSERT_EQ(deck.eventWord.load(), kDeckEventLoaded);
    }
    ASSERT_EQ(deck.IsLoaded(), 1);
  }
  // Drives disk steps until the analysis has finished (bounded); false on time-out.
  bool WaitForAnalysis(CSoundSource& deck) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      RunDiskStep(deck);
      if (deck.IsAnalysisDone() && deck.TakeEventWord() == kDeckEventAnalysisDone) return true;
      usleep(2000);
    }
    return false;
  }
  // A song record as the library stores it.
  static TQZDatabaseItem Record(const std::string& name, float bpm, int gainPresent) {
    TQZDatabaseItem item;
    item.name = W(name);
    item.bpm = bpm;
    item.pgain = -3.5f;
    item.pgain_present = gainPresent;
    return item;
  }

  kova::test::TempDir tmp_;
  std::string dataFolder_;
  wxString savedStripesDir_;
  std::unique_ptr<CSoundSource> deck_;
};

// Writes floats in host byte order, as a stripe file holds them.
inline void WriteFloats(const std::string& path, const std::vector<float>& values) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(values.data(), 4, values.size(), f), values.size());
  std::fclose(f);
}

// The deck's stripe as the display reads it now.
inline std::vector<float> StripeOf(CSoundSource& deck) {
  deck.StartUseDisplayData();
  std::vector<float> out;
  if (deck.GetStripeData()) {
    out.assign(deck.GetStripeData(), deck.GetStripeData() + deck.GetStripeCount());
  }
  deck.StopUseDisplayData();
  return out;
}

}  // namespace deck_test
