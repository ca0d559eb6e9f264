// Track analysis speed in multiples of real time (counter "x_realtime"): a
// 5-minute track analysed from frames already decoded, its two halves (the block
// intake, and the finish with the tempo search and beat marks), and the whole job
// with decoding through the codec front end from a WAV and an MP3 file, as the
// batch analysis does it. One thread throughout.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/QZCodecs.h"
#include "dsp/QZAccelerate.h"
#include "dsp/QZAudioDetectionOndrel.h"

namespace {

constexpr int kSeconds = 300;
constexpr int kFrames = 44100 * kSeconds;
// The stripe holds 441 values per second, one for every 100 frames: 13,230,000 frames give 132,300
// values.
constexpr int kCount = 441 * kSeconds;

// A 128 BPM click track over quiet noise, 16-bit stereo.
const std::vector<short>& Track() {
  // Built on the first call and shared afterwards; the benchmarks reach it ahead of their loops,
  // so the synthesis is not timed.
  static const std::vector<short> pcm = [] {
    std::vector<short> out(static_cast<size_t>(kFrames) * 2);
    uint32_t state = 1;
    const double beat = 44100.0 * 60.0 / 128.0;
    for (int i = 0; i < kFrames; ++i) {
      // The unsigned product wraps, and the fixed seed gives the same noise on each run. The top
      // 24 bits divided by 2^23, less 1, run from -1 to just under 1.
      state = state * 1664525u + 1013904223u;
      double v = 0.05 * ((state >> 8) / 8388608.0 - 1.0);
      const double sinceBeat = std::fmod(i, beat);
      // A click lasts 882 frames, or 20 ms: twenty whole cycles of 1000 Hz decaying towards e^-6,
      // about 0.0025, so it ends without a step.
      if (sinceBeat < 882)
        v += 0.8 * std::exp(-6.0 * sinceBeat / 882) *
             std::sin(2 * M_PI * 1000.0 * sinceBeat / 44100);
      const short s = static_cast<short>(std::clamp(std::lrint(v * 32767.0), -32768L, 32767L));
      out[2 * static_cast<size_t>(i)] = out[2 * static_cast<size_t>(i) + 1] = s;
    }
    return out;
  }();
  return pcm;
}

// Starts a fresh analysis and hands it the track one second at a time: 88200 interleaved shorts
// are 44100 stereo frames, and block b goes with the stripe from value 441 * b. So pcm needs
// kFrames stereo frames and stripe at least kCount values.
void Feed(QZAudioDetectionOndrel& analyser, const short* pcm, std::vector<float>& stripe) {
  analyser.resetAndStartProcessing(kFrames, 0);
  for (int b = 0; b < kSeconds; ++b)
    analyser.process(const_cast<short*>(pcm) + static_cast<size_t>(b) * 88200, 44100, 2,
                     stripe.data() + b * 441, 0);
}

void SetCounters(benchmark::State& state, QZAudioDetectionOndrel& analyser) {
  // The library multiplies this by the iterations and divides by the wall time, since the
  // benchmarks ask for real time: 300 s of audio at 0.5 s per iteration reads 600.
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bpm"] = analyser.getAverageBPM();
}

void BM_AnalysisOfDecodedFrames(benchmark::State& state) {
  ACC_DetectCPU();
  const std::vector<short>& pcm = Track();
  QZAudioDetectionOndrel analyser;
  analyser.setMarkValues(55, 65);
  std::vector<float> stripe(kCount + 1);
  for (auto _ : state) {
    // The finish of the previous iteration left its marks here, so each pass starts from zeros;
    // the fill is inside the timed part.
    std::fill(stripe.begin(), stripe.end(), 0.0f);
    Feed(analyser, pcm.data(), stripe);
    benchmark::DoNotOptimize(analyser.detectAudioFeatures(stripe.data(), kCount));
  }
  SetCounters(state, analyser);
}
BENCHMARK(BM_AnalysisOfDecodedFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalysisBlockIntake(benchmark::State& state) {
  ACC_DetectCPU();
  const std::vector<short>& pcm = Track();
  QZAudioDetectionOndrel analyser;
  std::vector<float> stripe(kCount + 1);
  for (auto _ : state) {
    Feed(analyser, pcm.data(), stripe);
    benchmark::ClobberMemory();
  }
  // No bpm here, since this benchmark does not run the finish that searches for the tempo.
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AnalysisBlockIntake)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalysisFinish(benchmark::State& state) {
  ACC_DetectCPU();
  const std::vector<short>& pcm = Track();
  QZAudioDetectionOndrel analyser;
  analyser.setMarkValues(55, 65);
  std::vector<float> fed(kCount + 1), stripe;
  // One intake serves all the iterations: the loop restores only the stripe, while the analyser's
  // own state carries over from one finish to the next.
  Feed(analyser, pcm.data(), fed);
  for (auto _ : state) {
    state.PauseTiming();
    stripe = fed;  // the finish writes its marks into the stripe
    state.ResumeTiming();
    benchmark::DoNotOptimize(analyser.detectAudioFeatures(stripe.data(), kCount));
  }
  SetCounters(state, analyser);
}
BENCHMARK(BM_AnalysisFinish)->Unit(benchmark::kMillisecond)->UseRealTime();

// The track as a file: 0 a 16-bit WAV, 1 an MP3 (192 kbit/s, made with ffmpeg).
std::string TrackFile(int kind) {
  static std::string folder;
  if (folder.empty()) {
    char pattern[] = "/tmp/kova-analysis-bench-XXXXXX";
    if (!mkdtemp(pattern)) return std::string();
    folder = pattern;
    // Registered after folder is constructed, so it runs before folder is destroyed and can still
    // read the path.
    std::atexit([] { std::system(("rm -rf '" + folder + "'").c_str()); });
  }
  const std::string wav = folder + "/track.wav";
  const std::string mp3 = folder + "/track.mp3";
  if (access(wav.c_str(), R_OK) != 0) {
    FILE* f = std::fopen(wav.c_str(), "wb");
    if (!f) return std::string();
    const std::vector<short>& pcm = Track();
    const uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
    // Both helpers write the machine's own byte order, which matches WAV on a little-endian
    // machine.
    auto put32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto put16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    put32(36 + data);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(16);
    put16(1);
    put16(2);
    put32(44100);
    put32(44100 * 4);
    put16(4);
    put16(16);
    std::fwrite("data", 1, 4, f);
    put32(data);
    std::fwrite(pcm.data(), 2, pcm.size(), f);
    std::fclose(f);
  }
  if (kind == 0) return wav;
  if (access(mp3.c_str(), R_OK) != 0) {
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + wav +
                                "' -codec:a libmp3lame -b:a 192k '" + mp3 + "'";
    // A failed encode gives an empty path, which the benchmark reports as an error; the WAV case
    // has returned by now and needs no ffmpeg.
    if (std::system(command.c_str()) != 0) return std::string();
  }
  return mp3;
}

void BM_AnalysisWithDecoding(benchmark::State& state) {
  ACC_DetectCPU();
  const std::string path = TrackFile(static_cast<int>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("could not make the track file");
    return;
  }
  QZAudioDetectionOndrel analyser;
  analyser.setMarkValues(55, 65);
  std::vector<short> block(88200);
  std::vector<float> stripe;
  int frames = 0;
  for (auto _ : state) {
    // What the batch analysis does for one file.
    CMasterCodec codec(kCodecOwnerAnalysis);
    // Open gets the wanted format in this struct and totalFrames is read back from it, so the
    // sizes below follow the opened file and not kFrames.
    TDSPAudioFormat format{44100, 2, 32, 32, 0, 0};
    if (!codec.Open(wxString::FromUTF8(path.c_str()), &format, 0, 88200)) {
      state.SkipWithError("the codec front end did not open the track");
      return;
    }
    frames = format.totalFrames;
    // Rounds up: 13,230,000 frames make 300 blocks, and one frame more would make 301, the last
    // asking for a single frame.
    const int blocks = (frames + 44099) / 44100;
    const int count = blocks * 441;
    stripe.assign(static_cast<size_t>(count) + 1, 0.0f);
    analyser.resetAndStartProcessing(frames, 0);
    for (int b = 0; b < blocks; ++b) {
      const int want = std::min(44100, frames - 44100 * b);
      // After a short read only the frames received are analysed; a block that yields none keeps
      // its zeros in the stripe.
      const int got = codec.GetSamplesShort(block.data(), want, 44100 * b);
      if (got > 0) analyser.process(block.data(), got, 2, stripe.data() + 441 * b, 0);
    }
    codec.Close();
    benchmark::DoNotOptimize(analyser.detectAudioFeatures(stripe.data(), count));
  }
  state.counters["x_realtime"] =
      benchmark::Counter(frames / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bpm"] = analyser.getAverageBPM();
  state.SetLabel(state.range(0) == 0 ? "wav" : "mp3");
}
BENCHMARK(BM_AnalysisWithDecoding)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Stands outside the unnamed namespace because the macro defines main, which has to be at global
// scope.
BENCHMARK_MAIN();
