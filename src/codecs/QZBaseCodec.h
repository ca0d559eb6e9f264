// The abstract codec every reader and writer implements, and the format record
// they exchange with the codec front end.
#pragma once

#include <wx/string.h>

#include <cstdint>

// Format of a sound file or of what a caller wants to read. Six 32-bit fields
// in a fixed order: readers fill it at Open, writers are given it.
struct TDSPAudioFormat {
  int32_t sampleRate;     // frames per second
  int32_t channels;       // samples per frame
  int32_t bits;           // container bits per sample, as the file declares them
  int32_t bitsPerSample;  // 8, 16 or 24 for integer samples; 32 means 32-bit float
  int32_t reserved;       // always 0
  int32_t totalFrames;    // frames in the file (for the front end's caller: at its rate)
};

// Owner ids the codecs are constructed with.
enum {
  kCodecOwnerDeckA = 0,
  kCodecOwnerDeckB = 1,
  kCodecOwnerAnalysis = 30,
  kCodecOwnerPreview = 40,  // plus the player index
  kCodecOwnerSampler = 50,
  kCodecOwnerRecorder = 100,
  kCodecOwnerRecorderMp3 = 101,
};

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
