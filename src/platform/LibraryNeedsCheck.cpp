#include "platform/LibraryNeedsCheck.h"

#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <limits.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>

#include "platform/ElfFileReads.h"
#include "platform/LibraryFileCheck.h"
#include "platform/LoaderCache.h"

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
// The loader opens no path longer than this: a folder spelled longer holds nothing for it, and
// a needed name longer than this names no file it can open.
constexpr size_t kLongestPath = PATH_MAX;
// Bounds on what one check holds and does, far beyond what any real plug-in asks (a few kB of
// names, a few hundred looks): a hostile file may make the loader's own search long, never the
// check's memory or time unbounded. Past them the plug-in is refused, and the refusal says why.
constexpr uint64_t kMostHeldBytes = uint64_t{16} << 20;  // names and folders held at once
constexpr uint64_t kMostLooks = 200000;                  // files and folders asked of the system
constexpr char kPastMemoryBound[] =
    "asks the check to hold more than 16 MB of library names and folders, past the bound on the "
    "check's memory";
constexpr char kPastTimeBound[] =
    "asks the check to look for more than 200000 files and folders, past the bound on the "
    "check's time";
// Dynamic entries are read in pieces of this many until DT_NULL.
constexpr size_t kDynamicPiece = 256;
// A search of the loader's cache costs a look for every this many bytes of it compared: a
// real cache of a few thousand libraries costs about a hundred looks a name.
constexpr uint64_t kCacheBytesPerLook = 1024;

// The subfolders the loader may look in first inside each folder of a search list, in its
// order, for this machine's processor levels and the older capability names: the older ones are
// made of "tls", the loader's platform (AT_PLATFORM's name, or haswell or xeon_phi, which the
// loaders of glibc 2.26 to 2.36 give on such processors) and the capability "x86_64". Which it
// takes depends on the processor; every one that holds the name is looked at.
#if defined(__x86_64__)
const char* const kCapabilityFolders[] = {
    "glibc-hwcaps/x86-64-v4",
    "glibc-hwcaps/x86-64-v3",
    "glibc-hwcaps/x86-64-v2",
    "tls/haswell/x86_64",
    "tls/haswell",
    "tls/xeon_phi/x86_64",
    "tls/xeon_phi",
    "tls/x86_64/x86_64",
    "tls/x86_64",
    "tls",
    "haswell/x86_64",
    "haswell",
    "xeon_phi/x86_64",
    "xeon_phi",
    "x86_64/x86_64",
    "x86_64",
};
// $LIB is built into the loader (Debian's says "lib/x86_64-linux-gnu"; others "lib64" or
// "lib"), and no interface tells it to a running process: each is looked at where it names a
// file.
const char* const kLibValues[] = {"lib/x86_64-linux-gnu", "lib64", "lib"};
// The folders Debian's loader falls back on (and the usual ones of other systems), where the
// distribution's packages install their libraries.
const char* const kDistributionFolders[] = {"/lib/x86_64-linux-gnu",
                                            "/usr/lib/x86_64-linux-gnu",
                                            "/lib64",
                                            "/usr/lib64",
                                            "/lib",
                                            "/usr/lib"};
// The loaders of glibc 2.26 to 2.36 give $PLATFORM these names instead of AT_PLATFORM's on
// Intel processors of those levels.
const char* const kLoaderPlatforms[] = {"haswell", "xeon_phi"};
#else
const char* const kCapabilityFolders[] = {"tls"};
const char* const kLibValues[] = {"lib64", "lib"};
const char* const kDistributionFolders[] = {"/lib64", "/usr/lib64", "/lib", "/usr/lib"};
#endif

