#include "codecs/QZDecoderWav.h"

#include <sys/types.h>

#include <cstring>
#include <limits>

#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"

namespace {

constexpr int kHeaderSize = 44;
// Limits a header must keep before its numbers are trusted: the front end
// sizes its conversion buffers from the rate and the channel count.
constexpr int kMaxChannels = 32;
constexpr uint32_t kMaxRate = 384000;
// The 32-bit RIFF size field must still hold the data size plus the header.
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - (kHeaderSize - 8);

uint16_t Get16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool NameTakes(const wxString& name) {
  return name.Lower().EndsWith("wav");
}

int64_t FileSize(FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  const int64_t size = ftello(f);
  return size;
}

bool WriteU32At(FILE* f, int64_t offset, uint32_t value) {
  unsigned char b[4];
  Put32(b, value);
  return fseeko(f, offset, SEEK_SET) == 0 && fwrite(b, 1, 4, f) == 4;
}

}  // namespace

CDecoderWAV::CDecoderWAV(int ownerId) : CBaseCodec(ownerId) {}

CDecoderWAV::~CDecoderWAV() {
  Close();
}

int CDecoderWAV::Open(wxString name, TDSPAudioFormat* fmt, int forWriting) {
  if (isOpen || !fmt || !NameTakes(name)) return 0;
  return forWriting ? OpenForWriting(name, fmt) : OpenForReading(name, fmt);
}

int CDecoderWAV::OpenForReading(const wxString& name, TDSPAudioFormat* fmt) {
  FILE* f = OpenFileFromWxUnicode(name, "rb");
  if (!f) return 0;

  // Every refusal below closes the file and leaves the codec as it was.
  auto refuse = [&](const char* why) {
    printdebugstring("wav: %s", why);
    fclose(f);
    return 0;
  };

  const int64_t fileSize = FileSize(f);
  unsigned char h[36];
  if (fileSize < 36 || fseeko(f, 0, SEEK_SET) != 0 || fread(h, 1, 36, f) != 36)
    return refuse("file too short");
  if (memcmp(h, "RIFF", 4) != 0 || memcmp(h + 8, "WAVE", 4) != 0 ||
      memcmp(h + 12, "fmt ", 4) != 0 || Get32(h + 16) != 16)
    return refuse("not a plain RIFF WAVE file");
  const int tag = Get16(h + 20);
  const int channels = Get16(h + 22);
  const uint32_t rate = Get32(h + 24);
  const int bits = Get16(h + 34);
  if (tag != 1 && tag != 3) return refuse("unsupported format tag");
  // A header that would be divided by, or size a buffer, must make sense first.
  const bool bitsOk = tag == 3 ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  if (channels < 1 || channels > kMaxChannels || rate < 1 || rate > kMaxRate || !bitsOk)
    return refuse("unsupported channels, rate or sample size");

  // Walk the chunks up to "data"; the others are skipped with the RIFF pad byte.
  int64_t pos = 36;
  uint32_t dataSize = 0;
  for (;;) {
    unsigned char c[8];
    if (pos + 8 > fileSize || fseeko(f, pos, SEEK_SET) != 0 || fread(c, 1, 8, f) != 8)
      return refuse("no data chunk");
    const uint32_t size = Get32(c + 4);
    if (memcmp(c, "data", 4) == 0) {
      dataSize = size;
      pos += 8;
      break;
    }
    pos += 8 + static_cast<int64_t>(size) + (size & 1);
  }
  if (pos + static_cast<int64_t>(dataSize) > fileSize)
    return refuse("data chunk runs past the end of the file");

  const int bpf = (bits + 7) / 8 * channels;
  const int64_t total = dataSize / bpf;
  if (total > std::numeric_limits<int32_t>::max()) return refuse("data chunk too long");
  if (fseeko(f, pos, SEEK_SET) != 0) return refuse("cannot seek to the data");

  format.sampleRate = static_cast<int32_t>(rate);
  format.channels = channels;
  format.bits = bits;
  format.bitsPerSample = bits;
  format.reserved = 0;
  format.totalFrames = static_cast<int32_t>(total);
  *fmt = format;

  readFile = f;
  dataOffset = pos;
  bytesPerFrame = bpf;
  int32Samples = tag == 1 && bits == 32;
  nextFrame = 0;
  frameCount = 0;
  writeRate = 0;
  writing = 0;
  isOpen = 1;
  return 1;
}

