#pragma once
// Pieces the WAV and AIFF tests share: repeatable byte patterns, reading all a codec
// delivers, and files made by sox or ffmpeg.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/QZBaseCodec.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"

namespace codectest {

// n bytes of a fixed pseudo-random pattern.
inline std::string PatternBytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

// Everything the codec delivers, read in chunks that continue with start -1.
inline std::string ReadAll(CBaseCodec& codec, int bytesPerFrame, int chunkFrames = 1000) {
  std::string out;
  std::vector<char> buf(static_cast<size_t>(chunkFrames) * bytesPerFrame);
  for (;;) {
    const int got = codec.GetSamples(buf.data(), chunkFrames, -1);
    if (got <= 0) break;
    out.append(buf.data(), static_cast<size_t>(got) * bytesPerFrame);
  }
  return out;
}

// The frame count sox reports for a file; -1 when it cannot tell.
inline int SoxFrames(const kova::test::TempDir& dir, const std::string& path) {
  const std::string out = dir.file("soxi.txt");
  if (kova::test::RunTool("soxi -s '" + path + "' > '" + out + "'") != 0) return -1;
  return std::stoi(kova::test::ReadFileBytes(out));
}

// Runs a tool command whose "OUT" stands for the file to make, as dir/name; returns
// the file's path, or "" when the tool failed.
inline std::string MakeWithTool(const kova::test::TempDir& dir, const std::string& name,
                                std::string command) {
  const std::string path = dir.file(name);
  command.replace(command.find("OUT"), 3, "'" + path + "'");
  return kova::test::RunTool(command) == 0 ? path : "";
}

}  // namespace codectest