bool Refused(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// Whether this process's loader looks in the older capability folders at all: those of glibc
// up to 2.36 do, later ones not. Told by the C library the process runs with, which is the
// loader's own.
bool LoaderHasOlderCapabilities() {
  static const bool has = [] {
    unsigned major = 0, minor = 0;
    if (std::sscanf(gnu_get_libc_version(), "%u.%u", &major, &minor) != 2) return false;
    return major < 2 || (major == 2 && minor <= 36);
  }();
  return has;
}

// Whether the loader surely looks in the capability subfolder sub of a folder on this
// processor: there a library it can take ends its search, as it does in the folder itself.
// Of the older names, "tls" and the capability "x86_64" (alone and under "tls") are in every
// such loader's search, whatever its platform, unless the capabilities were masked; which
// platform folder it takes depends on more than the processor's level: a library found there
// is looked at, and the search goes on as if the loader had passed it over.
bool SurelySearched(const char* sub) {
#if defined(__x86_64__)
  if (std::strcmp(sub, "glibc-hwcaps/x86-64-v4") == 0) return __builtin_cpu_supports("x86-64-v4");
  if (std::strcmp(sub, "glibc-hwcaps/x86-64-v3") == 0) return __builtin_cpu_supports("x86-64-v3");
  if (std::strcmp(sub, "glibc-hwcaps/x86-64-v2") == 0) return __builtin_cpu_supports("x86-64-v2");
  if (std::strcmp(sub, "tls") == 0 || std::strcmp(sub, "tls/x86_64") == 0 ||
      std::strcmp(sub, "x86_64") == 0) {
    // A mask of the capabilities (LD_HWCAP_MASK, a tunable) may take "x86_64" out, and
    // whether it did is the loader's own knowledge.
    return LoaderHasOlderCapabilities() && !std::getenv("LD_HWCAP_MASK") &&
           !std::getenv("GLIBC_TUNABLES");
  }
#endif
  (void)sub;
  return false;
}

// What one check has held and asked of the system so far, against its bounds.
struct Budget {
  uint64_t held = 0;
  uint64_t looks = 0;
  bool Hold(uint64_t bytes) {
    held += bytes;
    return held <= kMostHeldBytes;
  }
  bool Look() { return ++looks <= kMostLooks; }
  bool Looks(uint64_t n) {
    looks += n;
    return looks <= kMostLooks;
  }
  bool Spent() const { return held > kMostHeldBytes || looks > kMostLooks; }
  const char* Why() const { return held > kMostHeldBytes ? kPastMemoryBound : kPastTimeBound; }
};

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

enum class NameRead { kRead, kOutside, kLonger };

// The name at index of a string table at tableOffset of tableSize bytes, read from the file up
// to its terminating zero: kLonger, and no more read, once it runs past most bytes.
NameRead NameAt(int fd, uint64_t fileSize, uint64_t tableOffset, uint64_t tableSize, uint64_t index,
                uint64_t most, std::string* name) {
  if (index >= tableSize || !RangeInside(tableOffset, 1, tableSize, fileSize)) {
    return NameRead::kOutside;
  }
  std::string bytes;
  std::string read;
  uint64_t at = index;
  while (at < tableSize) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(kNamePiece, tableSize - at));
    read.assign(piece, '\0');
    if (!ReadAt(fd, read.data(), read.size(), tableOffset + at)) return NameRead::kOutside;
    const size_t end = read.find('\0');
    const size_t length = end == std::string::npos ? piece : end;
    if (bytes.size() + length > most) return NameRead::kLonger;
    bytes.append(read, 0, length);
    if (end != std::string::npos) {
      *name = std::move(bytes);
      return NameRead::kRead;
    }
    at += piece;
  }
  return NameRead::kOutside;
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

enum class Token { kNone, kOrigin, kLib, kPlatform };

// The loader's token at entry[at] (its '$'), and its length with the '$'; kNone when the '$'
// starts no token the loader knows (it stays as it is).
Token TokenAt(const std::string& entry, size_t at, size_t* length) {
  size_t n = 0;
  Token token = Token::kNone;
  if ((n = TokenLength(entry, at + 1, "ORIGIN")) != 0) {
    token = Token::kOrigin;
  } else if ((n = TokenLength(entry, at + 1, "PLATFORM")) != 0) {
    token = Token::kPlatform;
  } else if ((n = TokenLength(entry, at + 1, "LIB")) != 0) {
    token = Token::kLib;
  }
  *length = n + 1;
  return token;
}

