// The karaoke pictures' scaler: a song's CD+G pictures written here packet by packet, read as
// FFmpeg's decoder gives them and scaled by the scaler, one after the other as a song plays,
// are the pictures FFmpeg's bilinear scaler makes of them (which the decoder used before),
// pixel by pixel within a step, at the video window's size and at a larger one.
#include "codecs/QZPictureScaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/CdgPictures.h"
#include "fixtures/CdgWriter.h"
#include "fixtures/TempDir.h"

namespace {

using kova::test::CdgWriter;
using kova::test::Rgb4;

// A second and a half of a song's screen: a palette, the screen cleared, a few words' tiles
// (packets that draw nothing between them), then a tile at every packet in two colours
// (glyph-like bits), a new palette, the screen cleared and drawn again.
std::string SongCdg() {
  const int packets = 450;
  CdgWriter w(packets);
  const Rgb4 colours[8] = {{0, 0, 2},   {15, 15, 15}, {15, 0, 0},  {0, 15, 0},
                           {0, 0, 15},  {15, 15, 0},  {8, 4, 2},   {0, 15, 15}};
  const Rgb4 others[8] = {{2, 0, 0},  {0, 15, 15}, {15, 0, 15}, {9, 9, 9},
                          {4, 8, 12}, {15, 8, 0},  {1, 14, 3},  {7, 0, 7}};
  w.LoadColours(0, false, colours);
  w.MemoryPreset(1, 0);
  for (int packet = 2, i = 0; packet < packets; ++i, ++packet) {
    if (packet == 200) {
      w.LoadColours(packet, false, others);
    } else if (packet == 300) {
      w.MemoryPreset(packet, 4);
    } else if (packet < 80 && packet % 7 != 0) {
      // Packets that draw nothing, as most of a song's are between its words.
    } else {
      uint8_t bits[12];
      for (int b = 0; b < 12; ++b) bits[b] = static_cast<uint8_t>((i * 7 + b * 13) & 0x3F);
      w.TileBlock(packet, i % 8, (i / 8 + 1) % 8, 1 + (i / 48) % 16, 1 + i % 48, bits);
    }
  }
  return w.bytes();
}

struct Size {
  int width, height;
};

void PrintTo(const Size& size, std::ostream* out) {
  *out << size.width << " x " << size.height;
}

class PictureScaler : public testing::TestWithParam<Size> {};

TEST_P(PictureScaler, ASongsPicturesAreFfmpegsBilinearOnesWithinAStep) {
  kova::test::TempDir dir;
  dir.write("Song.cdg", SongCdg());
  kova::test::CdgPictures pictures(dir.file("Song.cdg"));
  ASSERT_TRUE(pictures.ok());
  const Size size = GetParam();
  const size_t bytes = static_cast<size_t>(size.width) * size.height * 4;
  std::vector<uint8_t> ours(bytes), theirs(bytes);
  CPictureScaler scaler;
  SwsContext* ffmpeg = nullptr;
  int count = 0, worst = 0, worstPicture = -1;
  size_t worstAt = 0;
  while (const AVFrame* picture = pictures.Next()) {
    ASSERT_EQ(picture->format, AV_PIX_FMT_PAL8);
    // A slot of the renderer's ring holds an older picture when it is written again.
    std::fill(ours.begin(), ours.end(), static_cast<uint8_t>(count * 37));
    ASSERT_TRUE(scaler.Scale(picture->data[0], picture->linesize[0], picture->width,
                             picture->height, reinterpret_cast<const uint32_t*>(picture->data[1]),
                             ours.data(), size.width * 4, size.width, size.height));
    ASSERT_TRUE(kova::test::ScaleWithFfmpeg(ffmpeg, *picture, theirs.data(), size.width,
                                            size.height));
    for (size_t i = 0; i < bytes; ++i) {
      const int apart = std::abs(ours[i] - theirs[i]);
      if (apart > worst) {
        worst = apart;
        worstPicture = count;
        worstAt = i;
      }
    }
    ++count;
  }
  sws_freeContext(ffmpeg);
  EXPECT_GT(count, 350) << "the song's drawing packets each make a picture";
  EXPECT_LE(worst, 2) << "picture " << worstPicture << ", pixel (" << worstAt / 4 % size.width
                      << ", " << worstAt / 4 / size.width << "), part " << worstAt % 4;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureScaler,
                         testing::Values(Size{400, 300}, Size{640, 480}),
                         [](const testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST(PictureScalerRefuses, SizesBelowOneAndStridesTooSmall) {
  const uint8_t source[4] = {0, 1, 1, 0};
  uint32_t palette[256] = {0xFF000000u, 0xFFFFFFFFu};
  std::vector<uint8_t> dst(16 * 4, 0x5a);
  CPictureScaler scaler;
  EXPECT_FALSE(scaler.Scale(source, 2, 0, 2, palette, dst.data(), 16, 4, 4));
  EXPECT_FALSE(scaler.Scale(source, 2, 2, 2, palette, dst.data(), 16, 4, 0));
  EXPECT_FALSE(scaler.Scale(source, 1, 2, 2, palette, dst.data(), 16, 4, 4));
  EXPECT_FALSE(scaler.Scale(source, 2, 2, 2, palette, dst.data(), 15, 4, 4));
  EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t b) { return b == 0x5a; }));
  // Two by two scaled to four by four: corners keep their colours, opaque.
  ASSERT_TRUE(scaler.Scale(source, 2, 2, 2, palette, dst.data(), 16, 4, 4));
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[3], 255);
  EXPECT_EQ(dst[(3 * 4 + 0) * 4], 255);
  EXPECT_EQ(dst[(3 * 4 + 3) * 4], 0);
}

}  // namespace
