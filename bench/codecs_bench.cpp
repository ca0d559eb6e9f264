// Decoding speed of the codec front end against FFmpeg's own decode of the
// same files, in the same run: a 5-minute MP3 and FLAC (made once with ffmpeg
// in /tmp), read as 44100 Hz stereo in blocks of 4410 frames the way a deck
// reads them (16-bit and float), and decoded by libavformat/libavcodec with
// libswresample to 16-bit stereo 44100 Hz (what `ffmpeg -f s16le -ac 2 -ar
// 44100` does), and by the ffmpeg program itself to a null sink.
//
// Counters: "x_realtime" (seconds of audio per second of decoding) and
// "vs_ffmpeg" (this benchmark's time / the libav decode's time of the same
// file, measured just before it). Both use the fastest of the iterations, so
// other load on the machine disturbs them less. The figure to beat:
// vs_ffmpeg <= 1.2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "codecs/QZCodecs.h"

namespace {

constexpr int kSeconds = 300;
constexpr int kBlock = 4410;
const char* const kFolder = "/tmp/kova-codecs-bench";

// The bench file of the given extension, made once (music-like: two tones,
// a beat and some noise, so the encoders have work to do).
std::string BenchFile(const std::string& ext, const std::string& codecOptions) {
  const std::string path = std::string(kFolder) + "/five_minutes." + ext;
  FILE* f = fopen(path.c_str(), "rb");
  if (f) {
    fclose(f);
    return path;
  }
  std::system((std::string("mkdir -p ") + kFolder).c_str());
  char cmd[1024];
  snprintf(
      cmd, sizeof(cmd),
      "ffmpeg -nostdin -v error -y -f lavfi -i "
      "'aevalsrc=0.3*sin(2*PI*440*t)+0.2*sin(2*PI*97*t)*lt(mod(t\\,0.5)\\,0.1)+0.05*(random(0)-0.5)"
      "|0.3*sin(2*PI*660*t)+0.05*(random(1)-0.5):s=44100:d=%d' %s '%s.part.%s' && mv "
      "'%s.part.%s' '%s'",
      kSeconds, codecOptions.c_str(), path.c_str(), ext.c_str(), path.c_str(), ext.c_str(),
      path.c_str());
  if (std::system(cmd) != 0) return std::string();
  return path;
}

const std::string& Mp3() {
  static const std::string p = BenchFile("mp3", "-c:a libmp3lame -b:a 192k");
  return p;
}
const std::string& Flac() {
  static const std::string p = BenchFile("flac", "-c:a flac");
  return p;
}

// Seconds per iteration of the libav decode, by file.
std::map<std::string, double>& Baselines() {
  static std::map<std::string, double> b;
  return b;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// FFmpeg's own decode: every packet decoded and converted to 16-bit stereo
// 44100 Hz. Returns the frames delivered.
int64_t LibavDecode(const std::string& path, int64_t& checksum) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(fmt, nullptr);
  const int idx = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVStream* st = fmt->streams[idx];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, st->codecpar);
  dec->pkt_timebase = st->time_base;
  avcodec_open2(dec, codec, nullptr);
  SwrContext* swr = nullptr;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 44100, &dec->ch_layout, dec->sample_fmt,
                      dec->sample_rate, 0, nullptr);
  swr_init(swr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<int16_t> out(2 * 65536);
  int64_t frames = 0;
  auto drain = [&] {
    while (avcodec_receive_frame(dec, frame) == 0) {
      uint8_t* o[1] = {reinterpret_cast<uint8_t*>(out.data())};
      const int n = swr_convert(swr, o, 65536, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
      if (n > 0) {
        frames += n;
        checksum += out[0] + out[2 * n - 1];
      }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == idx && avcodec_send_packet(dec, pkt) >= 0) drain();
    av_packet_unref(pkt);
  }
  avcodec_send_packet(dec, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  swr_free(&swr);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return frames;
}

void BM_FfmpegLibav(benchmark::State& state, const std::string& (*file)()) {
  const std::string& path = file();
  if (path.empty()) {
    state.SkipWithError("cannot make the bench file with ffmpeg");
    return;
  }
  int64_t checksum = 0;
  double best = 1e30;
  for (auto _ : state) {
    const double t0 = Now();
    const int64_t frames = LibavDecode(path, checksum);
    best = std::min(best, Now() - t0);
    if (frames < int64_t{44100} * (kSeconds - 1)) state.SkipWithError("short decode");
  }
  benchmark::DoNotOptimize(checksum);
  Baselines()[path] = best;
  state.counters["x_realtime"] = kSeconds / best;
}

void BM_FfmpegProgram(benchmark::State& state, const std::string& (*file)()) {
  const std::string& path = file();
  if (path.empty()) {
    state.SkipWithError("cannot make the bench file with ffmpeg");
    return;
  }
  const std::string cmd =
      "ffmpeg -nostdin -v error -i '" + path + "' -f s16le -ac 2 -ar 44100 - > /dev/null";
  double best = 1e30;
  for (auto _ : state) {
    const double t0 = Now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    best = std::min(best, Now() - t0);
  }
  state.counters["x_realtime"] = kSeconds / best;
  state.counters["vs_ffmpeg"] = best / Baselines()[path];
}

void BM_FrontEnd(benchmark::State& state, const std::string& (*file)(), bool shortSamples) {
  const std::string& path = file();
  if (path.empty()) {
    state.SkipWithError("cannot make the bench file with ffmpeg");
    return;
  }
  std::vector<short> shorts(kBlock * 2);
  std::vector<float> floats(kBlock * 2);
  double best = 1e30;
  float checksum = 0;
  for (auto _ : state) {
    const double t0 = Now();
    CMasterCodec codec(0);
    TDSPAudioFormat wanted = {44100, 2, 16, 16, 0, 0};
    if (!codec.Open(wxString::FromUTF8(path.c_str()), &wanted, 0, 88200)) {
      state.SkipWithError("front end cannot open the file");
      break;
    }
    for (int pos = 0; pos < wanted.totalFrames; pos += kBlock) {
      if (shortSamples) {
        codec.GetSamplesShort(shorts.data(), kBlock, pos);
        checksum += shorts[0];
      } else {
        codec.GetSamples(floats.data(), kBlock, pos);
        checksum += floats[0];
      }
    }
    codec.Close();
    best = std::min(best, Now() - t0);
  }
  benchmark::DoNotOptimize(checksum);
  state.counters["x_realtime"] = kSeconds / best;
  state.counters["vs_ffmpeg"] = best / Baselines()[path];
}

}  // namespace

BENCHMARK_CAPTURE(BM_FfmpegLibav, mp3, Mp3)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FfmpegProgram, mp3, Mp3)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FrontEnd, short16_mp3, Mp3, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_FrontEnd, float_mp3, Mp3, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FfmpegLibav, flac, Flac)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FfmpegProgram, flac, Flac)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FrontEnd, short16_flac, Flac, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_FrontEnd, float_flac, Flac, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK_MAIN();
