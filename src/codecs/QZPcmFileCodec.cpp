/*
 * Moves raw PCM frames between callers' buffers and a sound file whose header belongs to a derived
 * class. That class opens the file, sets format and calls StartReading or StartWriting, after
 * which GetSamples or PutSamples carry the data. Reading goes through the stdio stream; writing
 * goes straight to the descriptor, so sound reaches the system without waiting in a buffer. While
 * writing, CompleteHeader is called about once per second of sound and again by CloseFile.
 */
#include "codecs/QZPcmFileCodec.h"

#include <stdio_ext.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/QZByteOrder.h"
#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"

namespace {

// Zero means no test limit. StartWriting reads it, so a change does not affect a file already
// being written.
std::atomic<uint32_t> theTestSizeLimit{0};

// Hands bytes to the system at fd's place; the bytes it took (fewer when it refused the rest:
// errno tells why).
size_t WriteAll(int fd, const char* data, size_t bytes) {
  size_t done = 0;
  // write may take only part of the bytes, so the rest is offered again. An interrupted call is
  // simply repeated.
  while (done < bytes) {
    const ssize_t n = write(fd, data + done, bytes - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      // A zero return sets no errno, so one is supplied for the caller's message.
      errno = ENOSPC;
      break;
    } else if (errno != EINTR) {
      break;
    }
  }
  return done;
}

}  // namespace

void CPcmFileCodec::SetSizeLimitForTesting(uint32_t dataBytes) {
  theTestSizeLimit.store(dataBytes);
}

CPcmFileCodec::CPcmFileCodec(int ownerId, const char* logName, uint32_t maxDataBytes,
                             bool bigEndian)
    : CBaseCodec(ownerId), logName_(logName), maxDataBytes_(maxDataBytes), bigEndian_(bigEndian) {}

void CPcmFileCodec::StartReading(FILE* file, int64_t dataOffset, int frameBytes,
                                 bool int32Samples) {
  readFile_ = file;
  dataOffset_ = dataOffset;
  bytesPerFrame = frameBytes;
  int32Samples_ = int32Samples;
  nextFrame_ = 0;
  frameCount = 0;
  writing = 0;
  isOpen = 1;
}

void CPcmFileCodec::StartWriting(FILE* file, int64_t dataOffset, int frameBytes) {
  writeFile_ = file;
  writeFd_ = fileno(file);
  // Whatever of the header the system did not take is dropped here rather than written at
  // some later place when the stream closes.
  fflush(file);
  // Empties the stream buffer even if the flush failed; the lseek then puts the first sample right
  // after the header.
  __fpurge(file);
  lseek(writeFd_, dataOffset, SEEK_SET);
  dataOffset_ = dataOffset;
  bytesPerFrame = frameBytes;
  dataBytes_ = 0;
  uint64_t limit = maxDataBytes_;
  const uint32_t testLimit = theTestSizeLimit.load();
  if (testLimit != 0) limit = std::min<uint64_t>(limit, testLimit);
  const uint64_t largestFile = LargestFileSize(writeFd_);
  if (largestFile != kNoFileSizeLimit) {
    const uint64_t header = static_cast<uint64_t>(dataOffset);
    // The limit covers sound data only, so the header is taken off; a system limit no larger than
    // the header leaves room for nothing.
    limit = std::min<uint64_t>(limit, largestFile > header ? largestFile - header : 0);
  }
  writeLimit_ = static_cast<uint32_t>(limit);
  headerBytes_ = 0;
  // One second of sound: 44100 Hz with 4-byte frames gives 176400 bytes between header updates.
  headerStepBytes_ = static_cast<uint32_t>(format.sampleRate > 0 ? format.sampleRate : 1) *
                     static_cast<uint32_t>(frameBytes);
  frameCount = 0;
  writing = 1;
  isOpen = 1;
}

int CPcmFileCodec::SeekToFrame(int64_t frame) {
  if (fseeko(readFile_, dataOffset_ + frame * bytesPerFrame, SEEK_SET) != 0) return 0;
  nextFrame_ = frame;
  return 1;
}

// A startFrame of -1 continues where the last read ended. Returns the whole frames read, 0 at the
// end or on refusal.
int CPcmFileCodec::GetSamples(char* buffer, int frames, int startFrame) {
  if (!isOpen || writing || !buffer || frames <= 0 || startFrame < -1) return 0;
  if (startFrame != -1 && startFrame != nextFrame_ && !SeekToFrame(startFrame)) return 0;
  const int64_t left = format.totalFrames - nextFrame_;
  if (left <= 0) return 0;
  const size_t want = static_cast<size_t>(frames < left ? frames : left);
  const size_t bytes = fread(buffer, 1, want * bytesPerFrame, readFile_);
  const int got = static_cast<int>(bytes / bytesPerFrame);
  nextFrame_ += got;
  // A partial frame at a short read would shift every later frame.
  if (bytes % bytesPerFrame) SeekToFrame(nextFrame_);
  if (int32Samples_) {
    auto* p = reinterpret_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < static_cast<size_t>(got) * format.channels; ++i)
      IntegerSampleToFloat(p + i * 4);
  }
  frameCount += got;
  return got;
}

