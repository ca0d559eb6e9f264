// The libraries the dynamic loader would map for a plug-in, looked at before the plug-in is
// opened. A plug-in often brings its own libraries and finds them beside itself (a DT_RUNPATH
// or DT_RPATH of $ORIGIN); one of them cut short (an interrupted copy of the plug-in's folder)
// ends the process with a bus error inside the loader just as a cut plug-in file would. So each
// library the loader would look for is found the way the loader finds it and must pass
// LibraryFileIsWhole, and so on for the libraries those bring.
//
// What needs no look: a library the process holds already (the loader takes a held one by its
// name or its file and maps nothing), and the distribution's own: what the loader finds only in
// its built-in folders, where the distribution's packages put their libraries, directly or
// through its cache. A library the cache gives in another folder (/usr/local/lib, a folder an
// installer named to ldconfig) is what an install put there, and is looked at as any other.
//
// Threads: keeps no state; runs on the calling thread. LoaderState::OfThisProcess reads the
// process's list of loaded objects (the loader's own lock) and their files; the check reads the
// loader's cache once a name is not found in a library's own folders. Files are read with plain
// reads, never mapped, every offset and count checked against the file's size.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kova::platform {

// What a library asks of the loader, from its dynamic section.
struct LibraryNeeds {
  std::string soname;
  std::vector<std::string> needed;  // DT_NEEDED as written, each name once, in order
  bool hasRpath = false;
  std::string rpath;  // DT_RPATH as written
  bool hasRunpath = false;
  std::string runpath;  // DT_RUNPATH as written; the loader then ignores DT_RPATH
};

// The dynamic section of the 64-bit ELF file at path, read where the loader reads it: the last
// PT_DYNAMIC header's, at its address, through the loadable segments (the file offsets of the
// PT_DYNAMIC segment and of the .dynamic section header are not looked at), up to DT_NULL. A
// file without one needs nothing. False, with why, when the section lies outside the loadable
// segments, or a name it points to lies outside the file or is not terminated within its string
// table, or a needed name is longer than any path the loader opens, or the names would take
// more memory than the check's bound (a run path is read to its end up to that bound).
bool ReadLibraryNeeds(const std::string& path, LibraryNeeds* needs, std::string* why);

// The folders a search list names, in order, each once, as the loader splits it (at ':', and
// also at ';' for LD_LIBRARY_PATH): an empty entry is the working folder; $ORIGIN and ${ORIGIN}
// are origin, the folder of the library that carries the list; $PLATFORM and $LIB are each of
// the values this machine's loader may give them, one value for every place the token stands
// in an entry. A spelling longer than any path the loader opens is left out.
std::vector<std::string> SearchFolders(const std::string& list, const std::string& origin,
                                       bool libraryPathSeparators);

// What the loader already holds and where it looks beyond a library's own lists.
struct LoaderState {
  // LD_LIBRARY_PATH's folders (none for a program the loader runs in secure mode).
  std::vector<std::string> libraryPath;
  // The DT_RPATH folders of the object that opens the plug-in and of those that loaded it, up
  // to the program itself: the loader looks there after a library's own DT_RPATH.
  std::vector<std::string> callerRpath;
  // Names the held objects answer to: their paths and their sonames.
  std::set<std::string> heldNames;
  // The held objects' files: device and inode.
  std::set<std::pair<uint64_t, uint64_t>> heldFiles;
  // The loader's cache, looked in after a library's own folders and LD_LIBRARY_PATH; none when
  // empty.
  std::string cacheFile;
  // The loader's built-in folders, the distribution's: a library the cache gives in one of
  // them (or in a capability folder of one) gets no look.
  std::vector<std::string> distributionFolders;

  static LoaderState OfThisProcess();
};

// Whether the plug-in library at path is whole (LibraryFileIsWhole) and so is every library the
// loader would map for it that state does not hold: a needed name is searched for along the
// loader's folders in its order (DT_RPATH when there is no DT_RUNPATH, LD_LIBRARY_PATH,
// DT_RUNPATH; in each folder first the capability subfolders, a library the loader surely takes
// there ending the search); a needed name holding a '/' is a path, with $ORIGIN, $LIB and
// $PLATFORM expanded. Otherwise false, with why saying which file is not whole and how ("its
// library /x/libfoo.so: cut short: ..."), or which bound on the check's memory or time the
// plug-in's libraries would take it past.
bool LibraryAndWhatItBringsAreWhole(const std::string& path, const LoaderState& state,
                                    std::string* why);

}  // namespace kova::platform
