#include "platform/LibraryNeedsCheck.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>

#include "platform/ElfFileReads.h"
#include "platform/LibraryFileCheck.h"

namespace kova::platform {

namespace {

using elf_reads::kOwnByteOrder;
using elf_reads::OpenElfFile;
using elf_reads::RangeInside;
using elf_reads::ReadAt;

#if defined(__x86_64__)
constexpr Elf64_Half kOwnMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kOwnMachine = EM_AARCH64;
#else
constexpr Elf64_Half kOwnMachine = EM_NONE;  // not compared
#endif

// Names are read in pieces of this many bytes, up to their end however far the table lets
// them run: the loader reads them to their terminating zero and so does the check (a run path
// of many folders is longer than any one path).
constexpr size_t kNamePiece = 4096;
// Far more than any real plug-in brings, few enough that a hostile chain of libraries cannot
// hold the caller long.
constexpr size_t kMostLibraries = 512;
constexpr size_t kMostNeeded = 4096;
// Dynamic entries are read in pieces of this many until DT_NULL.
constexpr size_t kDynamicPiece = 256;

// The subfolders the loader may look in first inside each folder of a search list, for this
// machine's processor levels and the older capability names. Which it takes depends on the
// processor; every one that holds the name is looked at.
#if defined(__x86_64__)
const char* const kCapabilityFolders[] = {
    "glibc-hwcaps/x86-64-v4",
    "glibc-hwcaps/x86-64-v3",
    "glibc-hwcaps/x86-64-v2",
    "tls/haswell/x86_64",
    "tls/haswell",
    "tls/x86_64",
    "haswell/x86_64",
    "haswell",
    "xeon_phi/x86_64",
    "xeon_phi",
    "x86_64",
    "tls",
};
// $LIB is built into the loader (Debian's says "lib/x86_64-linux-gnu"; others "lib64" or
// "lib"), and no interface tells it to a running process: each is looked at where it names a
// file.
const char* const kLibValues[] = {"lib/x86_64-linux-gnu", "lib64", "lib"};
// The loaders of glibc 2.26 to 2.36 give $PLATFORM these names instead of AT_PLATFORM's on
// Intel processors of those levels.
const char* const kLoaderPlatforms[] = {"haswell", "xeon_phi"};
#else
const char* const kCapabilityFolders[] = {"tls"};
const char* const kLibValues[] = {"lib64", "lib"};
#endif

bool Refused(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

using FileId = std::pair<uint64_t, uint64_t>;

bool IdOf(const std::string& path, FileId* id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

std::string FolderOf(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof(cwd))) absolute = std::string(cwd) + "/" + absolute;
  }
  const size_t slash = absolute.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : absolute.substr(0, slash);
}

// What the loader finds at an address of the library once it has mapped it: the bytes of the
// file behind the loadable segment that holds the address (the last one, as each segment is
// mapped over those before it), and zeroes past its file bytes up to its memory size.
struct AtAddress {
  bool mapped = false;
  bool fromFile = false;
  uint64_t offset = 0;  // in the file, when fromFile
  uint64_t room = 0;    // bytes from the address on that are the same kind
};

AtAddress WhatIsAt(const std::vector<Elf64_Phdr>& programs, uint64_t address) {
  AtAddress at;
  for (const Elf64_Phdr& segment : programs) {
    if (segment.p_type != PT_LOAD || address < segment.p_vaddr) continue;
    const uint64_t into = address - segment.p_vaddr;
    const uint64_t memory = std::max(segment.p_memsz, segment.p_filesz);
    if (into >= memory) continue;
    at.mapped = true;
    at.fromFile = into < segment.p_filesz && segment.p_offset <= ~uint64_t{0} - into;
    at.offset = at.fromFile ? segment.p_offset + into : 0;
    at.room = at.fromFile ? segment.p_filesz - into : memory - into;
  }
  return at;
}

// The name at index of a string table at tableOffset of tableSize bytes, read from the file up
// to its terminating zero.
bool NameAt(int fd, uint64_t fileSize, uint64_t tableOffset, uint64_t tableSize, uint64_t index,
            std::string* name) {
  if (index >= tableSize || !RangeInside(tableOffset, 1, tableSize, fileSize)) return false;
  std::string bytes;
  uint64_t at = index;
  while (at < tableSize) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(kNamePiece, tableSize - at));
    std::string read(piece, '\0');
    if (!ReadAt(fd, read.data(), read.size(), tableOffset + at)) return false;
    const size_t end = read.find('\0');
    bytes.append(read, 0, end);
    if (end != std::string::npos) {
      *name = std::move(bytes);
      return true;
    }
    at += piece;
  }
  return false;
}

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The length of the token named word at text (after its '$'), braced or not; 0 when it is not.
size_t TokenLength(const std::string& text, size_t at, const char* word) {
  const size_t n = std::strlen(word);
  if (text.compare(at, n, word) == 0 && (at + n == text.size() || !IsNameCharacter(text[at + n]))) {
    return n;
  }
  if (text.compare(at, 1, "{") == 0 && text.compare(at + 1, n, word) == 0 &&
      text.compare(at + 1 + n, 1, "}") == 0) {
    return n + 2;
  }
  return 0;
}

