// Karaoke pictures made into the pixels the video window uploads: an 8-bit picture of palette
// colours (CD+G) scaled to BGRA pixels of another size by bilinear interpolation with the
// pictures' pixel centres aligned, as FFmpeg's bilinear scaler does it (within one step of a
// colour part). A CD+G picture changes a tile at a time, 300 times a second: the scaler keeps
// the last picture and its scaled pixels and works out again only the rows a change reaches,
// so a song's pictures cost a small part of what scaling each whole picture costs.
//
// Threads: one user at a time (the karaoke decoder's picture side, under its lock). Memory is
// taken when the sizes change, never on the audio thread.
#pragma once

#include <cstdint>
#include <vector>

class CPictureScaler {
 public:
  // Scales src (srcWidth x srcHeight palette indices, srcStride bytes a row; palette: 256
  // words 0xAARRGGBB) into dst (dstWidth x dstHeight BGRA pixels, dstStride bytes a row).
  // False, with dst untouched, for a size below 1 or a stride too small.
  bool Scale(const uint8_t* src, int srcStride, int srcWidth, int srcHeight,
             const uint32_t* palette, uint8_t* dst, int dstStride, int dstWidth, int dstHeight);
  // Lets go of the kept picture and its memory: the next picture is scaled whole.
  void Forget();

 private:
  // Where each output column (row) lies in the source: its left (upper) source pixel, the
  // next one, and the next one's weight in 256ths.
  struct Tap {
    int first;
    int second;
    int weight;
  };
  static std::vector<Tap> Taps(int srcSize, int dstSize);
  // Makes the tables and buffers for these sizes; the kept picture is forgotten.
  void Lay(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
  // The source row scaled across into its row of across_.
  void ScaleAcross(int row);
  // The output row from the two source rows it lies between.
  void ScaleDown(int row);

  int srcWidth_ = 0, srcHeight_ = 0, dstWidth_ = 0, dstHeight_ = 0;
  bool kept_ = false;
  std::vector<Tap> columns_, rows_;
  // The last picture's indices and palette.
  std::vector<uint8_t> source_;
  uint32_t palette_[256] = {};
  // The palette's colours with each of their four parts in 16 bits of its own (blue lowest),
  // so that one multiplication weighs all four.
  uint64_t spread_[256] = {};
  // Each source row scaled across: a pixel's four parts times 256, spread as above.
  std::vector<uint64_t> across_;
  // The last picture's output, BGRA.
  std::vector<uint8_t> output_;
};
