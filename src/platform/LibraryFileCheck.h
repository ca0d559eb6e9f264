// Whether a shared library file can be mapped whole, looked at before the dynamic loader maps
// it into this process. The loader maps each loadable segment's file range as it is written
// in the file's headers and zeroes the tail of the last page it maps: a file cut short (an
// interrupted copy) leaves part of that range without a page behind it, and the process dies
// with a bus error inside the loader. Such a file is turned away here instead.
//
// Threads: keeps no state; runs on the calling thread. The file is read with plain reads,
// never mapped.
#pragma once

#include <string>

namespace kova::platform {

// True when path names a regular file holding an ELF header of this machine's class (64-bit)
// and byte order whose program header table, section header table and every loadable
// segment's file range (offset + file size) lie inside the file, and no loadable segment's file
// bytes run past the memory the loader reserves for the segments (up to the end of the last
// one's memory). Otherwise false, with why (when given) saying which of these it is not.
bool LibraryFileIsWhole(const std::string& path, std::string* why);

}  // namespace kova::platform