// Every spelling the loader may make of entry: $ORIGIN is origin, and $LIB and $PLATFORM each
// take the one value this loader gives them, the same at every place the token stands. Which
// value is not known here, so each is tried: an entry has one spelling per pair of values
// however many tokens it holds. A spelling longer than the loader opens is no place it looks,
// and is left out (so no spelling outgrows that length).
void Spell(const std::string& entry, const std::string& origin, std::vector<std::string>* out) {
  bool hasLib = false, hasPlatform = false;
  for (size_t at = entry.find('$'); at != std::string::npos; at = entry.find('$', at + 1)) {
    size_t length = 0;
    const Token token = TokenAt(entry, at, &length);
    hasLib = hasLib || token == Token::kLib;
    hasPlatform = hasPlatform || token == Token::kPlatform;
  }
  std::vector<std::string> libs{""};
  if (hasLib) libs.assign(std::begin(kLibValues), std::end(kLibValues));
  std::vector<std::string> platforms{""};
  if (hasPlatform) platforms = PlatformValues();
  for (const std::string& lib : libs) {
    for (const std::string& platform : platforms) {
      std::string spelling;
      bool fits = true;
      const auto add = [&](const char* text, size_t length) {
        fits = fits && spelling.size() + length <= kLongestPath;
        if (fits) spelling.append(text, length);
        return fits;
      };
      size_t from = 0;
      while (fits) {
        const size_t dollar = entry.find('$', from);
        if (!add(entry.data() + from,
                 (dollar == std::string::npos ? entry.size() : dollar) - from) ||
            dollar == std::string::npos) {
          break;
        }
        size_t length = 0;
        switch (TokenAt(entry, dollar, &length)) {
          case Token::kOrigin:
            add(origin.data(), origin.size());
            break;
          case Token::kLib:
            add(lib.data(), lib.size());
            break;
          case Token::kPlatform:
            add(platform.data(), platform.size());
            break;
          case Token::kNone:
            add("$", 1);
            length = 1;
            break;
        }
        from = dollar + length;
      }
      if (fits) out->push_back(std::move(spelling));
    }
  }
}

