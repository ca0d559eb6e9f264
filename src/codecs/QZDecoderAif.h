// Reader and writer of uncompressed AIFF files. Samples are big-endian in the
// file and stay so: the caller reverses them (GetNeedEndianConversion is 1),
// and a writer's caller supplies them big-endian.
#pragma once

#include <cstdint>
#include <cstdio>

#include "codecs/QZBaseCodec.h"

class CDecoderAIF : public CBaseCodec {
 public:
  explicit CDecoderAIF(int ownerId);
  ~CDecoderAIF() override;

  // Reading: the name must end in "aif" or "aiff"; the file must be a "FORM"
  // of type "AIFF" with an 18-byte "COMM" chunk before its "SSND" chunk,
  // 11025 to 96000 Hz, 16, 24 or 32-bit samples, and sound data that lies
  // inside the file. Writing: creates the file with the 54-byte header of
  // `format`.
  int Open(wxString name, TDSPAudioFormat* format, int forWriting) override;
  // Raw big-endian frames of the sound data, never past its end. 32-bit
  // integer samples come out as big-endian 32-bit floats, which is what the
  // format record's 32 bits mean once the caller has reversed them.
  int GetSamples(char* buffer, int frames, int startFrame) override;
  int PutSamples(char* buffer, int frames) override;
  int GetNeedEndianConversion() override { return 1; }
  float GetSeconds() override;
  void Close() override;
  const char* GetCodecName() override { return "aiff"; }

 private:
  int OpenForReading(const wxString& name, TDSPAudioFormat* format);
  int OpenForWriting(const wxString& name, TDSPAudioFormat* format);
  int SeekToFrame(int64_t frame);

  int isOpen = 0;
  int bytesPerFrame = 1;
  int64_t frameCount = 0;  // frames read or written since open
  int rate = 0;
  int64_t parseOffset = 0;
  int writing = 0;
  TDSPAudioFormat format = {};
  FILE* readFile = nullptr;
  FILE* writeFile = nullptr;
  int commRate = 0;
  int64_t dataOffset = 0;
  uint32_t framesWritten = 0;
  uint32_t formSize = 0;

  int64_t nextFrame = 0;
};