std::vector<std::string> PlatformValues() {
  std::vector<std::string> values;
  if (const auto* platform = reinterpret_cast<const char*>(getauxval(AT_PLATFORM))) {
    values.emplace_back(platform);
  }
#if defined(__x86_64__)
  if (values.empty() || values.front() != "x86_64") values.emplace_back("x86_64");
  values.insert(values.end(), std::begin(kLoaderPlatforms), std::end(kLoaderPlatforms));
#endif
  return values;
}

// Every spelling of entry with its tokens replaced by each value they may take.
void Expand(const std::string& entry, size_t from, const std::string& origin,
            std::vector<std::string>* out) {
  const size_t dollar = entry.find('$', from);
  if (dollar == std::string::npos) {
    out->push_back(entry);
    return;
  }
  const size_t at = dollar + 1;
  std::vector<std::string> values;
  size_t length = 0;
  if ((length = TokenLength(entry, at, "ORIGIN")) != 0) {
    values.push_back(origin);
  } else if ((length = TokenLength(entry, at, "PLATFORM")) != 0) {
    values = PlatformValues();
  } else if ((length = TokenLength(entry, at, "LIB")) != 0) {
    values.assign(std::begin(kLibValues), std::end(kLibValues));
  } else {
    Expand(entry, at, origin, out);  // a '$' of no token the loader knows stays as it is
    return;
  }
  for (const std::string& value : values) {
    const std::string replaced = entry.substr(0, dollar) + value;
    Expand(replaced + entry.substr(at + length), replaced.size(), origin, out);
  }
}

// Whether the file at path opens, as the loader's search takes the first that does.
bool Opens(const std::string& path) {
  const OpenElfFile file(path);
  return file.fd() >= 0;
}