// The folders list names, split and spelled as the loader does, each once (the loader drops a
// folder a list names again); false when they would take the check past its bounds.
bool FoldersOf(const std::string& list, const std::string& origin, bool libraryPathSeparators,
               Budget* budget, std::vector<std::string>* folders) {
  const char* separators = libraryPathSeparators ? ":;" : ":";
  std::set<std::string> named;
  std::vector<std::string> spellings;
  size_t start = 0;
  while (true) {
    const size_t end = list.find_first_of(separators, start);
    std::string entry =
        list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (entry.empty()) entry = ".";
    spellings.clear();
    Spell(entry, origin, &spellings);
    for (std::string& folder : spellings) {
      if (named.count(folder)) continue;
      // Once in the list and once in the set.
      if (!budget->Hold(2 * folder.size() + 64)) return false;
      named.insert(folder);
      folders->push_back(std::move(folder));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

// Whether the loader's search takes the file at path: it opens, and it is not an ELF file of
// another class or machine (those the loader passes over, and searches on).
bool Takes(const std::string& path) {
  const OpenElfFile file(path);
  if (file.fd() < 0) return false;
  Elf64_Ehdr header;
  if (!ReadAt(file.fd(), &header, sizeof(header), 0)) return true;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return true;
  if (header.e_ident[EI_CLASS] != ELFCLASS64) return false;
  return kOwnMachine == EM_NONE || header.e_ident[EI_DATA] != kOwnByteOrder ||
         header.e_machine == kOwnMachine;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The DT_RPATH folders the loader searches for what an object needs when it has no DT_RUNPATH:
// its own, then those of the objects that brought it in, up to the caller's. Shared by every
// object a link brought in, so a long chain is held once.
struct RpathLink {
  std::vector<std::string> folders;
  std::shared_ptr<const RpathLink> broughtBy;
};

// A library met on the walk.
struct Met {
  std::string file;
  LibraryNeeds needs;
  std::shared_ptr<const RpathLink> rpath;
  std::vector<std::string> runpath;  // its DT_RUNPATH's folders
};

// Whether the loader takes name as a path, not a name to search for.
bool IsPath(const std::string& name) {
  return name.find('/') != std::string::npos;
}

// One check's walk over the libraries the loader would map: what it met, and its bounds.
class Walk {
 public:
  explicit Walk(const LoaderState& state) : state_(state) {}

  Budget& budget() { return budget_; }

  // The folder lists of the library met at file (its own run paths, and the DT_RPATH chain of
  // the objects that brought it in); false past the check's bounds.
  bool Lists(Met* met, const std::shared_ptr<const RpathLink>& broughtBy) {
    const std::string origin = FolderOf(met->file);
    met->rpath = broughtBy;
    // With a DT_RUNPATH the loader drops the object's DT_RPATH.
    if (met->needs.hasRpath && !met->needs.hasRunpath) {
      auto link = std::make_shared<RpathLink>();
      if (!FoldersOf(met->needs.rpath, origin, false, &budget_, &link->folders)) return false;
      link->broughtBy = broughtBy;
      met->rpath = std::move(link);
    }
    return !met->needs.hasRunpath ||
           FoldersOf(met->needs.runpath, origin, false, &budget_, &met->runpath);
  }

  // The files a needed name that is a path may stand for: the loader expands $ORIGIN (the
  // folder of the library that needs it), $LIB and $PLATFORM in it as it does in a run path.
  std::vector<std::string> FilesNamedBy(const std::string& path, const Met& met) {
    std::vector<std::string> files;
    Spell(path, FolderOf(met.file), &files);
    for (const std::string& file : files) budget_.Hold(file.size() + 64);
    return files;
  }

  // The files the loader may take for name needed by met, in its order: for each folder the
  // capability subfolders that hold it, then the folder itself; a file the loader surely takes
  // ends the search. None when only the system's cache and folders would give it.
  std::vector<std::string> FilesFor(const std::string& name, const Met& met) {
    std::vector<std::string> files;
    bool found = false;
    const auto lookIn = [&](const std::string& folder) {
      // A folder that is not there has no subfolders either: one look, as the loader too
      // marks such a folder and passes it by.
      if (found || !budget_.Look() || !IsFolder(folder)) return;
      for (const char* sub : kCapabilityFolders) {
        const std::string file = folder + "/" + sub + "/" + name;
        if (!budget_.Look()) return;
        if (!Takes(file)) continue;
        files.push_back(file);
        if (SurelySearched(sub)) {
          found = true;
          return;
        }
      }
      const std::string file = folder + "/" + name;
      if (budget_.Look() && Takes(file)) {
        files.push_back(file);
        found = true;
      }
    };
    if (!met.needs.hasRunpath) {
      for (const RpathLink* link = met.rpath.get(); link; link = link->broughtBy.get()) {
        for (const std::string& folder : link->folders) lookIn(folder);
      }
    }
    for (const std::string& folder : state_.libraryPath) lookIn(folder);
    if (met.needs.hasRunpath) {
      for (const std::string& folder : met.runpath) lookIn(folder);
    }
    if (found || state_.cacheFile.empty()) return files;
    // Then the cache: what it gives outside the distribution's folders is looked at.
    if (!cache_) cache_ = std::make_unique<LoaderCache>(state_.cacheFile);
    if (budget_.Spent()) return files;
    LoaderCache::Cost cost;
    const std::vector<std::string> given = cache_->PathsOf(
        name, {(kMostLooks - budget_.looks) * kCacheBytesPerLook, kMostHeldBytes - budget_.held},
        &cost);
    if (!budget_.Hold(cost.given) || !budget_.Looks(1 + cost.compared / kCacheBytesPerLook)) {
      return files;
    }
    for (const std::string& file : given) {
      if (!budget_.Look()) break;
      if (!OfTheDistribution(file) && Takes(file)) files.push_back(file);
    }
    return files;
  }

 private:
  // Whether file lies in one of the distribution's folders or in a capability folder of one.
  bool OfTheDistribution(const std::string& file) const {
    std::string folder = FolderOf(file);
    const size_t capability = folder.find("/glibc-hwcaps/");
    if (capability != std::string::npos) folder.erase(capability);
    return std::find(state_.distributionFolders.begin(), state_.distributionFolders.end(),
                     folder) != state_.distributionFolders.end();
  }

  const LoaderState& state_;
  Budget budget_;
  // Read once a name is not found in the library's own folders.
  std::unique_ptr<LoaderCache> cache_;
};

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

namespace {

// ReadLibraryNeeds, its reads and what it holds counted against budget: every piece of the
// dynamic section read, every DT_NEEDED entry met (the loader asks for each) and every name
// read is a look; every name index kept, and the names, are held.
bool ReadNeeds(const std::string& path, LibraryNeeds* needs, std::string* why, Budget* budget) {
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
  // Of several such headers the loader keeps the last it reads.
  const Elf64_Phdr* dynamic = nullptr;
  for (const Elf64_Phdr& segment : programs) {
    if (segment.p_type == PT_DYNAMIC) dynamic = &segment;
  }
  if (!dynamic) return true;  // linked statically: it brings nothing
  // The loader turns such a library away itself.
  if (dynamic->p_filesz == 0) return Refused(why, "its dynamic section is empty");

  // The entries up to DT_NULL, read piece by piece where the loader reads them: at the
  // segment's address in the mapped library (its file offset and the section headers are not
  // looked at by the loader, and may say anything). Past the file bytes of the segment that
  // holds them the loader reads zeroes, which end them. Names are table indexes until the
  // table is known.
  // Each name once: the loader maps a name once however often it is needed, and many entries
  // may point at one long name.
  std::vector<uint64_t> neededAt;
  std::set<uint64_t> neededTaken;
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
    if (!budget->Look()) return Refused(why, budget->Why());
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
          if (!budget->Look()) return Refused(why, budget->Why());
          if (neededTaken.insert(entry.d_un.d_val).second) {
            // In the set and in the list.
            if (!budget->Hold(2 * sizeof(uint64_t) + 48)) return Refused(why, budget->Why());
            neededAt.push_back(entry.d_un.d_val);
          }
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
  const auto name = [&](uint64_t index, uint64_t most, std::string* into) {
    return NameAt(file.fd(), size, tableOffset, tableSize, index, most, into);
  };
  std::set<std::string> neededNames;
  for (uint64_t at : neededAt) {
    if (!budget->Look()) return Refused(why, budget->Why());
    std::string needed;
    switch (name(at, kLongestPath, &needed)) {
      case NameRead::kOutside:
        return Refused(why, "the name of a library it needs lies outside it");
      case NameRead::kLonger:
        return Refused(why, "a library it needs has a name longer than " +
                                std::to_string(kLongestPath) +
                                " bytes, which the loader cannot open");
      case NameRead::kRead:
        break;
    }
    if (neededNames.count(needed)) continue;
    // Held twice, in the list and in the set.
    if (!budget->Hold(2 * needed.size() + 64)) return Refused(why, budget->Why());
    neededNames.insert(needed);
    needs->needed.push_back(std::move(needed));
  }
  const auto wholeName = [&](uint64_t index, std::string* into) {
    return name(index, kMostHeldBytes, into) == NameRead::kRead;
  };
  if ((hasSoname && !wholeName(sonameAt, &needs->soname)) ||
      (needs->hasRpath && !wholeName(rpathAt, &needs->rpath)) ||
      (needs->hasRunpath && !wholeName(runpathAt, &needs->runpath))) {
    return Refused(why, "its own name or search path lies outside it, or runs past " +
                            std::to_string(kMostHeldBytes) + " bytes");
  }
  if (!budget->Hold(needs->soname.size() + needs->rpath.size() + needs->runpath.size())) {
    return Refused(why, budget->Why());
  }
  return true;
}

}  // namespace

bool ReadLibraryNeeds(const std::string& path, LibraryNeeds* needs, std::string* why) {
  Budget budget;
  return ReadNeeds(path, needs, why, &budget);
}

std::vector<std::string> SearchFolders(const std::string& list, const std::string& origin,
                                       bool libraryPathSeparators) {
  std::vector<std::string> folders;
  Budget budget;
  FoldersOf(list, origin, libraryPathSeparators, &budget, &folders);
  return folders;
}

LoaderState LoaderState::OfThisProcess() {
  LoaderState state;
  state.cacheFile = "/etc/ld.so.cache";
  state.distributionFolders.assign(std::begin(kDistributionFolders),
                                   std::end(kDistributionFolders));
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
  Walk walk(state);
  const auto callers = std::make_shared<RpathLink>();
  callers->folders = state.callerRpath;
  Met top{path, {}, {}, {}};
  if (!ReadNeeds(path, &top.needs, why, &walk.budget())) return false;
  if (!walk.Lists(&top, callers)) return Refused(why, walk.budget().Why());

  // Breadth first, as the loader maps what a library needs; a name taken once is not looked
  // for again, as the loader finds it among the objects it has just mapped.
  std::set<std::string> names = state.heldNames;
  std::set<FileId> files = state.heldFiles;
  FileId topId;
  if (IdOf(path, &topId)) files.insert(topId);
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
        for (std::string& file : walk.FilesNamedBy(name, met)) {
          if (!names.count(file)) candidates.push_back(std::move(file));
        }
      } else if (names.insert(name).second) {
        walk.budget().Hold(name.size() + 64);
        candidates = walk.FilesFor(name, met);
      }
      if (walk.budget().Spent()) return Refused(why, walk.budget().Why());
      for (const std::string& file : candidates) {
        FileId id;
        if (!walk.budget().Look() || !IdOf(file, &id) || !files.insert(id).second) continue;
        std::string how;
        Met next{file, {}, {}, {}};
        if (!LibraryFileIsWhole(file, &how)) return Refused(why, "its library " + file + ": " + how);
        if (!ReadNeeds(file, &next.needs, &how, &walk.budget())) {
          if (walk.budget().Spent()) return Refused(why, walk.budget().Why());
          return Refused(why, "its library " + file + ": " + how);
        }
        walk.budget().Hold(file.size());
        if (!walk.Lists(&next, met.rpath)) return Refused(why, walk.budget().Why());
        waiting.push_back(std::move(next));
      }
      if (walk.budget().Spent()) return Refused(why, walk.budget().Why());
    }
  }
  if (why) why->clear();
  return true;
}

}  // namespace kova::platform
