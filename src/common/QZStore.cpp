#include "common/QZStore.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

#include <wx/string.h>

#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZLanguages.h"
#include "common/QZXmlUtils.h"
#include "platform/UiHooks.h"

namespace {

// More links than this in a row is a loop; the system's own limit for a path is 40.
constexpr int kMaxLinksFollowed = 40;
// The most ".damaged-N" names tried before a file is left where it is.
constexpr int kMaxDamagedCopies = 1000;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The target of the symbolic link at path; empty when path is no link.
std::string LinkTarget(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::string();
  std::string target(info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 4096, '\0');
  for (;;) {
    const ssize_t n = readlink(path.c_str(), &target[0], target.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);  // the link changed meanwhile: read it again
  }
}

// The file path's links lead to, whether it exists or not; loop tells a loop of links, which
// leads to no file (path itself is answered then).
std::string FollowLinks(const std::string& path, bool& loop) {
  loop = false;
  std::string current = path;
  for (int hop = 0; hop < kMaxLinksFollowed; ++hop) {
    const std::string target = LinkTarget(current);
    if (target.empty()) return current;
    current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
  }
  loop = true;
  return path;
}

// Makes the file or folder at path reach the disk; false when the system says it did not.
bool SyncToDisk(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

// Renames from to to only when to names no file; errno EEXIST when it does.
bool RenameWithoutReplacing(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: check first (the stores are written by
  // this process alone, so nothing appears in between).
  struct stat existing;
  if (lstat(to, &existing) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from, to) == 0;
}

// The program's temporary files have a form of their own, which no person gives a file and
// no other program writes: hidden, the replaced file's name, a fixed mark, the id of the
// process that made it, a dash and six characters (".lists.twx.kova-save-4711-aB3xYz"). A
// name too long for that within the folder's limit lends only its start, cut at a character,
// and the mark then ends in a tilde followed by eight hexadecimal digits of the whole name,
// so that songs whose names begin alike keep temporary files of their own
// (".<first 217 bytes>.kova-save~3fa9c2d1-4711-aB3xYz"). Only files of exactly these forms
// are ever removed as a save's leftovers: a file of the DJ's named "lists.twx.tmp-2023-backup",
// or an older build's temporary file, stays.
constexpr char kTempMark[] = ".kova-save-";
constexpr char kTempCutMark[] = ".kova-save~";
constexpr size_t kTempHashLength = 8;
constexpr size_t kTempRandomLength = 6;
constexpr char kTempCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr unsigned kTempCharacterCount = sizeof(kTempCharacters) - 1;
// The room a temporary name keeps for the process id: the digits of the largest one there
// can be, so that the part of a file's name a temporary name borrows does not depend on
// which process made it.
constexpr size_t kTempPidRoom = 10;
// Where the file system does not say how long a name may be, kUsualNameMax counts; the
// shorter form of a temporary name, tried when the longer one is refused as too long, stays
// within it.

// What a temporary name adds to the replaced file's name, or to the start it borrows of it.
constexpr size_t kTempFullExtra =
    1 + (sizeof(kTempMark) - 1) + kTempPidRoom + 1 + kTempRandomLength;
constexpr size_t kTempCutExtra =
    1 + (sizeof(kTempCutMark) - 1) + kTempHashLength + 1 + kTempPidRoom + 1 + kTempRandomLength;

std::string FileNameOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The path of file with mark after its name, the name cut to the start that leaves room for
// the mark within the bytes any file system keeps.
std::string ShorterName(const std::string& file, const std::string& mark) {
  const std::string name = FileNameOf(file);
  const std::string folder = file.substr(0, file.size() - name.size());
  const size_t most = static_cast<size_t>(kUsualNameMax);
  const size_t room = mark.size() < most ? most - mark.size() : 0;
  return folder + name.substr(0, WholeCharactersWithin(name, room)) + mark;
}

// The temporary files' names of a replaced file begin with one of these, followed by the
// process id, a dash and six characters: full while the whole name fits, cut when not.
struct TempNameStarts {
  std::string full;
  std::string cut;  // empty while the whole name fits any folder
  bool fullFits = true;  // within the limit the folder's file system says
};

TempNameStarts StartsOfTempNames(const std::string& fileName, long nameMax) {
  TempNameStarts starts;
  starts.full = "." + fileName + kTempMark;
  const size_t said = nameMax > 0 ? static_cast<size_t>(nameMax) : kUsualNameMax;
  starts.fullFits = fileName.size() + kTempFullExtra <= said;
  // The cut form is the shorter one of a folder whatever its file system says, so that a
  // folder has one cut form, which the sweep knows, whichever of the two a save took.
  const size_t limit = std::min<size_t>(said, kUsualNameMax);
  if (fileName.size() + kTempFullExtra <= limit) return starts;
  const size_t keep =
      limit > kTempCutExtra ? WholeCharactersWithin(fileName, limit - kTempCutExtra) : 0;
  starts.cut = "." + fileName.substr(0, keep) + kTempCutMark + NameSum(fileName) + "-";
  return starts;
}

// The process that made the temporary file named name, when name is exactly start (the
// file name part of a replacement's temporary files) followed by what CreateTempFile adds;
// 0 when it is any other name.
pid_t TempFileOwner(const std::string& name, const std::string& start) {
  if (start.empty() || name.size() < start.size() + 2 + kTempRandomLength) return 0;
  if (name.compare(0, start.size(), start) != 0) return 0;
  const size_t dash = name.size() - kTempRandomLength - 1;
  if (name[dash] != '-') return 0;
  for (size_t i = dash + 1; i < name.size(); ++i) {
    if (name[i] == '\0' || !std::strchr(kTempCharacters, name[i])) return 0;
  }
  // The id as the process wrote it: digits, no leading zero.
  if (name[start.size()] == '0') return 0;
  long pid = 0;
  for (size_t i = start.size(); i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    pid = pid * 10 + (name[i] - '0');
    if (pid > INT_MAX) return 0;
  }
  return static_cast<pid_t>(pid);
}

pid_t OwnerOfTempName(const std::string& name, const TempNameStarts& starts) {
  const pid_t owner = TempFileOwner(name, starts.full);
  return owner > 0 ? owner : TempFileOwner(name, starts.cut);
}

// A new file that no other writer uses, named beside file as QZFileReplacement::TemporaryName
// says, its six characters each replacement's own (so two saves of one store, or of two
// stores linked to one file, never write into one temporary file). Created with the mode
// every new file gets (the umask applies); -1 when none can be made.
int CreateTempFile(const std::string& file, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = static_cast<unsigned>(std::random_device{}());
  const std::string folder = FolderOf(file);
  const std::string inFolder =
      file.rfind('/') == std::string::npos ? std::string() : file.substr(0, file.rfind('/') + 1);
  const std::string fileName = FileNameOf(file);
  long nameMax = QZFileReplacement::LongestNameIn(folder);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned n = seed + 2654435761u * counter++;
    std::string six(kTempRandomLength, 'a');
    for (char& c : six) {
      c = kTempCharacters[n % kTempCharacterCount];
      n /= kTempCharacterCount;
    }
    temp = inFolder + QZFileReplacement::TemporaryName(fileName, getpid(), six, nameMax);
    const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    // The limit the file system said was not the one it keeps: the shorter form, once.
    if (errno == ENAMETOOLONG && nameMax > kUsualNameMax) {
      printdebugstring("'%s' was refused as too long; the shorter temporary name is used",
                       temp.c_str());
      nameMax = kUsualNameMax;
      continue;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Whether a file is at path that the DJ protected: its mode forbids this user to write it.
bool WriteProtected(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && !MayWriteOverFile(path);
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// ---- What the DJ is told -------------------------------------------------------------------

struct StoreNotice {
  QZStore::State state = QZStore::State::KeptAside;  // KeptAside or LeftAlone
  std::string file;
  std::string aside;
  int recovered = -1;
  // What the DJ knows the file's contents by (QZStore::SetKnownAs); empty when by its path.
  std::string known;
  // Its box shows now: it stays queued, and so in the file of untold notices, until the box
  // is closed.
  bool showing = false;
};

std::mutex& NoticeLock() {
  static std::mutex lock;
  return lock;
}
std::vector<StoreNotice>& Notices() {
  static std::vector<StoreNotice> notices;
  return notices;
}

bool SameNotice(const StoreNotice& a, const StoreNotice& b) {
  return a.file == b.file && a.aside == b.aside;
}

void WriteUntoldNotices();

void QueueNotice(StoreNotice notice) {
  {
    std::lock_guard<std::mutex> guard(NoticeLock());
    std::vector<StoreNotice>& notices = Notices();
    for (const StoreNotice& queued : notices) {
      if (SameNotice(queued, notice)) return;  // told once
    }
    notices.push_back(std::move(notice));
  }
  WriteUntoldNotices();
}

// Notices put before those queued now (each once), in their order.
void QueueNoticesFirst(std::vector<StoreNotice> earlier) {
  std::lock_guard<std::mutex> guard(NoticeLock());
  std::vector<StoreNotice>& notices = Notices();
  std::vector<StoreNotice> first;
  for (StoreNotice& notice : earlier) {
    const auto same = [&notice](const StoreNotice& other) { return SameNotice(other, notice); };
    if (std::none_of(first.begin(), first.end(), same) &&
        std::none_of(notices.begin(), notices.end(), same)) {
      first.push_back(std::move(notice));
    }
  }
  notices.insert(notices.begin(), std::make_move_iterator(first.begin()),
                 std::make_move_iterator(first.end()));
}

// The first queued notice whose box is not showing, marked as showing; false when none is.
bool ShowFirstNotice(StoreNotice& notice) {
  std::lock_guard<std::mutex> guard(NoticeLock());
  for (StoreNotice& queued : Notices()) {
    if (queued.showing) continue;
    queued.showing = true;
    notice = queued;
    return true;
  }
  return false;
}

// The box of notice closed: read, the notice leaves the queue; ended unread, it stays.
void NoticeBoxClosed(const StoreNotice& notice, bool read) {
  std::lock_guard<std::mutex> guard(NoticeLock());
  std::vector<StoreNotice>& notices = Notices();
  for (auto it = notices.begin(); it != notices.end(); ++it) {
    if (!it->showing || !SameNotice(*it, notice)) continue;
    if (read) {
      notices.erase(it);
    } else {
      it->showing = false;
    }
    return;
  }
}

// Whether a signal's close has begun, from which on no notice reaches the DJ in this run.
std::atomic<bool> noticesHeld{false};

// ---- The file of notices not told yet (main thread) ----------------------------------------

constexpr char kNoticesRoot[] = "notices";
constexpr char kKeptAside[] = "kept_aside";
constexpr char kLeftAlone[] = "left_alone";

// The file of notices not told yet, from the start's reading of it to the close: every
// change of the queue is written to it at once, so that a notice lasts until the DJ has been
// told, through a kill, a crash or a power cut too. Any thread that changes the queue writes
// it; its lock is taken before the queue's, never inside it.
struct UntoldNoticesRecord {
  std::mutex lock;
  QZStore file;
  bool kept = false;  // between the start's reading and the close
};

UntoldNoticesRecord& UntoldNotices() {
  static UntoldNoticesRecord record;
  return record;
}

// A path as the file of notices holds it, and back: any bytes of a name come back as they were.
std::string PathForXml(const std::string& path) {
  return EscapeStrForXML(PathFromFileSystemBytes(path));
}
std::string PathFromXml(xmlNode* node, const char* name) {
  return FileSystemBytes(decodeStrNode2(node, name, nullptr));
}

void WriteNotices(std::ostream& out, const std::vector<StoreNotice>& notices) {
  out << "<" << kNoticesRoot << " version=\"100\">\n";
  for (const StoreNotice& notice : notices) {
    out << "<notice kind=\""
        << (notice.state == QZStore::State::LeftAlone ? kLeftAlone : kKeptAside) << "\" file=\""
        << PathForXml(notice.file) << "\"";
    if (!notice.aside.empty()) out << " aside=\"" << PathForXml(notice.aside) << "\"";
    if (!notice.known.empty()) {
      out << " known=\"" << EscapeStrForXML(wxString::FromUTF8(notice.known.c_str())) << "\"";
    }
    out << " recovered=\"" << notice.recovered << "\" />\n";
  }
  out << "</" << kNoticesRoot << ">\n";
}

// The notices the file at path holds; false when it does not read. A notice of a kind this
// build does not know, or without its file, is passed over.
bool ReadNotices(const std::string& path, std::vector<StoreNotice>& notices) {
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  if (!openXMLFile(path.c_str(), kNoticesRoot, &doc, &node, 1)) return false;
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE || xmlStrcmp(node->name, BAD_CAST "notice") != 0) continue;
    const wxString kind = decodeStrNode2(node, "kind", nullptr);
    StoreNotice notice;
    if (kind == kKeptAside) {
      notice.state = QZStore::State::KeptAside;
    } else if (kind == kLeftAlone) {
      notice.state = QZStore::State::LeftAlone;
    } else {
      continue;
    }
    notice.file = PathFromXml(node, "file");
    notice.aside = PathFromXml(node, "aside");
    notice.known = decodeStrNode2(node, "known", nullptr).utf8_string();
    int found = 0;
    notice.recovered = decodeIntNode(node, "recovered", &found);
    if (!found || notice.recovered < 0) notice.recovered = -1;
    if (!notice.file.empty()) notices.push_back(std::move(notice));
  }
  closeXMLFile(doc);
  return true;
}

// The queue as it is now, in the file of untold notices (while this run keeps one).
void WriteUntoldNotices() {
  UntoldNoticesRecord& record = UntoldNotices();
  std::lock_guard<std::mutex> guard(record.lock);
  if (!record.kept) return;
  std::vector<StoreNotice> notices;
  {
    std::lock_guard<std::mutex> queue(NoticeLock());
    notices = Notices();
  }
  record.file.Save([&notices](std::ostream& out) { WriteNotices(out, notices); });
}

// A list's file says little to the DJ, who knows the list by its name: the notice names both.
wxString KnownAsText(const std::string& known) {
  if (known.empty()) return wxString();
  return "\n" + SubstituteLanguageValue(GetTextByName("txt_store_holds_list"),
                                        wxString::FromUTF8(known.c_str()));
}

wxString NoticeText(const StoreNotice& notice) {
  const wxString file = wxString::FromUTF8(notice.file.c_str());
  if (notice.state == QZStore::State::LeftAlone) {
    return GetTextByName("txt_store_left_alone") + "\n" + file + KnownAsText(notice.known);
  }
  const wxString aside = wxString::FromUTF8(notice.aside.c_str());
  const wxString heading =
      notice.recovered >= 0
          ? SubstituteLanguageValue(GetTextByName("txt_store_recovered"), notice.recovered)
          : GetTextByName("txt_store_kept_aside");
  return heading + "\n" + file + "\n" + aside + KnownAsText(notice.known);
}

std::mutex& NotSavedLock() {
  static std::mutex lock;
  return lock;
}
std::vector<std::string>& NotSaved() {
  static std::vector<std::string> paths;
  return paths;
}
// What each store named as not saved is known by, when it is known by a name.
std::map<std::string, std::string>& NotSavedKnownAs() {
  static std::map<std::string, std::string> names;
  return names;
}

}  // namespace

bool QZStore::Open(const std::string& path) {
  path_ = path;
  aside_.clear();
  leftAloneBecause_.clear();
  namedAtClose_ = true;
  file_ = FollowLinks(path, linkLoop_);
  struct stat info;
  if (linkLoop_) {
    printdebugstring("error: '%s' is a loop of symbolic links", path.c_str());
    KeepAside(-1, "is a loop of symbolic links");
    return false;
  }
  if (lstat(file_.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      // Nothing there (a link may lead to a file not made yet): the first save makes it.
      state_ = State::Missing;
    } else {
      // Something on the way this user may not pass (a folder closed to them): whatever is
      // there is not this run's to replace.
      LeaveAloneUntold("could not be looked at");
    }
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    KeepAside(-1, "is no plain file");
    return false;
  }
  if (ReadRefused(file_)) {
    // Not damaged: its owner closed it to this user. It stays as it is, the owner starts
    // without it for this run, and the close names it.
    LeaveAloneUntold("may not be read by this user");
    return false;
  }
  state_ = State::Waiting;
  return true;
}

void QZStore::LeaveAloneUntold(const char* because) {
  leftAloneBecause_ = std::string(because) + " (" + strerror(errno) + ")";
  printdebugstring("error: '%s' %s; it is left as it is", file_.c_str(),
                   leftAloneBecause_.c_str());
  state_ = State::LeftAlone;
}

void QZStore::OpenForSave(const std::string& path) {
  if (path_ == path) return;
  // The file read, reached by another name (in a folder that ignores case, or a link to it),
  // is still the file read: it is written over under the name given now.
  const std::string read = state_ == State::Read ? file_ : std::string();
  Open(path);
  if (!read.empty() && state_ == State::Waiting && SameFile(read, file_)) state_ = State::Read;
}

void QZStore::OpenToReplace(const std::string& path) {
  path_ = path;
  aside_.clear();
  leftAloneBecause_.clear();
  namedAtClose_ = false;
  file_ = FollowLinks(path, linkLoop_);
  state_ = State::Read;
}

void QZStore::MarkRead() {
  if (state_ == State::Waiting) state_ = State::Read;
}

void QZStore::MarkDamaged(int recovered) {
  if (state_ == State::Waiting) KeepAside(recovered, "could not be read");
}

void QZStore::KeepAside(int recovered, const char* what) {
  // A loop of links has no file at its end: the link itself is what is moved.
  const std::string& moved = linkLoop_ ? path_ : file_;
  for (int n = 1; n <= kMaxDamagedCopies; ++n) {
    const std::string mark = ".damaged-" + std::to_string(n);
    std::string aside = moved + mark;
    bool renamed = RenameWithoutReplacing(moved.c_str(), aside.c_str());
    if (!renamed && errno == ENAMETOOLONG) {
      // A name at the file system's limit leaves no room for the mark: its start takes it.
      aside = ShorterName(moved, mark);
      renamed = RenameWithoutReplacing(moved.c_str(), aside.c_str());
    }
    if (renamed) {
      printdebugstring("error: '%s' could not be read; kept as '%s', starting %s", moved.c_str(),
                       aside.c_str(), recovered >= 0 ? "with what was read" : "empty");
      aside_ = aside;
      state_ = State::KeptAside;
      if (linkLoop_) {
        file_ = path_;
        linkLoop_ = false;
      }
      QueueNotice({state_, path_, aside_, recovered, knownAs_});
      return;
    }
    if (errno != EEXIST) break;
  }
  leftAloneBecause_ = std::string(what) + " and could not be kept aside (" + strerror(errno) + ")";
  printdebugstring("error: '%s' %s", moved.c_str(), leftAloneBecause_.c_str());
  state_ = State::LeftAlone;
  QueueNotice({state_, path_, std::string(), recovered, knownAs_});
}

bool QZStore::MayWrite() const {
  return state_ == State::Missing || state_ == State::Read || state_ == State::KeptAside;
}

bool QZStore::Save(const std::function<void(std::ostream&)>& writeBody) {
  // A store never opened in this run (a start-up that stopped early) holds nothing to save.
  if (state_ == State::Closed) return false;
  const bool protectedByTheDj = MayWrite() && WriteProtected(file_);
  if (!MayWrite() || protectedByTheDj) {
    const std::string because = protectedByTheDj             ? "is protected against writing"
                                : state_ == State::LeftAlone ? leftAloneBecause_
                                                             : "was not read in this run";
    printdebugstring("error: '%s' is left alone because it %s; it is not written over",
                     path_.c_str(), because.c_str());
    if (namedAtClose_) NoteNotSaved(path_, knownAs_);
    return false;
  }
  QZFileReplacement::RemoveStaleTemporaryFiles(file_);
  std::ostringstream out;
  writeXmlHeaderUTF8(out);
  writeBody(out);
  QZFileReplacement replacement(file_);
  if (!out.good() || !replacement.Ready() || !replacement.Write(out.str()) ||
      !replacement.Commit()) {
    printdebugstring("error: '%s' could not be written (%s); the old file was kept", file_.c_str(),
                     std::strerror(errno));
    if (namedAtClose_) NoteNotSaved(path_, knownAs_);
    return false;
  }
  state_ = State::Read;
  return true;
}

QZFileReplacement::QZFileReplacement(const std::string& file) : file_(file) {
  fd_ = CreateTempFile(file, temp_);
  if (fd_ < 0) return;
  // The DJ's choice of who may read the file (a 600 settings file) outlives the save.
  struct stat old;
  if (stat(file_.c_str(), &old) != 0) return;
  if (fchown(fd_, old.st_uid, old.st_gid) != 0) {
    printdebugstring("warning: the owner of '%s' could not be kept", file_.c_str());
  }
  if (fchmod(fd_, old.st_mode & 07777) != 0) {
    const int error = errno;
    close(fd_);
    fd_ = -1;
    std::remove(temp_.c_str());
    errno = error;
  }
}

QZFileReplacement::~QZFileReplacement() {
  if (committed_ || fd_ < 0) return;
  const int error = errno;
  close(fd_);
  std::remove(temp_.c_str());
  errno = error;
}

std::string QZFileReplacement::TemporaryName(const std::string& fileName, pid_t pid,
                                             const std::string& unique, long nameMax) {
  const TempNameStarts starts = StartsOfTempNames(fileName, nameMax);
  return (starts.fullFits ? starts.full : starts.cut) + std::to_string(pid) + "-" + unique;
}

std::string QZFileReplacement::ShorterTemporaryName(const std::string& fileName, pid_t pid,
                                                    const std::string& unique, long nameMax) {
  const long said = nameMax > 0 ? nameMax : kUsualNameMax;
  return TemporaryName(fileName, pid, unique, std::min(said, kUsualNameMax));
}

pid_t QZFileReplacement::TemporaryNameOwner(const std::string& name, const std::string& fileName,
                                            long nameMax) {
  return OwnerOfTempName(name, StartsOfTempNames(fileName, nameMax));
}

long QZFileReplacement::LongestNameIn(const std::string& folder) {
  const long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
  return nameMax > 0 ? nameMax : kUsualNameMax;
}

bool QZFileReplacement::Write(const std::string& bytes) { return fd_ >= 0 && WriteAll(fd_, bytes); }

void QZFileReplacement::RemoveStaleTemporaryFiles(const std::string& file) {
  const std::string folder = FolderOf(file);
  const TempNameStarts starts = StartsOfTempNames(FileNameOf(file), LongestNameIn(folder));
  std::vector<TQZFolderEntry> entries;
  if (!ListFolderEntries(folder, entries)) return;
  const int error = errno;
  for (const TQZFolderEntry& entry : entries) {
    const pid_t owner = OwnerOfTempName(entry.name, starts);
    if (owner <= 0 || entry.folder) continue;
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + entry.name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A process that runs, or one this user may not signal, may be saving now.
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;
    if (unlink(path.c_str()) == 0) {
      printdebugstring("'%s' was left by a save cut short; removed", path.c_str());
    }
  }
  errno = error;
}

bool QZFileReplacement::Commit(AfterCommit after) {
  if (fd_ < 0 || committed_) return false;
  // Only a file that is on the disk may take the old one's place: after a power cut the
  // renamed name would otherwise name an empty file.
  if (fsync(fd_) != 0) return false;
  if (after == AfterCommit::Close) {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
      const int error = errno;
      std::remove(temp_.c_str());
      errno = error;
      return false;
    }
  }
  if (std::rename(temp_.c_str(), file_.c_str()) != 0) {
    const int error = errno;
    if (fd_ < 0) std::remove(temp_.c_str());
    errno = error;
    return false;
  }
  committed_ = true;
  // The rename itself is in the folder: a folder that cannot be synced (some file systems
  // refuse it) still holds the whole new file, so this is no failure of the replacement.
  if (!SyncToDisk(FolderOf(file_), O_RDONLY | O_DIRECTORY)) {
    printdebugstring("warning: the folder of '%s' could not be synced", file_.c_str());
  }
  return true;
}

void QZStore::NoteNotSaved(const std::string& path, const std::string& knownAs) {
  std::lock_guard<std::mutex> guard(NotSavedLock());
  if (!knownAs.empty()) NotSavedKnownAs()[path] = knownAs;
  std::vector<std::string>& paths = NotSaved();
  if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
}

std::string QZStore::KnownAsOf(const std::string& path) {
  std::lock_guard<std::mutex> guard(NotSavedLock());
  const auto found = NotSavedKnownAs().find(path);
  return found == NotSavedKnownAs().end() ? std::string() : found->second;
}

std::vector<std::string> QZStore::TakeNotSaved() {
  std::lock_guard<std::mutex> guard(NotSavedLock());
  std::vector<std::string> taken;
  taken.swap(NotSaved());
  return taken;
}

int ShowStoreNotices() {
  int shown = 0;
  StoreNotice notice;
  while (!noticesHeld && ShowFirstNotice(notice)) {
    kova::platform::UiMessageBox(NoticeText(notice), GetTextByName("txt_store_notice_title"),
                                 wxOK | wxICON_WARNING);
    // The signal's close ended the box: nobody read it.
    const bool read = !noticesHeld;
    NoticeBoxClosed(notice, read);
    if (!read) break;
    WriteUntoldNotices();
    ++shown;
  }
  return shown;
}

void HoldStoreNoticesForTheNextStart(bool held) { noticesHeld = held; }

void ReadUntoldStoreNotices(const std::string& path) {
  UntoldNoticesRecord& record = UntoldNotices();
  {
    std::lock_guard<std::mutex> guard(record.lock);
    record.kept = false;
  }
  bool queuedBefore = false;
  {
    std::lock_guard<std::mutex> queue(NoticeLock());
    queuedBefore = !Notices().empty();
  }
  // Read before it is kept: a notice of its own keep-aside is queued, and written below.
  QZStore file;
  if (file.Open(path)) {
    std::vector<StoreNotice> earlier;
    if (ReadNotices(path, earlier)) {
      file.MarkRead();
      QueueNoticesFirst(std::move(earlier));
    } else {
      file.MarkDamaged();
    }
  }
  const QZStore::State state = file.GetState();
  {
    std::lock_guard<std::mutex> guard(record.lock);
    record.file = file;
    record.kept = true;
  }
  // The file holds what it read; what this run queued joins it now.
  if (queuedBefore || state == QZStore::State::KeptAside) WriteUntoldNotices();
}

void KeepUntoldStoreNotices(const std::string& path) {
  UntoldNoticesRecord& record = UntoldNotices();
  QZStore file;
  {
    std::lock_guard<std::mutex> guard(record.lock);
    record.kept = false;
    file = record.file;
  }
  // Looked at first: a file there this run did not read may be kept aside, and that notice
  // is kept with the others.
  file.OpenForSave(path);
  std::vector<StoreNotice> untold;
  {
    std::lock_guard<std::mutex> queue(NoticeLock());
    untold.swap(Notices());
  }
  for (StoreNotice& notice : untold) {
    notice.showing = false;
    printdebugstring("the notice of '%s' was not told in this run; the next start tells it",
                     notice.file.c_str());
  }
  // Nothing to keep and no earlier notices to forget: no file is made for nothing.
  if (!untold.empty() || file.GetState() == QZStore::State::Read) {
    file.Save([&untold](std::ostream& out) { WriteNotices(out, untold); });
  }
  std::lock_guard<std::mutex> guard(record.lock);
  record.file = file;
}
