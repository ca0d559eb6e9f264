#include "platform/LibraryFileCheck.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ElfFileReads.h"

namespace kova::platform {

namespace {

using elf_reads::kOwnByteOrder;
using elf_reads::RangeInside;
using elf_reads::ReadAt;

bool Refused(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool LibraryFileIsWhole(const std::string& path, std::string* why) {
  if (why) why->clear();
  const elf_reads::OpenElfFile file(path);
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
  // The loader reserves the span from the first loadable segment up to the end of the last
  // one's memory, then maps each segment's file bytes into it at its place: file bytes that
  // run past that end are mapped over whatever the process holds there.
  uint64_t reservedEnd = 0;
  for (const Elf64_Phdr& segment : programs) {
    if (segment.p_type != PT_LOAD) continue;
    reservedEnd = segment.p_vaddr + segment.p_memsz;
    if (reservedEnd < segment.p_vaddr) {
      return Refused(why, "a loadable segment ends past the top of the address space");
    }
  }
  for (const Elf64_Phdr& segment : programs) {
    // A segment with nothing of the file in it is all zeroes the loader makes itself.
    if (segment.p_type != PT_LOAD || segment.p_filesz == 0) continue;
    if (!RangeInside(segment.p_offset, 1, segment.p_filesz, size)) {
      return Refused(why, "cut short: a loadable segment ends past the end of the file");
    }
    if (segment.p_filesz > segment.p_memsz &&
        (segment.p_vaddr > reservedEnd || segment.p_filesz > reservedEnd - segment.p_vaddr)) {
      return Refused(why,
                     "a loadable segment holds more of the file than the memory the loader keeps "
                     "for it");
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
