#include "platform/LibraryFileCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kova::platform {

namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kOwnByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kOwnByteOrder = ELFDATA2MSB;
#endif

class OpenFile {
 public:
  explicit OpenFile(const std::string& path)
      // Not blocking: a named pipe called ".so" must not hold the caller until a writer comes.
      : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) {}
  ~OpenFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// All of size bytes at offset, or false.
bool ReadAt(int fd, void* into, size_t size, uint64_t offset) {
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
bool RangeInside(uint64_t offset, uint64_t count, uint64_t itemSize, uint64_t fileSize) {
  if (offset > fileSize) return false;
  const uint64_t room = fileSize - offset;
  if (itemSize == 0 || count == 0) return true;
  return count <= room / itemSize;
}

bool Refused(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool LibraryFileIsWhole(const std::string& path, std::string* why) {
  if (why) why->clear();
  const OpenFile file(path);
  if (file.fd() < 0) return Refused(why, std::string("cannot be opened: ") + std::strerror(errno));
  struct stat st;
  if (fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return Refused(why, "not a file");
  const uint64_t size = static_cast<uint64_t>(st.st_size);

  Elf64_Ehdr header;
  if (size < sizeof(header) || !ReadAt(file.fd(), &header, sizeof(header), 0)) {
    return Refused(why, "shorter than an ELF header");
  }
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return Refused(why, "not an ELF file");
  if (header.e_ident[EI_CLASS] != ELFCLASS64) return Refused(why, "not a 64-bit ELF file");
  if (header.e_ident[EI_DATA] != kOwnByteOrder) {
    return Refused(why, "an ELF file of the other byte order");
  }
  if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT) {
    return Refused(why, "an ELF file of an unknown version");
  }

  if (header.e_phnum == 0 || header.e_phentsize != sizeof(Elf64_Phdr)) {
    return Refused(why, "no program headers the loader can read");
  }
  if (!RangeInside(header.e_phoff, header.e_phnum, sizeof(Elf64_Phdr), size)) {
    return Refused(why, "cut short: its program headers end past the end of the file");
  }
  // At most 65535 headers of 56 bytes: the count is 16 bits wide.
  std::vector<Elf64_Phdr> programs(header.e_phnum);
  if (!ReadAt(file.fd(), programs.data(), programs.size() * sizeof(Elf64_Phdr), header.e_phoff)) {
    return Refused(why, "its program headers cannot be read");
  }
  for (const Elf64_Phdr& segment : programs) {
    // A segment with nothing of the file in it is all zeroes the loader makes itself.
    if (segment.p_type != PT_LOAD || segment.p_filesz == 0) continue;
    if (!RangeInside(segment.p_offset, 1, segment.p_filesz, size)) {
      return Refused(why, "cut short: a loadable segment ends past the end of the file");
    }
  }
  // The loader reads no section headers, but linkers write them last: a copy that lost only
  // its last bytes shows here, and is no more the file that was scanned than any other cut.
  if (header.e_shoff != 0) {
    // A count of 0 with headers present means the real count is in the first one.
    const uint64_t sections = header.e_shnum != 0 ? header.e_shnum : 1;
    if (header.e_shentsize != sizeof(Elf64_Shdr) ||
        !RangeInside(header.e_shoff, sections, sizeof(Elf64_Shdr), size)) {
      return Refused(why, "cut short: its section headers end past the end of the file");
    }
  }
  return true;
}

}  // namespace kova::platform
