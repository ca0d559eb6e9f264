#pragma once
// Audio files for the codec tests, made with ffmpeg at test time into one
// folder per test program, and what ffmpeg itself decodes from them.
#include <zip.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"

namespace codectest {

// Tones of the test files: channel c of a file carries kToneHz[c] at kToneAmp[c].
constexpr double kToneHz[6] = {440.0, 660.0, 550.0, 330.0, 770.0, 880.0};
constexpr double kToneAmp[6] = {0.5, 0.4, 0.3, 0.25, 0.35, 0.45};

inline const std::string& FixtureDir() {
  static kova::test::TempDir dir;
  return dir.path();
}

// aevalsrc expression list for `channels` tone channels.
inline std::string ToneExprs(int channels) {
  std::string exprs;
  for (int c = 0; c < channels; ++c) {
    char one[96];
    snprintf(one, sizeof(one), "%s%.3f*sin(2*PI*%.1f*t)", c ? "|" : "", kToneAmp[c], kToneHz[c]);
    exprs += one;
  }
  return exprs;
}

// Makes (once per program) FixtureDir()/name: `seconds` of the tones at `rate`
// with `channels` channels, encoded with the given ffmpeg output options.
// Returns the path, or "" when ffmpeg failed.
inline std::string MakeToneFile(const std::string& name, int rate, int channels, double seconds,
                                const std::string& outputOptions) {
  static std::mutex mutex;
  static std::map<std::string, std::string> made;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  const std::string path = FixtureDir() + "/" + name;
  const char* layout = channels == 1 ? "mono" : channels == 2 ? "stereo" : "5.1";
  char cmd[2048];
  snprintf(cmd, sizeof(cmd),
           "ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=%s:s=%d:d=%.3f:c=%s' %s '%s'",
           ToneExprs(channels).c_str(), rate, seconds, layout, outputOptions.c_str(), path.c_str());
  const std::string result = kova::test::RunTool(cmd) == 0 ? path : std::string();
  made[name] = result;
  return result;
}

// ffmpeg's own decode of a file as interleaved 16-bit samples (extra options
// go before the output format, e.g. "-ar 44100").
inline std::vector<int16_t> FfmpegDecodeS16(const std::string& path,
                                            const std::string& options = "") {
  const std::string bytes =
      kova::test::ToolOutput("ffmpeg -nostdin -v error -i '" + path + "' " + options + " -f s16le -");
  std::vector<int16_t> samples(bytes.size() / 2);
  if (!samples.empty()) memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

inline std::vector<float> FfmpegDecodeF32(const std::string& path,
                                          const std::string& options = "") {
  const std::string bytes =
      kova::test::ToolOutput("ffmpeg -nostdin -v error -i '" + path + "' " + options + " -f f32le -");
  std::vector<float> samples(bytes.size() / 4);
  if (!samples.empty()) memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

// One channel of interleaved float frames as a test signal.
inline kova::test::Signal ChannelOf(const std::vector<float>& interleaved, int channels,
                                    int channel, int rate, size_t from = 0, size_t frames = 0) {
  kova::test::Signal s;
  s.sampleRate = rate;
  s.channels = 1;
  const size_t total = interleaved.size() / channels;
  if (frames == 0 || from + frames > total) frames = total > from ? total - from : 0;
  s.samples.resize(frames);
  for (size_t i = 0; i < frames; ++i) s.samples[i] = interleaved[(from + i) * channels + channel];
  return s;
}

struct ZipEntry {
  std::string name;  // as stored, folders included; ending in '/' for a folder entry
  std::string bytes;
};

// Writes a zip archive with minizip (deflated entries, all dated 2011-03-04 05:06:08; zip times
// have 2 s steps).
inline bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) return false;
  bool ok = true;
  for (const ZipEntry& e : entries) {
    zip_fileinfo info = {};
    info.tmz_date.tm_year = 2011;
    info.tmz_date.tm_mon = 2;
    info.tmz_date.tm_mday = 4;
    info.tmz_date.tm_hour = 5;
    info.tmz_date.tm_min = 6;
    info.tmz_date.tm_sec = 8;
    ok = ok && zipOpenNewFileInZip64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
    if (ok && !e.bytes.empty()) {
      ok = zipWriteInFileInZip(zf, e.bytes.data(), static_cast<unsigned>(e.bytes.size())) == ZIP_OK;
    }
    ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
  }
  return zipClose(zf, nullptr) == ZIP_OK && ok;
}

}  // namespace codectest
