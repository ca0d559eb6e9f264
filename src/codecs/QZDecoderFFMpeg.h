// Reader codec for every compressed or container audio format, through the
// FFmpeg libraries. Delivers interleaved signed 16-bit frames at the stream's
// own rate and channel count; the codec front end converts them.
#pragma once

#include <cstdint>

#include "codecs/QZBaseCodec.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
class CStdMemBuffer;

class CDecoderFFMpeg : public CBaseCodec {
 public:
  explicit CDecoderFFMpeg(int ownerId);
  ~CDecoderFFMpeg() override;

  // Opens the first audio stream of a plain file whose name ends in one of the
  // endings below; forWriting is ignored (this codec never writes). The total
  // is 0 frames when the container does not know its duration.
  int Open(wxString name, TDSPAudioFormat* format, int forWriting) override;
  // Interleaved 16-bit frames from startFrame (-1: where the last read
  // ended). Always returns `frames` while open: past the end of the stream the
  // rest of the buffer is silence. Reads that continue the previous one never
  // seek; a jump seeks a little before the target and decodes up to it.
  int GetSamples(char* buffer, int frames, int startFrame) override;
  int PutSamples(char* buffer, int frames) override { return 0; }
  int GetNeedEndianConversion() override { return 0; }
  float GetSeconds() override;
  void Close() override;
  const char* GetCodecName() override { return "ffmpeg-audio"; }

  // Decodes and throws away `frames` frames from the current position. temp is
  // not needed for this (the decoded audio is dropped as it comes) and may be
  // null. Returns the frames thrown away (fewer at the end of the file).
  int SkipSamples(int frames, char* temp, int tempSize);

  // 1 when the lower-case name ends in one of the endings this codec takes.
  static int AcceptsName(const char* utf8Name);

 private:
  // Decodes the next frame of the audio stream into the conversion buffer as
  // interleaved 16-bit samples. Returns its frame count, 0 for an empty frame,
  // -1 at the end of the stream. framePos gets the frame's position in output
  // frames when its time stamp tells, else -1.
  int DecodeNextFrame(int64_t* framePos);
  int ConvertFrame();
  // Moves the read position to `target` (seeking and decoding forward).
  void SeekTo(int target);
  int EnsureFifoCapacity(int bytes);
  int OpenStream(const char* path);
  void CloseStream();
  int Rewind();
  void ReleaseAll();

  int open_ = 0;
  int position_ = 0;  // the frame a continuing read returns next
  TDSPAudioFormat format_ = {};
  CStdMemBuffer* fifo_ = nullptr;
  int fifoCapacity_ = 0;
  int streamIndex_ = -1;
  AVFormatContext* container_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwrContext* converter_ = nullptr;
  // What the converter was set up for, so a change mid-stream re-creates it.
  int convFormat_ = -1;
  int convRate_ = 0;
  uint64_t convLayoutHash_ = 0;
  uint8_t* convBuffer_ = nullptr;  // one decoded frame as 16-bit interleaved samples
  int convBufferBytes_ = 0;
  int drained_ = 0;        // end of file reached and the decoder told so
  int64_t startTime_ = 0;  // stream time of output frame 0
  char path_[4096] = "";   // the open file's file-system bytes
};
