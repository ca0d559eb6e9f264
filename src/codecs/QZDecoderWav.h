// Reader and writer of uncompressed RIFF WAVE files (integer PCM and 32-bit
// float). Raw sample bytes go in and out unchanged; the codec front end does
// every conversion.
#pragma once

#include <cstdint>
#include <cstdio>

#include "codecs/QZBaseCodec.h"

class CDecoderWAV : public CBaseCodec {
 public:
  explicit CDecoderWAV(int ownerId);
  ~CDecoderWAV() override;

  // Reading: the name must end in "wav"; the header must be a plain 16-byte
  // "fmt " chunk of PCM (8, 16, 24 or 32 bits) or IEEE float (32 bits) and a
  // "data" chunk that lies inside the file. Writing: creates the file with the
  // 44-byte header of `format`.
  int Open(wxString name, TDSPAudioFormat* format, int forWriting) override;
  // Raw frames of the data chunk, never past its end. 32-bit integer PCM comes
  // out as 32-bit floats, which is what the format record's 32 bits mean.
  int GetSamples(char* buffer, int frames, int startFrame) override;
  int PutSamples(char* buffer, int frames) override;
  int GetNeedEndianConversion() override { return 0; }
  float GetSeconds() override;
  void Close() override;
  const char* GetCodecName() override { return "wav"; }

 private:
  int OpenForReading(const wxString& name, TDSPAudioFormat* format);
  int OpenForWriting(const wxString& name, TDSPAudioFormat* format);
  int SeekToFrame(int64_t frame);

  int isOpen = 0;
  int bytesPerFrame = 1;
  int64_t frameCount = 0;  // frames read or written since open
  int writeRate = 0;
  int64_t dataOffset = 0;
  uint32_t dataBytes = 0;  // written so far
  uint32_t riffSize = 0;
  int writing = 0;
  FILE* readFile = nullptr;
  FILE* writeFile = nullptr;
  TDSPAudioFormat format = {};

  // Reading: the next frame a continuing read delivers, and whether the
  // samples are 32-bit integers turned into floats on the way out.
  int64_t nextFrame = 0;
  bool int32Samples = false;
};
