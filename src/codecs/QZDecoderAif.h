// Reader and writer of uncompressed AIFF files. Samples are big-endian in the
// file and stay so: the caller reverses them (GetNeedEndianConversion is 1),
// and a writer's caller supplies them big-endian.
#pragma once

#include <cstdint>
#include <cstdio>

#include "codecs/QZPcmFileCodec.h"

class CDecoderAIF : public CPcmFileCodec {
 public:
  explicit CDecoderAIF(int ownerId);
  ~CDecoderAIF() override;

  // Reading: the name must end in "aif" or "aiff"; the file must be a "FORM"
  // of type "AIFF" with an 18-byte "COMM" chunk before its "SSND" chunk,
  // 11025 to 96000 Hz, 16, 24 or 32-bit samples, and sound data that lies
  // inside the file. Writing: creates the file with the 54-byte header of
  // `format`.
  int Open(wxString name, TDSPAudioFormat* format, int forWriting) override;
  // Samples (GetSamples) are big-endian frames of the sound data. 32-bit integer samples
  // come out as big-endian 32-bit floats, which is what the format record's 32 bits mean
  // once the caller has reversed them.
  int GetNeedEndianConversion() override { return 1; }
  float GetSeconds() override;
  void Close() override;
  const char* GetCodecName() override { return "aiff"; }

 private:
  int OpenForReading(const wxString& name, TDSPAudioFormat* format);
  int OpenForWriting(const wxString& name, TDSPAudioFormat* format);
  bool CompleteHeader(FILE* file, uint32_t dataBytes, uint32_t frames) override;
};
