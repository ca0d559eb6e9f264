// The abstract codec every reader and writer implements (the format record they exchange
// with the codec front end is in codecs/QZAudioFormat.h).
#pragma once

#include <wx/string.h>

#include <cstdint>

#include "codecs/QZAudioFormat.h"

class CBaseCodec {
 public:
  explicit CBaseCodec(int ownerId) : m_ownerId(ownerId) {}
  // Closes what is open (each codec's own destructor calls its Close).
  virtual ~CBaseCodec() {}

  // Non-zero when this codec takes the file. A reader fills `format` with the
  // file's format; a writer creates the file with the format given. A codec
  // that does not take a name returns 0 without side effects.
  virtual int Open(wxString name, TDSPAudioFormat* format, int forWriting) = 0;
  // Reads raw frames in the codec's own format. startFrame -1 continues where
  // the last read ended; any other value reads from that frame. Returns the
  // frames delivered.
  virtual int GetSamples(char* buffer, int frames, int startFrame) = 0;
  // Writes raw frames (writers); returns frames written. Readers return 0.
  virtual int PutSamples(char* buffer, int frames) = 0;
  // 1 when the raw samples are big-endian and the caller must reverse them.
  virtual int GetNeedEndianConversion() = 0;
  // Seconds as each codec defines them (a length, or what was read or written
  // so far); 0 when closed.
  virtual float GetSeconds() = 0;
  // Closes the file; writers fill in the header fields that depend on the length.
  virtual void Close() = 0;
  // A short fixed name of the codec.
  virtual const char* GetCodecName() = 0;
  // The user is about to continue at `frame` of its output; nothing by default.
  virtual void AnnounceSeekToSample(int frame, int flag) {}

  int GetOwnerId() const { return m_ownerId; }

 protected:
  int m_ownerId;
};
