// A WAV or AIFF file written to the largest size its 32-bit header sizes count, or its folder
// keeps: the writer takes sound up to the last whole frame they count (6 h 45 min 47 s of
// 44100 Hz 16-bit stereo), refuses the block that would pass it, tells how many frames are
// left on the way, and closes the file with sizes that state all of it, as players read it.
// At the header's limit the sound is written for real, in large blocks; the test gives the
// disk back behind the writer as it goes (the file stays as long, with holes where the sound
// was), so it takes seconds. A folder's smaller limit is the process's own file-size limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/QZDecoderAif.h"
#include "codecs/QZDecoderWav.h"
#include "fixtures/FatStickRig.h"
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

// A folder that keeps smaller files than the header counts: the process's own file-size limit,
// which the system holds to as a FAT stick holds to its 4 GiB - 1 bytes (the frames of
// 16-bit stereo do not divide it). The writer takes sound up to the last whole frame the
// folder keeps after the header, refuses a block that would pass it whole (nothing of it is
// written), and closes the file with a header that states all of it.
TEST(PcmFileWriter, TakesSoundUpToTheLargestFileItsFolderKeepsHeaderIncluded) {
  constexpr int kFrames = 1000;
  for (const SizedFile& kind :
       {SizedFile{"short.wav", false, 44}, SizedFile{"short.aif", true, 54}}) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::string path = dir.file(kind.name);
    const unsigned long largestFile = kind.headerBytes + kFrames * 4 + 3;
    kova::test::ScopedFileSizeLimit limit(largestFile);
    if (!limit.active()) GTEST_SKIP() << "cannot limit the file size";
    CDecoderWAV wav(0);
    CDecoderAIF aif(0);
    CPcmFileCodec& writer = kind.aiff ? static_cast<CPcmFileCodec&>(aif) : wav;
    TDSPAudioFormat format{44100, 2, 16, 16, 0, 0};
    ASSERT_EQ(writer.Open(wxString::FromUTF8(path.c_str()), &format, 1), 1);
    EXPECT_EQ(writer.FramesLeft(), kFrames);

    // Frame f holds the samples f and -f, in the file's byte order.
    std::vector<unsigned char> frames(static_cast<size_t>(kFrames + 1) * 4);
    for (int f = 0; f <= kFrames; ++f) {
      for (int side = 0; side < 2; ++side) {
        const uint16_t v = static_cast<uint16_t>(side == 0 ? f : -f);
        unsigned char* at = &frames[static_cast<size_t>(f) * 4 + side * 2];
        at[kind.aiff ? 0 : 1] = static_cast<unsigned char>(v >> 8);
        at[kind.aiff ? 1 : 0] = static_cast<unsigned char>(v & 0xFF);
      }
    }
    char* data = reinterpret_cast<char*>(frames.data());
    EXPECT_EQ(writer.PutSamples(data, 600), 600);
    EXPECT_EQ(writer.FramesLeft(), kFrames - 600);
    EXPECT_EQ(writer.PutSamples(data + 600 * 4, kFrames - 600 + 1), 0)
        << "the block that would pass the largest file is refused whole";
    EXPECT_EQ(writer.FramesLeft(), kFrames - 600);
    EXPECT_EQ(writer.PutSamples(data + 600 * 4, kFrames - 600), kFrames - 600);
    EXPECT_EQ(writer.FramesLeft(), 0);
    EXPECT_EQ(writer.PutSamples(data + kFrames * 4, 1), 0) << "the file is full";
    writer.Close();

    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), kind.headerBytes + kFrames * 4u);
    const std::string header = FirstBytes(path, kind.headerBytes);
    ASSERT_EQ(header.size(), kind.headerBytes);
    EXPECT_EQ(ReadU32(header, 4, kind.aiff), kind.headerBytes - 8 + kFrames * 4u);
    if (kind.aiff) {
      EXPECT_EQ(ReadU32(header, 22, true), static_cast<uint32_t>(kFrames));
      EXPECT_EQ(ReadU32(header, 42, true), kFrames * 4u + 8);
    } else {
      EXPECT_EQ(ReadU32(header, 40, false), kFrames * 4u);
    }
    CDecoderWAV wavReader(0);
    CDecoderAIF aifReader(0);
    CBaseCodec& reader = kind.aiff ? static_cast<CBaseCodec&>(aifReader) : wavReader;
    TDSPAudioFormat read{};
    ASSERT_EQ(reader.Open(wxString::FromUTF8(path.c_str()), &read, 0), 1);
    ASSERT_EQ(read.totalFrames, kFrames);
    std::vector<unsigned char> back(static_cast<size_t>(kFrames) * 4);
    EXPECT_EQ(reader.GetSamples(reinterpret_cast<char*>(back.data()), kFrames, 0), kFrames);
    reader.Close();
    EXPECT_TRUE(std::equal(back.begin(), back.end(), frames.begin())) << "every frame as given";
  }
}