// An ELF file of another class or machine: the loader passes over it and searches on.
bool OfAnotherMachine(const std::string& path) {
  const OpenElfFile file(path);
  Elf64_Ehdr header;
  if (file.fd() < 0 || !ReadAt(file.fd(), &header, sizeof(header), 0)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return false;
  if (header.e_ident[EI_CLASS] != ELFCLASS64) return true;
  return kOwnMachine != EM_NONE && header.e_ident[EI_DATA] == kOwnByteOrder &&
         header.e_machine != kOwnMachine;
}

// A library met on the walk, with the DT_RPATH folders the loader searches for what it needs
// when it has no DT_RUNPATH: its own, then those of the objects that brought it in.
struct Met {
  std::string file;
  LibraryNeeds needs;
  std::vector<std::string> rpathChain;
};

std::vector<std::string> ChainOf(const std::string& file, const LibraryNeeds& needs,
                                 const std::vector<std::string>& broughtBy) {
  // With a DT_RUNPATH the loader drops the object's DT_RPATH.
  std::vector<std::string> chain;
  if (needs.hasRpath && !needs.hasRunpath)
    chain = SearchFolders(needs.rpath, FolderOf(file), false);
  chain.insert(chain.end(), broughtBy.begin(), broughtBy.end());
  return chain;
}

// Whether the loader takes name as a path, not a name to search for.
bool IsPath(const std::string& name) {
  return name.find('/') != std::string::npos;
}

// The files a needed name that is a path may stand for: the loader expands $ORIGIN (the folder
// of the library that needs it), $LIB and $PLATFORM in it as it does in a run path.
std::vector<std::string> FilesNamedBy(const std::string& path, const Met& met) {
  std::vector<std::string> files;
  Expand(path, 0, FolderOf(met.file), &files);
  return files;
}

// The files the loader may take for name needed by met, in its order: for each folder the
// capability subfolders that hold it, then the folder itself, where the search ends. None when
// only the system's cache and folders would give it.
std::vector<std::string> FilesFor(const std::string& name, const Met& met,
                                  const LoaderState& state) {
  std::vector<std::string> folders;
  if (!met.needs.hasRunpath) folders = met.rpathChain;
  folders.insert(folders.end(), state.libraryPath.begin(), state.libraryPath.end());
  if (met.needs.hasRunpath) {
    const std::vector<std::string> own =
        SearchFolders(met.needs.runpath, FolderOf(met.file), false);
    folders.insert(folders.end(), own.begin(), own.end());
  }
  std::vector<std::string> files;
  for (const std::string& folder : folders) {
    for (const char* sub : kCapabilityFolders) {
      const std::string file = folder + "/" + sub + "/" + name;
      if (Opens(file) && !OfAnotherMachine(file)) files.push_back(file);
    }
    const std::string file = folder + "/" + name;
    if (Opens(file) && !OfAnotherMachine(file)) {
      files.push_back(file);
      break;
    }
  }
  return files;
}

struct Gathered {
  std::vector<std::string> paths;
};

int GatherObject(dl_phdr_info* info, size_t, void* data) {
  auto* gathered = static_cast<Gathered*>(data);
  // The program itself comes first, without a name.
  if (info->dlpi_name && info->dlpi_name[0]) {
    gathered->paths.emplace_back(info->dlpi_name);
  } else if (gathered->paths.empty()) {
    gathered->paths.emplace_back("/proc/self/exe");
  }
  return 0;
}

}  // namespace

