// What the uncompressed file codecs (WAV, AIFF) share once a header is parsed or written:
// raw frames read from and appended to the sample data, never a torn frame kept, and the
// header's sizes kept up to date while a written file grows (so a file cut off by a kill or a
// crash opens with all but its last second; after a power cut, with what the system had
// written to the disk) and completed when it closes.
// A written file ends where both its header's 32-bit sizes and the file system it lies on (a
// FAT stick keeps 4 GiB - 1 bytes) or the process's file-size limit still hold it, header
// included: the header is written in place, so a full file still has its sizes completed.
// The sample data goes to the system unbuffered, so what a write answers is what the file
// holds: a frame the system did not take is never counted, nor stated by the header.
// Each codec parses and writes its own header. A codec belongs to the one thread that uses it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "codecs/QZBaseCodec.h"

class CPcmFileCodec : public CBaseCodec {
 public:
  // Raw frames of the sample data, never past its end.
  int GetSamples(char* buffer, int frames, int startFrame) override;
  // Refuses (0) a block that would pass what the header's 32-bit sizes can count or what the
  // file's file system keeps (FramesLeft). Else the whole frames the system took: fewer than
  // given when a write failed (a full disk).
  int PutSamples(char* buffer, int frames) override;
  // Writing: the whole frames the file can still take, as the smaller of the header's sizes
  // and the most bytes the file may have (LargestFileSize) leaves room, header included (at
  // 44100 Hz, 16-bit stereo a file is full after 6 h 45 min 47 s); 0 when not writing.
  int64_t FramesLeft() const;

  // Tests cross the limit of a file's size with a few seconds of sound: files opened for
  // writing from now on count at most dataBytes bytes of sound (0: the header's own limit).
  static void SetSizeLimitForTesting(uint32_t dataBytes);

 protected:
  // logName prefixes the debug lines; maxDataBytes is what the header's size fields can hold;
  // bigEndian is the byte order of the file's numbers.
  CPcmFileCodec(int ownerId, const char* logName, uint32_t maxDataBytes, bool bigEndian);

  // `file` is positioned at the sample data, which starts at dataOffset. int32Samples: the
  // data holds 32-bit integers, handed out as floats of the same byte order.
  void StartReading(FILE* file, int64_t dataOffset, int bytesPerFrame, bool int32Samples);
  // `file` holds the header, written through it; the sample data starts at dataOffset. From
  // now on the file is written through its descriptor only.
  void StartWriting(FILE* file, int64_t dataOffset, int bytesPerFrame);
  // Closes the file; a written one has its header completed first.
  void CloseFile();

  // The header's size fields of a written file, given its sample data; called while the file
  // grows too, so the fields must not depend on anything written after them.
  virtual bool CompleteHeader(FILE* file, uint32_t dataBytes, uint32_t frames) = 0;
  // Writes value at offset in the file's byte order (for CompleteHeader), in place: the file's
  // size and the place the sample data goes on at stay as they are.
  bool WriteU32At(FILE* file, int64_t offset, uint32_t value) const;

  int isOpen = 0;
  int writing = 0;
  int bytesPerFrame = 1;
  int64_t frameCount = 0;  // frames read or written since open
  TDSPAudioFormat format = {};

 private:
  int SeekToFrame(int64_t frame);
  // The header brought up to the sample data the system took so far, so that it never states
  // more than the file holds; a header not brought up to date is tried again later.
  void UpdateHeader();
  // The 4-byte integer sample at p becomes the 4-byte float of the same sample: big-endian
  // in a big-endian file, else in this machine's order.
  void IntegerSampleToFloat(unsigned char* p) const;

  const char* logName_;
  uint32_t maxDataBytes_;
  uint32_t writeLimit_ = 0;  // the sound bytes the open written file may hold
  int writeFd_ = -1;         // writeFile_'s descriptor, which every write after the header uses
  bool bigEndian_;
  FILE* readFile_ = nullptr;
  FILE* writeFile_ = nullptr;
  int64_t dataOffset_ = 0;
  uint32_t dataBytes_ = 0;  // written so far
  uint32_t headerBytes_ = 0;      // the sample data the header states
  uint32_t headerStepBytes_ = 0;  // a second of sound: the header is never further behind
  int64_t nextFrame_ = 0;   // the frame a continuing read delivers
  bool int32Samples_ = false;
};