// A write the system cuts short after the file was opened (the disk filled up; here the
// process's file-size limit set late, two bytes into a frame): only the whole frames it took
// are counted and stated, the torn frame is not left at the end, and the file closes whole.
TEST(PcmFileWriter, AWriteCutShortCountsOnlyTheWholeFramesTheSystemTook) {
  constexpr int kTaken = 100;
  for (const SizedFile& kind :
       {SizedFile{"cut.wav", false, 44}, SizedFile{"cut.aif", true, 54}}) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::string path = dir.file(kind.name);
    CDecoderWAV wav(0);
    CDecoderAIF aif(0);
    CPcmFileCodec& writer = kind.aiff ? static_cast<CPcmFileCodec&>(aif) : wav;
    TDSPAudioFormat format{44100, 2, 16, 16, 0, 0};
    ASSERT_EQ(writer.Open(wxString::FromUTF8(path.c_str()), &format, 1), 1);
    std::vector<unsigned char> frames(static_cast<size_t>(2 * kTaken) * 4);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<unsigned char>(i * 7 + 1);
    {
      kova::test::ScopedFileSizeLimit limit(kind.headerBytes + kTaken * 4 + 2);
      if (!limit.active()) GTEST_SKIP() << "cannot limit the file size";
      EXPECT_EQ(writer.PutSamples(reinterpret_cast<char*>(frames.data()), 2 * kTaken), kTaken);
      EXPECT_EQ(writer.PutSamples(reinterpret_cast<char*>(frames.data()), 1), 0) << "full";
      writer.Close();
    }
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), kind.headerBytes + kTaken * 4u);
    const std::string header = FirstBytes(path, kind.headerBytes);
    ASSERT_EQ(header.size(), kind.headerBytes);
    EXPECT_EQ(ReadU32(header, 4, kind.aiff), kind.headerBytes - 8 + kTaken * 4u);
    EXPECT_EQ(ReadU32(header, kind.aiff ? 42 : 40, kind.aiff), kTaken * 4u + (kind.aiff ? 8 : 0));
    CDecoderWAV wavReader(0);
    CDecoderAIF aifReader(0);
    CBaseCodec& reader = kind.aiff ? static_cast<CBaseCodec&>(aifReader) : wavReader;
    TDSPAudioFormat read{};
    ASSERT_EQ(reader.Open(wxString::FromUTF8(path.c_str()), &read, 0), 1);
    ASSERT_EQ(read.totalFrames, kTaken);
    std::vector<unsigned char> back(static_cast<size_t>(kTaken) * 4);
    EXPECT_EQ(reader.GetSamples(reinterpret_cast<char*>(back.data()), kTaken, 0), kTaken);
    reader.Close();
    EXPECT_TRUE(std::equal(back.begin(), back.end(), frames.begin())) << "the frames as given";
  }
}

// On a FAT stick a file keeps 4 GiB - 1 bytes, header included: two frames fewer than the
// header counts, where a WAV or AIFF file would end at 4 GiB and some bytes.
TEST(PcmFileWriter, OnAFatStickAFileEndsWithinFourGibiBytesLessOne) {
  for (const SizedFile& kind :
       {SizedFile{"long.wav", false, 44}, SizedFile{"long.aif", true, 54}}) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("stick").c_str(), 0755), 0);
    kova::test::FatStickRig stick(dir.file("stick"));
    ASSERT_TRUE(stick.active());
    const int64_t onAStick = (int64_t{0xFFFFFFFF} - kind.headerBytes) / 4;
    const int64_t elsewhere = (int64_t{0xFFFFFFFF} - (kind.headerBytes - 8)) / 4;
    ASSERT_EQ(elsewhere - onAStick, 2);
    for (const std::string& folder : {dir.file("stick"), dir.path()}) {
      CDecoderWAV wav(0);
      CDecoderAIF aif(0);
      CPcmFileCodec& writer = kind.aiff ? static_cast<CPcmFileCodec&>(aif) : wav;
      TDSPAudioFormat format{44100, 2, 16, 16, 0, 0};
      const std::string path = folder + "/" + kind.name;
      ASSERT_EQ(writer.Open(wxString::FromUTF8(path.c_str()), &format, 1), 1);
      EXPECT_EQ(writer.FramesLeft(), folder == dir.path() ? elsewhere : onAStick) << path;
      writer.Close();
    }
  }
}

}  // namespace