int CDecoderWAV::OpenForWriting(const wxString& name, TDSPAudioFormat* fmt) {
  const int bits = fmt->bitsPerSample;
  if (fmt->channels < 1 || fmt->channels > kMaxChannels || fmt->sampleRate < 1 ||
      static_cast<uint32_t>(fmt->sampleRate) > kMaxRate ||
      (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    printdebugstring("wav: can not write %d Hz, %d channels, %d bits", fmt->sampleRate,
                     fmt->channels, bits);
    return 0;
  }
  FILE* f = OpenFileFromWxUnicode(name, "wb");
  if (!f) return 0;

  const uint32_t bytesPerSample = static_cast<uint32_t>((bits + 7) / 8);
  const uint32_t blockAlign = bytesPerSample * static_cast<uint32_t>(fmt->channels);
  unsigned char h[kHeaderSize];
  memcpy(h, "RIFF", 4);
  Put32(h + 4, kHeaderSize);  // placeholder until Close
  memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, bits == 32 ? 3 : 1);
  Put16(h + 22, static_cast<uint32_t>(fmt->channels));
  Put32(h + 24, static_cast<uint32_t>(fmt->sampleRate));
  Put32(h + 28, static_cast<uint32_t>(fmt->sampleRate) * blockAlign);
  Put16(h + 32, blockAlign);
  Put16(h + 34, static_cast<uint32_t>(bits));
  memcpy(h + 36, "data", 4);
  Put32(h + 40, 0);
  if (fwrite(h, 1, kHeaderSize, f) != kHeaderSize) {
    printdebugstring("wav: header not written");
    fclose(f);
    RemoveFileFromWxUnicode(name);
    return 0;
  }

  format = *fmt;
  writeFile = f;
  dataOffset = kHeaderSize;
  dataBytes = 0;
  riffSize = 0;
  bytesPerFrame = static_cast<int>(blockAlign);
  writeRate = fmt->sampleRate;
  frameCount = 0;
  writing = 1;
  isOpen = 1;
  return 1;
}

int CDecoderWAV::SeekToFrame(int64_t frame) {
  if (fseeko(readFile, dataOffset + frame * bytesPerFrame, SEEK_SET) != 0) return 0;
  nextFrame = frame;
  return 1;
}

int CDecoderWAV::GetSamples(char* buffer, int frames, int startFrame) {
  if (!isOpen || writing || !buffer || frames <= 0 || startFrame < -1) return 0;
  if (startFrame != -1 && startFrame != nextFrame && !SeekToFrame(startFrame)) return 0;
  const int64_t left = format.totalFrames - nextFrame;
  if (left <= 0) return 0;
  const size_t want = static_cast<size_t>(frames < left ? frames : left);
  const size_t bytes = fread(buffer, 1, want * bytesPerFrame, readFile);
  const int got = static_cast<int>(bytes / bytesPerFrame);
  nextFrame += got;
  // A partial frame at a short read would shift every later frame.
  if (bytes % bytesPerFrame) SeekToFrame(nextFrame);
  if (int32Samples) {
    // In place: each 4-byte integer becomes the 4-byte float of the same sample.
    for (size_t i = 0; i < static_cast<size_t>(got) * format.channels; ++i) {
      unsigned char* p = reinterpret_cast<unsigned char*>(buffer) + i * 4;
      const int32_t v = static_cast<int32_t>(Get32(p));
      const float x = static_cast<float>(v * (1.0 / 2147483648.0));
      memcpy(p, &x, 4);
    }
  }
  frameCount += got;
  return got;
}

int CDecoderWAV::PutSamples(char* buffer, int frames) {
  if (!isOpen || !writing || !buffer || frames <= 0) return 0;
  const uint64_t bytes = static_cast<uint64_t>(frames) * bytesPerFrame;
  if (bytes > kMaxDataBytes - dataBytes) {
    printdebugstring("wav: file size limit reached");
    return 0;
  }
  const size_t written = fwrite(buffer, 1, bytes, writeFile);
  const uint32_t whole = static_cast<uint32_t>(written / bytesPerFrame);
  if (written != bytes) {
    // Later frames must follow the last whole one, not a torn frame.
    clearerr(writeFile);
    fseeko(writeFile, dataOffset + dataBytes + static_cast<int64_t>(whole) * bytesPerFrame,
           SEEK_SET);
  }
  dataBytes += whole * static_cast<uint32_t>(bytesPerFrame);
  frameCount += whole;
  return static_cast<int>(whole);
}

float CDecoderWAV::GetSeconds() {
  if (!isOpen) return 0;
  if (writing) return writeRate ? static_cast<float>(frameCount) / writeRate : 0;
  return static_cast<float>(format.totalFrames) / format.sampleRate;
}

void CDecoderWAV::Close() {
  if (readFile) {
    fclose(readFile);
    readFile = nullptr;
  }
  if (writeFile) {
    riffSize = dataBytes + (kHeaderSize - 8);
    const bool ok = WriteU32At(writeFile, 4, riffSize) && WriteU32At(writeFile, 40, dataBytes);
    if (fclose(writeFile) != 0 || !ok) printdebugstring("wav: header not completed at close");
    writeFile = nullptr;
  }
  bytesPerFrame = 1;
  dataOffset = 0;
  dataBytes = 0;
  riffSize = 0;
  frameCount = 0;
  writeRate = 0;
  writing = 0;
  nextFrame = 0;
  int32Samples = false;
  isOpen = 0;
}
