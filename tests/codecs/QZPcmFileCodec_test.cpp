// A WAV or AIFF file written to the largest size its 32-bit header sizes count: the writer
// takes sound up to the last whole frame they count (6 h 45 min 47 s of 44100 Hz 16-bit
// stereo), refuses the block that would pass it, tells how many frames are left on the way,
// and closes the file with sizes that state all of it, as players read it. The sound is
// written for real, in large blocks; the test gives the disk back behind the writer as it
// goes (the file stays as long, with holes where the sound was), so it takes seconds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/QZDecoderAif.h"
#include "codecs/QZDecoderWav.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"

namespace {

using kova::test::TempDir;

uint32_t ReadU32(const std::string& bytes, size_t at, bool bigEndian) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t b = static_cast<unsigned char>(bytes[at + i]);
    v |= bigEndian ? b << (8 * (3 - i)) : b << (8 * i);
  }
  return v;
}

std::string FirstBytes(const std::string& path, size_t n) {
  std::string bytes(n, '\0');
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::string();
  bytes.resize(std::fread(&bytes[0], 1, n, f));
  std::fclose(f);
  return bytes;
}

struct SizedFile {
  const char* name;
  bool aiff;
  uint32_t headerBytes;
};

TEST(PcmFileWriter, TakesSoundUpToTheLargestSizeItsHeaderCountsAndStatesIt) {
  constexpr int kFrameBytes = 4;                 // 16-bit stereo
  constexpr int kBlockFrames = 8 * 1024 * 1024;  // 32 MiB a block
  constexpr off_t kGiveBackEvery = 256 << 20;
  const std::vector<char> block(static_cast<size_t>(kBlockFrames) * kFrameBytes, 0);
  for (const SizedFile& kind :
       {SizedFile{"long.wav", false, 44}, SizedFile{"long.aif", true, 54}}) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::string path = dir.file(kind.name);
    CDecoderWAV wav(0);
    CDecoderAIF aif(0);
    CPcmFileCodec& writer = kind.aiff ? static_cast<CPcmFileCodec&>(aif) : wav;
    TDSPAudioFormat format{44100, 2, 16, 16, 0, 0};
    ASSERT_EQ(writer.Open(wxString::FromUTF8(path.c_str()), &format, 1), 1);
    // The RIFF or FORM size counts the file but its first eight bytes in 32 bits.
    const int64_t largest = (int64_t{0xFFFFFFFF} - (kind.headerBytes - 8)) / kFrameBytes;
    EXPECT_EQ(writer.FramesLeft(), largest);

    const int giveBack = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(giveBack, 0);
    int64_t written = 0;
    off_t givenBack = 4096;
    while (writer.FramesLeft() >= kBlockFrames) {
      ASSERT_EQ(writer.PutSamples(const_cast<char*>(block.data()), kBlockFrames), kBlockFrames)
          << "after " << written << " frames";
      written += kBlockFrames;
      const off_t end = (kind.headerBytes + written * kFrameBytes) & ~off_t{4095};
      if (end - givenBack >= kGiveBackEvery) {
        ASSERT_EQ(fallocate(giveBack, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, givenBack,
                            end - givenBack),
                  0)
            << "the disk is not given back behind the writer";
        givenBack = end;
      }
      EXPECT_EQ(writer.FramesLeft(), largest - written);
    }
    const int rest = static_cast<int>(writer.FramesLeft());
    ASSERT_GT(rest, 0);
    EXPECT_EQ(writer.PutSamples(const_cast<char*>(block.data()), rest + 1), 0)
        << "the block that would pass the largest size is refused whole";
    EXPECT_EQ(writer.FramesLeft(), rest);
    EXPECT_EQ(writer.PutSamples(const_cast<char*>(block.data()), rest), rest);
    EXPECT_EQ(writer.FramesLeft(), 0);
    EXPECT_EQ(writer.PutSamples(const_cast<char*>(block.data()), 1), 0) << "the file is full";
    writer.Close();
    EXPECT_EQ(writer.FramesLeft(), 0) << "closed";
    close(giveBack);

    const uint64_t dataBytes = static_cast<uint64_t>(largest) * kFrameBytes;
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), kind.headerBytes + dataBytes);
    const std::string header = FirstBytes(path, kind.headerBytes);
    ASSERT_EQ(header.size(), kind.headerBytes);
    EXPECT_EQ(ReadU32(header, 4, kind.aiff), kind.headerBytes - 8 + dataBytes);
    if (kind.aiff) {
      EXPECT_EQ(ReadU32(header, 22, true), static_cast<uint64_t>(largest));
      EXPECT_EQ(ReadU32(header, 42, true), dataBytes + 8);
    } else {
      EXPECT_EQ(ReadU32(header, 40, false), dataBytes);
    }
    // As readers find it: all of it.
    CDecoderWAV wavReader(0);
    CDecoderAIF aifReader(0);
    CBaseCodec& reader = kind.aiff ? static_cast<CBaseCodec&>(aifReader) : wavReader;
    TDSPAudioFormat read{};
    ASSERT_EQ(reader.Open(wxString::FromUTF8(path.c_str()), &read, 0), 1);
    EXPECT_EQ(read.totalFrames, largest);
    reader.Close();
    const std::string probed = kova::test::ToolOutput(
        "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + path +
        "' 2>/dev/null");
    EXPECT_NEAR(std::atof(probed.c_str()), static_cast<double>(largest) / 44100, 0.01)
        << "ffprobe: " << probed;
    EXPECT_EQ(unlink(path.c_str()), 0);
  }
}

}  // namespace