bool ReadLibraryNeeds(const std::string& path, LibraryNeeds* needs, std::string* why) {
  *needs = LibraryNeeds();
  if (why) why->clear();
  const OpenElfFile file(path);
  if (file.fd() < 0) return Refused(why, std::string("cannot be opened: ") + std::strerror(errno));
  struct stat st;
  if (fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return Refused(why, "not a file");
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  Elf64_Ehdr header;
  if (size < sizeof(header) || !ReadAt(file.fd(), &header, sizeof(header), 0) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != kOwnByteOrder) {
    return Refused(why, "not a 64-bit ELF file of this machine");
  }
  if (header.e_phnum == 0 || header.e_phentsize != sizeof(Elf64_Phdr) ||
      !RangeInside(header.e_phoff, header.e_phnum, sizeof(Elf64_Phdr), size)) {
    return Refused(why, "no program headers inside the file");
  }
  std::vector<Elf64_Phdr> programs(header.e_phnum);
  if (!ReadAt(file.fd(), programs.data(), programs.size() * sizeof(Elf64_Phdr), header.e_phoff)) {
    return Refused(why, "its program headers cannot be read");
  }
  const Elf64_Phdr* dynamic = nullptr;
  for (const Elf64_Phdr& segment : programs) {
    if (segment.p_type == PT_DYNAMIC) {
      dynamic = &segment;
      break;
    }
  }
  if (!dynamic) return true;  // linked statically: it brings nothing
  // The loader turns such a library away itself.
  if (dynamic->p_filesz == 0) return Refused(why, "its dynamic section is empty");

  // The entries up to DT_NULL, read piece by piece where the loader reads them: at the
  // segment's address in the mapped library (its file offset and the section headers are not
  // looked at by the loader, and may say anything). Past the file bytes of the segment that
  // holds them the loader reads zeroes, which end them. Names are table indexes until the
  // table is known.
  std::vector<uint64_t> neededAt;
  uint64_t sonameAt = 0, rpathAt = 0, runpathAt = 0, tableAddress = 0, tableSize = 0;
  bool hasTable = false, hasSize = false, hasSoname = false;
  bool ended = false;
  for (uint64_t address = dynamic->p_vaddr; !ended;) {
    const AtAddress at = WhatIsAt(programs, address);
    if (!at.mapped || at.room < sizeof(Elf64_Dyn)) {
      return Refused(why, "its dynamic section lies outside its loadable segments");
    }
    if (!at.fromFile) break;  // zeroes: DT_NULL
    const uint64_t count = std::min<uint64_t>(kDynamicPiece, at.room / sizeof(Elf64_Dyn));
    if (!RangeInside(at.offset, count, sizeof(Elf64_Dyn), size)) {
      return Refused(why, "cut short: its dynamic section ends past the end of the file");
    }
    std::vector<Elf64_Dyn> piece(static_cast<size_t>(count));
    if (!ReadAt(file.fd(), piece.data(), piece.size() * sizeof(Elf64_Dyn), at.offset)) {
      return Refused(why, "its dynamic section cannot be read");
    }
    address += count * sizeof(Elf64_Dyn);
    for (const Elf64_Dyn& entry : piece) {
      switch (entry.d_tag) {
        case DT_NULL:
          ended = true;
          break;
        case DT_NEEDED:
          if (neededAt.size() >= kMostNeeded) return Refused(why, "needs too many libraries");
          neededAt.push_back(entry.d_un.d_val);
          break;
        case DT_SONAME:
          hasSoname = true;
          sonameAt = entry.d_un.d_val;
          break;
        case DT_RPATH:
          needs->hasRpath = true;
          rpathAt = entry.d_un.d_val;
          break;
        case DT_RUNPATH:
          needs->hasRunpath = true;
          runpathAt = entry.d_un.d_val;
          break;
        case DT_STRTAB:
          hasTable = true;
          tableAddress = entry.d_un.d_ptr;
          break;
        case DT_STRSZ:
          hasSize = true;
          tableSize = entry.d_un.d_val;
          break;
        default:
          break;
      }
      if (ended) break;
    }
  }
  if (neededAt.empty() && !hasSoname && !needs->hasRpath && !needs->hasRunpath) return true;
  const AtAddress table = WhatIsAt(programs, tableAddress);
  const uint64_t tableOffset = table.offset;
  if (!hasTable || !hasSize || !table.fromFile || !RangeInside(tableOffset, 1, tableSize, size)) {
    return Refused(why, "its names lie outside the file");
  }
  const auto name = [&](uint64_t index, std::string* into) {
    return NameAt(file.fd(), size, tableOffset, tableSize, index, into);
  };
  for (uint64_t at : neededAt) {
    std::string needed;
    if (!name(at, &needed)) return Refused(why, "the name of a library it needs lies outside it");
    needs->needed.push_back(std::move(needed));
  }
  if ((hasSoname && !name(sonameAt, &needs->soname)) ||
      (needs->hasRpath && !name(rpathAt, &needs->rpath)) ||
      (needs->hasRunpath && !name(runpathAt, &needs->runpath))) {
    return Refused(why, "its own name or search path lies outside it");
  }
  return true;
}

std::vector<std::string> SearchFolders(const std::string& list, const std::string& origin,
                                       bool libraryPathSeparators) {
  std::vector<std::string> folders;
  const char* separators = libraryPathSeparators ? ":;" : ":";
  size_t start = 0;
  while (true) {
    const size_t end = list.find_first_of(separators, start);
    std::string entry =
        list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (entry.empty()) entry = ".";
    Expand(entry, 0, origin, &folders);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return folders;
}

LoaderState LoaderState::OfThisProcess() {
  LoaderState state;
  char exe[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  const std::string program = length > 0 ? std::string(exe, static_cast<size_t>(length)) : "";
  if (!getauxval(AT_SECURE)) {
    if (const char* libraryPath = std::getenv("LD_LIBRARY_PATH")) {
      if (*libraryPath) state.libraryPath = SearchFolders(libraryPath, FolderOf(program), true);
    }
  }

  Gathered gathered;
  dl_iterate_phdr(&GatherObject, &gathered);
  for (const std::string& path : gathered.paths) {
    state.heldNames.insert(path);
    FileId id;
    if (IdOf(path, &id)) state.heldFiles.insert(id);
    LibraryNeeds needs;
    if (ReadLibraryNeeds(path, &needs, nullptr) && !needs.soname.empty()) {
      state.heldNames.insert(needs.soname);
    }
  }

  // The object that opens plug-ins (this code's), then the program, which loaded it.
  std::vector<std::string> callers;
  Dl_info here;
  if (dladdr(reinterpret_cast<void*>(&LoaderState::OfThisProcess), &here) && here.dli_fname) {
    FileId hereId, programId;
    if (!(IdOf(here.dli_fname, &hereId) && IdOf("/proc/self/exe", &programId) &&
          hereId == programId)) {
      callers.emplace_back(here.dli_fname);
    }
  }
  callers.push_back(program.empty() ? "/proc/self/exe" : program);
  for (const std::string& caller : callers) {
    LibraryNeeds needs;
    if (ReadLibraryNeeds(caller, &needs, nullptr) && needs.hasRpath && !needs.hasRunpath) {
      const std::vector<std::string> folders = SearchFolders(needs.rpath, FolderOf(caller), false);
      state.callerRpath.insert(state.callerRpath.end(), folders.begin(), folders.end());
    }
  }
  return state;
}

bool LibraryAndWhatItBringsAreWhole(const std::string& path, const LoaderState& state,
                                    std::string* why) {
  if (!LibraryFileIsWhole(path, why)) return false;
  Met top{path, {}, {}};
  if (!ReadLibraryNeeds(path, &top.needs, why)) return false;
  top.rpathChain = ChainOf(path, top.needs, state.callerRpath);

  // Breadth first, as the loader maps what a library needs; a name taken once is not looked
  // for again, as the loader finds it among the objects it has just mapped.
  std::set<std::string> names = state.heldNames;
  std::set<FileId> files = state.heldFiles;
  FileId topId;
  if (IdOf(path, &topId)) files.insert(topId);
  size_t taken = 0;
  std::deque<Met> waiting;
  waiting.push_back(std::move(top));
  while (!waiting.empty()) {
    const Met met = std::move(waiting.front());
    waiting.pop_front();
    for (const std::string& name : met.needs.needed) {
      // A path is matched by the loader against what it holds once expanded; the same path
      // needed by libraries in two folders may be two files.
      std::vector<std::string> candidates;
      if (IsPath(name)) {
        for (const std::string& file : FilesNamedBy(name, met)) {
          if (!names.count(file)) candidates.push_back(file);
        }
      } else if (names.insert(name).second) {
        candidates = FilesFor(name, met, state);
      }
      for (const std::string& file : candidates) {
        FileId id;
        if (!IdOf(file, &id) || !files.insert(id).second) continue;
        if (++taken > kMostLibraries) {
          return Refused(why, "brings more than " + std::to_string(kMostLibraries) + " libraries");
        }
        std::string how;
        Met next{file, {}, {}};
        if (!LibraryFileIsWhole(file, &how) || !ReadLibraryNeeds(file, &next.needs, &how)) {
          return Refused(why, "its library " + file + ": " + how);
        }
        next.rpathChain = ChainOf(file, next.needs, met.rpathChain);
        waiting.push_back(std::move(next));
      }
    }
  }
  if (why) why->clear();
  return true;
}

}  // namespace kova::platform
