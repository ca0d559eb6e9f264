// The dynamic loader's cache of libraries (the file ldconfig writes, /etc/ld.so.cache), read as
// the loader reads it when a library's own folders and LD_LIBRARY_PATH did not give a needed
// name: each library of this machine's kind under the name it answers to, with its path.
//
// Threads: a LoaderCache belongs to the thread that made it. It reads its file once, with plain
// reads, every offset checked against the file's size. A search costs in proportion to the
// entries and to the name asked, never to how long the names the cache holds run: a hostile
// cache may point every entry at one name of megabytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova::platform {

class LoaderCache {
 public:
  // Reads the cache at path; a file that is not such a cache (or larger than the loader's
  // caches ever are) gives no library.
  explicit LoaderCache(const std::string& path);

  // What one search cost, or may cost: bytes of the cache read and compared, and bytes of paths
  // given.
  struct Cost {
    uint64_t compared = 0;
    uint64_t given = 0;
  };
  static constexpr Cost kUnbounded{UINT64_MAX, UINT64_MAX};

  // The paths the cache gives for name, for this machine's kind of library, in the cache's
  // order (the loader takes the first of them whose capability folder the processor has). A
  // path longer than the loader opens is passed over. The search stops once it has compared
  // more than most.compared bytes or would give more than most.given: cost then says more than
  // most, and the paths are those found before.
  std::vector<std::string> PathsOf(const std::string& name, const Cost& most = kUnbounded,
                                   Cost* cost = nullptr) const;
  size_t size() const { return count_; }

 private:
  std::string bytes_;
  uint64_t base_ = 0;  // where the entries and the offsets of their names start
  uint32_t count_ = 0;
};

}  // namespace kova::platform
