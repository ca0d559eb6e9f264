// The libraries the dynamic loader would map for a plug-in, looked at before the plug-in is
// opened. A plug-in often brings its own libraries and finds them beside itself (a DT_RUNPATH
// or DT_RPATH of $ORIGIN); one of them cut short (an interrupted copy of the plug-in's folder)
// ends the process with a bus error inside the loader just as a cut plug-in file would. So each
// library the loader would look for is found the way the loader finds it and must pass
// LibraryFileIsWhole, and so on for the libraries those bring.
//
// What needs no look: a library the process holds already (the loader takes a held one by its
// name or its file and maps nothing), and the system's own (what the loader finds only through
// its cache and the system's folders, after the plug-in's own folders and LD_LIBRARY_PATH).
//
// Threads: keeps no state; runs on the calling thread. LoaderState::OfThisProcess reads the
// process's list of loaded objects (the loader's own lock) and their files. Files are read
// with plain reads, never mapped, every offset and count checked against the file's size.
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
  std::vector<std::string> needed;  // DT_NEEDED, in order, as written
  bool hasRpath = false;
  std::string rpath;  // DT_RPATH as written
  bool hasRunpath = false;
  std::string runpath;  // DT_RUNPATH as written; the loader then ignores DT_RPATH
};

// The dynamic section of the 64-bit ELF file at path, read where the loader reads it: at its
// address, through the loadable segments (the file offsets of the PT_DYNAMIC segment and of
// the .dynamic section header are not looked at). A file without one needs nothing. False,
// with why, when the section lies outside the loadable segments, or a name it points to lies
// outside the file or is not terminated within its string table (names are read to their end,
// however long).
bool ReadLibraryNeeds(const std::string& path, LibraryNeeds* needs, std::string* why);

// The folders a search list names, in order, as the loader splits it (at ':', and also at ';'
// for LD_LIBRARY_PATH): an empty entry is the working folder; $ORIGIN and ${ORIGIN} are
// origin, the folder of the library that carries the list; $PLATFORM and $LIB are each of the
// values this machine's loader may give them.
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

  static LoaderState OfThisProcess();
};

// Whether the plug-in library at path is whole (LibraryFileIsWhole) and so is every library the
// loader would map for it that state does not hold: a needed name is searched for along the
// loader's folders in its order (DT_RPATH when there is no DT_RUNPATH, LD_LIBRARY_PATH,
// DT_RUNPATH); a needed name holding a '/' is a path, with $ORIGIN, $LIB and $PLATFORM expanded.
// Otherwise false, with why saying which file is not whole and how ("its library /x/libfoo.so: cut
// short: ...").
bool LibraryAndWhatItBringsAreWhole(const std::string& path, const LoaderState& state,
                                    std::string* why);

}  // namespace kova::platform
