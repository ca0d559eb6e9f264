#include "platform/LoaderCache.h"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/ElfFileReads.h"

namespace kova::platform {

namespace {

using elf_reads::OpenElfFile;
using elf_reads::ReadAt;

// The loader's caches hold a few thousand libraries in well under a megabyte.
constexpr uint64_t kLargestCache = uint64_t{16} << 20;

// The loader opens no path longer than this: a longer one the cache gives is no file for it.
constexpr size_t kLongestPath = PATH_MAX;

constexpr char kOldMagic[] = "ld.so-1.7.0";
constexpr char kNewMagic[] = "glibc-ld.so.cache1.1";

// glibc's cache layout.
struct NewHeader {
  char magic[20];
  uint32_t count;
  uint32_t stringsLength;
  uint8_t flags;
  uint8_t padding[3];
  uint32_t extensionOffset;
  uint32_t unused[3];
};
struct NewEntry {
  int32_t flags;
  uint32_t key;
  uint32_t value;
  uint32_t osVersion;
  uint64_t capabilities;
};
constexpr size_t kOldEntry = 12;

// An ELF library for the C library of this machine's kind (the loader's own id for it).
constexpr int32_t kElfLibc6 = 0x0003;
#if defined(__x86_64__)
constexpr int32_t kOwnKind = kElfLibc6 | 0x0300;
#elif defined(__aarch64__)
constexpr int32_t kOwnKind = kElfLibc6 | 0x0a00;
#else
constexpr int32_t kOwnKind = -1;  // every ELF library of the C library's kind
#endif

bool OfOwnKind(int32_t flags) {
  if (kOwnKind < 0) return (flags & 0xff) == kElfLibc6;
  return flags == kOwnKind;
}

}  // namespace

LoaderCache::LoaderCache(const std::string& path) {
  const OpenElfFile file(path);
  struct stat st;
  if (file.fd() < 0 || fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kLargestCache) {
    return;
  }
  bytes_.assign(static_cast<size_t>(st.st_size), '\0');
  if (!ReadAt(file.fd(), bytes_.data(), bytes_.size(), 0)) {
    bytes_.clear();
    return;
  }
  uint64_t at = 0;
  // The old format's table may come first; the new one follows it, aligned.
  if (bytes_.compare(0, sizeof(kOldMagic) - 1, kOldMagic) == 0) {
    uint32_t oldCount = 0;
    if (bytes_.size() < 16) return;
    std::memcpy(&oldCount, &bytes_[12], sizeof(oldCount));
    at = 16 + uint64_t{oldCount} * kOldEntry;
    at = (at + alignof(NewHeader) - 1) / alignof(NewHeader) * alignof(NewHeader);
  }
  NewHeader header;
  if (at > bytes_.size() || bytes_.size() - at < sizeof(header)) return;
  std::memcpy(&header, &bytes_[at], sizeof(header));
  if (std::memcmp(header.magic, kNewMagic, sizeof(header.magic)) != 0) return;
  if (uint64_t{header.count} > (bytes_.size() - at - sizeof(header)) / sizeof(NewEntry)) return;
  base_ = at;
  count_ = header.count;
}

std::vector<std::string> LoaderCache::PathsOf(const std::string& name, const Cost& most,
                                              Cost* cost) const {
  Cost spent;
  std::vector<std::string> paths;
  // Compared where it lies, name and its terminating zero: never read past them, however long
  // the cache's own name there runs.
  const auto keyIs = [&](uint32_t offset) {
    const uint64_t start = base_ + offset;
    if (start >= bytes_.size() || bytes_.size() - start <= name.size()) return false;
    spent.compared += name.size() + 1;
    return std::memcmp(&bytes_[static_cast<size_t>(start)], name.data(), name.size()) == 0 &&
           bytes_[static_cast<size_t>(start + name.size())] == '\0';
  };
  // Read up to the loader's longest path and its zero, no further.
  const auto pathAt = [&](uint32_t offset, std::string* into) {
    const uint64_t start = base_ + offset;
    if (start >= bytes_.size()) return false;
    const size_t room =
        static_cast<size_t>(std::min<uint64_t>(bytes_.size() - start, kLongestPath + 1));
    const char* at = &bytes_[static_cast<size_t>(start)];
    const void* end = std::memchr(at, '\0', room);
    spent.compared += end ? static_cast<size_t>(static_cast<const char*>(end) - at) + 1 : room;
    if (!end) return false;
    into->assign(at, static_cast<const char*>(end));
    return true;
  };
  std::string value;
  for (uint32_t i = 0; i < count_ && spent.given <= most.given && spent.compared <= most.compared;
       ++i) {
    NewEntry entry;
    std::memcpy(&entry, &bytes_[base_ + sizeof(NewHeader) + uint64_t{i} * sizeof(NewEntry)],
                sizeof(entry));
    spent.compared += sizeof(entry);
    if (!OfOwnKind(entry.flags) || !keyIs(entry.key) || !pathAt(entry.value, &value)) continue;
    spent.given += value.size();
    if (spent.given <= most.given) paths.push_back(value);
  }
  if (cost) *cost = spent;
  return paths;
}

}  // namespace kova::platform
