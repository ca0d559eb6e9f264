// Two real decks for the period benchmarks: a 30-second track (a chord with a little
// noise) written to a temporary folder, loaded on decks A and B through their own disk
// step, both playing off their nominal speed with key lock on, so every period runs the
// key lock's splice and its correlation search. Keep() moves a deck back before it
// reaches the end of the track, so a benchmark can run any number of periods.
#pragma once

#include <stdlib.h>
#include <unistd.h>
#include <wx/string.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dsp/QZSoundCore.h"

namespace bench_decks {

constexpr int kTrackSeconds = 30;

inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
inline void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8));
}

// A 16-bit stereo WAV file of a three-note chord on `root` Hz with a little noise, swelling on
// each beat at 120 BPM. Both channels carry it alike: the waveform shows their sum, so a
// track whose channels cancel would scroll a flat line and cost the display less than music.
inline bool WriteChordTrack(const std::string& path, double root) {
  const int frames = 44100 * kTrackSeconds;
  std::string out;
  out += "RIFF";
  Put32(out, 36 + 4u * frames);
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, 2);
  Put32(out, 44100);
  Put32(out, 44100 * 4);
  Put16(out, 4);
  Put16(out, 16);
  out += "data";
  Put32(out, 4u * frames);
  uint32_t noise = 1;
  for (int i = 0; i < frames; ++i) {
    const double t = i / 44100.0;
    noise = noise * 1664525u + 1013904223u;
    const double beat = 0.4 + 0.6 * std::exp(-std::fmod(t, 0.5) / 0.08);
    const double v =
        beat * (0.2 * std::sin(2 * M_PI * root * t) + 0.15 * std::sin(2 * M_PI * root * 1.26 * t) +
                0.15 * std::sin(2 * M_PI * root * 1.498 * t)) +
        0.05 * ((noise >> 8) / 8388608.0 - 1.0);
    const int16_t s = static_cast<int16_t>(std::lrint(v * 32767.0));
    Put16(out, static_cast<uint16_t>(s));
    Put16(out, static_cast<uint16_t>(s));
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

class TwoDecks {
 public:
  // Deck A at +4 %, deck B at -3 %, both with key lock.
  TwoDecks() {
    char folder[] = "/tmp/kova-bench-decks-XXXXXX";
    if (!mkdtemp(folder)) {
      error_ = "no temporary folder";
      return;
    }
    folder_ = folder;
    const int pitch[2] = {400, -300};  // Playing() expects these speeds
    const double root[2] = {220.0, 246.9};
    for (int d = 0; d < 2; ++d) {
      const std::string track = folder_ + (d == 0 ? "/a.wav" : "/b.wav");
      if (!WriteChordTrack(track, root[d])) {
        error_ = "cannot write a track";
        return;
      }
      decks_[d] = std::make_unique<CSoundSource>(d, wxString::FromUTF8(folder_.c_str()) + "/");
      CSoundSource& deck = *decks_[d];
      deck.AutomaticallyCalculateAutoCUEPointAfterLoading(0);
      deck.OpenFileName(wxString::FromUTF8(track.c_str()), 0, nullptr, 0);
      for (int step = 0; step < 100 && deck.GetLoadingProgressPercent() < 100; ++step) {
        while (!deck.DiskThreadStep()) usleep(1000);
      }
      if (deck.GetLoadingProgressPercent() != 100) {
        error_ = "a track did not load";
        return;
      }
      deck.SetMasterTempo(1);
      deck.SetPitch(pitch[d]);
      deck.SetPositionAsync(44100.0 * (1 + d));
      deck.PlayPause(1);
      // Half a second gets past the speed ramp, so every timed period runs at speed.
      std::vector<float> scratch(2 * 441);
      for (int i = 0; i < 50; ++i) deck.GetSamples(scratch.data(), 441);
    }
  }
  ~TwoDecks() {
    for (auto& d : decks_) d.reset();
    if (!folder_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(folder_, ec);
    }
  }
  TwoDecks(const TwoDecks&) = delete;
  TwoDecks& operator=(const TwoDecks&) = delete;

  // Null when the decks are ready, else what went wrong.
  const char* Error() const { return error_; }
  CSoundSource* Deck(int d) { return decks_[d].get(); }

  // Both decks are playing at their speed (after the ramp) and have left their start.
  bool Playing() const {
    const double speed[2] = {1.04, 0.97};
    for (int d = 0; d < 2; ++d) {
      if (!decks_[d] || !decks_[d]->playing.load()) return false;
      if (std::fabs(decks_[d]->currentSpeed.load() - speed[d]) > 1e-9) return false;
      if (decks_[d]->GetPosition() == 44100.0 * (1 + d)) return false;
    }
    return true;
  }

  // Moves a deck near the end of the track back to its second second.
  void Keep() {
    for (auto& d : decks_) {
      if (d && d->GetPosition() > 44100.0 * (kTrackSeconds - 3)) d->SetPositionAsync(44100.0);
    }
  }

 private:
  std::string folder_;
  std::unique_ptr<CSoundSource> decks_[2];
  const char* error_ = nullptr;
};

}  // namespace bench_decks
