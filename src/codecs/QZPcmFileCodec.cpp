#include "codecs/QZPcmFileCodec.h"

#include <sys/types.h>

#include <atomic>
#include <cstring>

#include "common/QZByteOrder.h"
#include "common/QZCommonUtils.h"

namespace {

std::atomic<uint32_t> theTestSizeLimit{0};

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
  dataOffset_ = dataOffset;
  bytesPerFrame = frameBytes;
  dataBytes_ = 0;
  const uint32_t testLimit = theTestSizeLimit.load();
  writeLimit_ = testLimit != 0 && testLimit < maxDataBytes_ ? testLimit : maxDataBytes_;
  headerBytes_ = 0;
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
  if (bytes > writeLimit_ - dataBytes_) {
    printdebugstring("%s: file size limit reached", logName_);
    return 0;
  }
  const size_t written = fwrite(buffer, 1, bytes, writeFile_);
  const uint32_t whole = static_cast<uint32_t>(written / bytesPerFrame);
  if (written != bytes) {
    // Later frames must follow the last whole one, not a torn frame.
    clearerr(writeFile_);
    fseeko(writeFile_, dataOffset_ + dataBytes_ + static_cast<int64_t>(whole) * bytesPerFrame,
           SEEK_SET);
  }
  dataBytes_ += whole * static_cast<uint32_t>(bytesPerFrame);
  frameCount += whole;
  // Frames the system did not take are not in the file: the block counts as refused.
  if (dataBytes_ - headerBytes_ >= headerStepBytes_ && !UpdateHeader()) return 0;
  return static_cast<int>(whole);
}

int64_t CPcmFileCodec::FramesLeft() const {
  if (!isOpen || !writing || bytesPerFrame <= 0) return 0;
  return static_cast<int64_t>(writeLimit_ - dataBytes_) / bytesPerFrame;
}

bool CPcmFileCodec::UpdateHeader() {
  // The header must not count frames still in this process's buffer: a kill would lose them.
  if (fflush(writeFile_) != 0) {
    printdebugstring("%s: sample data not written", logName_);
    clearerr(writeFile_);
    return false;
  }
  const uint32_t frames = dataBytes_ / static_cast<uint32_t>(bytesPerFrame);
  const bool stated = CompleteHeader(writeFile_, dataBytes_, frames);
  // The next frames follow the last whole one, whatever the header's writes did.
  const bool back = fseeko(writeFile_, dataOffset_ + dataBytes_, SEEK_SET) == 0;
  if (!back) {
    printdebugstring("%s: the end of the sample data is lost", logName_);
    clearerr(writeFile_);
    return false;
  }
  // A header not brought up to date now is tried again after the next block.
  if (!stated) {
    printdebugstring("%s: header not brought up to date", logName_);
    clearerr(writeFile_);
  } else {
    headerBytes_ = dataBytes_;
  }
  return true;
}

bool CPcmFileCodec::WriteU32At(FILE* file, int64_t offset, uint32_t value) const {
  unsigned char bytes[4];
  if (bigEndian_)
    WriteBigEndian32(value, bytes);
  else
    WriteLittleEndian32(value, bytes);
  return fseeko(file, offset, SEEK_SET) == 0 && fwrite(bytes, 1, 4, file) == 4;
}

void CPcmFileCodec::IntegerSampleToFloat(unsigned char* p) const {
  const uint32_t raw = bigEndian_ ? ReadBigEndian32(p) : ReadLittleEndian32(p);
  const float x = static_cast<float>(static_cast<int32_t>(raw) * (1.0 / 2147483648.0));
  if (bigEndian_) {
    uint32_t bits;
    memcpy(&bits, &x, 4);
    WriteBigEndian32(bits, p);
  } else {
    memcpy(p, &x, 4);
  }
}

void CPcmFileCodec::CloseFile() {
  if (readFile_) {
    fclose(readFile_);
    readFile_ = nullptr;
  }
  if (writeFile_) {
    const uint32_t frames = dataBytes_ / static_cast<uint32_t>(bytesPerFrame);
    const bool ok = CompleteHeader(writeFile_, dataBytes_, frames);
    if (fclose(writeFile_) != 0 || !ok)
      printdebugstring("%s: header not completed at close", logName_);
    writeFile_ = nullptr;
  }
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