int CPcmFileCodec::PutSamples(char* buffer, int frames) {
  if (!isOpen || !writing || !buffer || frames <= 0) return 0;
  const uint64_t bytes = static_cast<uint64_t>(frames) * bytesPerFrame;
  // dataBytes_ never exceeds writeLimit_, so the subtraction can't wrap. A block that doesn't fit
  // is refused whole.
  if (bytes > writeLimit_ - dataBytes_) {
    printdebugstring("%s: file size limit reached", logName_);
    return 0;
  }
  const size_t written = WriteAll(writeFd_, buffer, bytes);
  // With 4-byte frames, 27 of 40 bytes written count as 6 frames; the file is cut back to 24 data
  // bytes and 6 is returned.
  const uint32_t whole = static_cast<uint32_t>(written / bytesPerFrame);
  if (written != bytes) {
    printdebugstring("%s: sample data not written (%s)", logName_, strerror(errno));
    // Later frames follow the last whole one, and a torn frame is not left past the end the
    // header states.
    const off_t end = dataOffset_ + dataBytes_ + static_cast<int64_t>(whole) * bytesPerFrame;
    if (written % bytesPerFrame != 0 && ftruncate(writeFd_, end) != 0) {
      printdebugstring("%s: a torn frame is left at the end", logName_);
    }
    lseek(writeFd_, end, SEEK_SET);
  }
  dataBytes_ += whole * static_cast<uint32_t>(bytesPerFrame);
  frameCount += whole;
  if (dataBytes_ - headerBytes_ >= headerStepBytes_) UpdateHeader();
  return static_cast<int>(whole);
}

// Rounds down: 10 bytes left at 4 per frame are 2 frames.
int64_t CPcmFileCodec::FramesLeft() const {
  if (!isOpen || !writing || bytesPerFrame <= 0) return 0;
  return static_cast<int64_t>(writeLimit_ - dataBytes_) / bytesPerFrame;
}

void CPcmFileCodec::UpdateHeader() {
  const uint32_t frames = dataBytes_ / static_cast<uint32_t>(bytesPerFrame);
  if (CompleteHeader(writeFile_, dataBytes_, frames)) {
    // Moves only on success, so after a failure the next PutSamples that gets this far tries
    // again.
    headerBytes_ = dataBytes_;
  } else {
    printdebugstring("%s: header not brought up to date", logName_);
  }
}

bool CPcmFileCodec::WriteU32At(FILE* file, int64_t offset, uint32_t value) const {
  unsigned char bytes[4];
  if (bigEndian_)
    WriteBigEndian32(value, bytes);
  else
    WriteLittleEndian32(value, bytes);
  // pwrite leaves the descriptor's position alone, so the next samples still go to the end of the
  // data.
  return pwrite(fileno(file), bytes, 4, offset) == 4;
}

void CPcmFileCodec::IntegerSampleToFloat(unsigned char* p) const {
  const uint32_t raw = bigEndian_ ? ReadBigEndian32(p) : ReadLittleEndian32(p);
  // Scales by 2^31 in double before rounding to float: 0x40000000 becomes 0.5 and the lowest
  // integer -1.0.
  const float x = static_cast<float>(static_cast<int32_t>(raw) * (1.0 / 2147483648.0));
  if (bigEndian_) {
    uint32_t bits;
    memcpy(&bits, &x, 4);
    WriteBigEndian32(bits, p);
  } else {
    memcpy(p, &x, 4);
  }
}

// Derived classes must call this from their own destructor, because their CompleteHeader can no
// longer be reached from the base destructor. A repeated call finds both files null and only
// resets the state.
void CPcmFileCodec::CloseFile() {
  if (readFile_) {
    fclose(readFile_);
    readFile_ = nullptr;
  }
  if (writeFile_) {
    const uint32_t frames = dataBytes_ / static_cast<uint32_t>(bytesPerFrame);
    // Covers the sound added since the last periodic update and has to come before fclose, which
    // ends the descriptor.
    const bool ok = CompleteHeader(writeFile_, dataBytes_, frames);
    if (fclose(writeFile_) != 0 || !ok)
      printdebugstring("%s: header not completed at close", logName_);
    writeFile_ = nullptr;
    writeFd_ = -1;
  }
  // One rather than zero, as the value serves as a divisor.
  bytesPerFrame = 1;
  dataOffset_ = 0;
  dataBytes_ = 0;
  headerBytes_ = 0;
  headerStepBytes_ = 0;
  writeLimit_ = 0;
  frameCount = 0;
  nextFrame_ = 0;
  int32Samples_ = false;
  writing = 0;
  isOpen = 0;
}
