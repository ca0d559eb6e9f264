// Plain reads of an ELF file that may be cut short or hostile: every read says whether it got
// all it asked for, and every range is checked against the file's size before it is read.
// Shared by the checks that run before the loader sees a library.
//
// Threads: no state; an OpenElfFile belongs to the thread that made it.
#pragma once

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kova::platform::elf_reads {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kOwnByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kOwnByteOrder = ELFDATA2MSB;
#endif

class OpenElfFile {
 public:
  explicit OpenElfFile(const std::string& path)
      // Not blocking: a named pipe called ".so" must not hold the caller until a writer comes.
      : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) {}
  ~OpenElfFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenElfFile(const OpenElfFile&) = delete;
  OpenElfFile& operator=(const OpenElfFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// All of size bytes at offset, or false.
inline bool ReadAt(int fd, void* into, size_t size, uint64_t offset) {
  auto* bytes = static_cast<unsigned char*>(into);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// Whether count items of itemSize bytes from offset end inside a file of fileSize bytes,
// without the sum wrapping round.
inline bool RangeInside(uint64_t offset, uint64_t count, uint64_t itemSize, uint64_t fileSize) {
  if (offset > fileSize) return false;
  const uint64_t room = fileSize - offset;
  if (itemSize == 0 || count == 0) return true;
  return count <= room / itemSize;
}

}  // namespace kova::platform::elf_reads
