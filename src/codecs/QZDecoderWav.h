// Reader and writer of uncompressed RIFF WAVE files (integer PCM and 32-bit
// float). Raw sample bytes go in and out unchanged; the codec front end does
// every conversion.
#pragma once

#include <cstdint>
#include <cstdio>

#include "codecs/QZPcmFileCodec.h"

class CDecoderWAV : public CPcmFileCodec {
 public:
  explicit CDecoderWAV(int ownerId);
  ~CDecoderWAV() override;

  // Reading: the name must end in "wav"; the header must be a plain 16-byte
  // "fmt " chunk of PCM (8, 16, 24 or 32 bits) or IEEE float (32 bits) and a
  // "data" chunk that lies inside the file. Writing: creates the file with the
  // 44-byte header of `format`.
  int Open(wxString name, TDSPAudioFormat* format, int forWriting) override;
  // Samples (GetSamples) come from the data chunk. 32-bit integer PCM comes out as 32-bit
  // floats, which is what the format record's 32 bits mean.
  int GetNeedEndianConversion() override { return 0; }
  float GetSeconds() override;
  void Close() override;
  const char* GetCodecName() override { return "wav"; }

 private:
  int OpenForReading(const wxString& name, TDSPAudioFormat* format);
  int OpenForWriting(const wxString& name, TDSPAudioFormat* format);
  bool CompleteHeader(FILE* file, uint32_t dataBytes, uint32_t frames) override;
};
