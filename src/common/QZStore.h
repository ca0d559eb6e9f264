// One file the system keeps between runs (settings, shortcuts, plug-in list, effect chains,
// sampler banks, song database, lists, browser state), and the one rule every such file is
// kept by: a file that is there but was not read whole is never written over. It is kept
// aside under a new name (or, when it cannot be moved, left as it is) and the DJ is told; a
// save writes a complete new file beside the one it replaces and puts it in its place only
// once it is on the disk, keeping the old file's mode and owner; a file whose mode forbids
// the DJ to write it is left as it is, and so is one this user may not read; a store that
// could not be saved is named to the DJ at the close. A notice is kept in a file from the
// moment it is queued until the DJ has closed its box: one the DJ could not be told in a run
// (a signal closed it first, or the program was killed) is told by the next start.
//
// Threads: a QZStore object belongs to the thread that opens, reads and saves it (the owner
// of the data it holds). The queue of notices and the record of stores not saved are shared:
// any thread adds, the main thread takes; each is guarded by its own lock. The file that
// keeps untold notices is written by the thread that changes the queue, under a lock of its
// own; the start reads it and the close writes it last, on the main thread.
#ifndef QZ_COMMON_QZSTORE_H
#define QZ_COMMON_QZSTORE_H

#include <sys/types.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

class QZStore {
 public:
  enum class State {
    Closed,    // not opened in this run: nothing of the file is known, nothing is written
    Missing,   // nothing is at the path: the first save makes the file
    Waiting,   // a plain file is there, its owner has not read it yet
    Read,      // the owner read the whole file (or saved it since)
    KeptAside, // the file did not read; it was moved to AsideName() and a new one may be made
    LeftAlone, // the file did not read and could not be moved: it is never written over
  };

  QZStore() = default;

  // Looks at what is at path, following its symbolic links once (the file they lead to is
  // the one read and replaced). True when a plain file waits there to be read: its owner
  // reads it and then calls MarkRead or MarkDamaged. Anything else that is there (a
  // folder, a loop of links, a device) is a file that does not read: it is kept aside and
  // told at once. A file this user may not read (its mode or owner forbids it), or one in a
  // folder this user may not look into, is no damage: it is left alone, its owner starts
  // without it for this run, and the close names it. Opening again forgets what the store
  // knew of its earlier path.
  bool Open(const std::string& path);

  // For a file the DJ chose to replace (a list saved under a name of their choice): the
  // file at path, if any, may be written over, and a failed save is told by the caller at
  // once rather than named at the close.
  void OpenToReplace(const std::string& path);

  // Before a save to path: a store already opened on path stays as it is, so what it knows
  // of its file holds; on any other path (or never opened) it is opened there first, so a
  // file there that this run did not read is not written over. A path that reaches the very
  // file the store read (another case of its name where the folder ignores case) finds it
  // read.
  void OpenForSave(const std::string& path);

  // The owner read the whole file.
  void MarkRead();
  // The owner could not read the file, or read only part of it: recovered is the number of
  // entries read before the damage (-1 when none are used). The file is kept aside and the
  // DJ is told which name it now has and what is used instead.
  void MarkDamaged(int recovered = -1);

  // Whether a save may write the file: nothing was there, it was read, or it was kept aside.
  bool MayWrite() const;

  // Writes a new version of the file: writeBody gets a stream that already holds the
  // byte-order mark and the XML declaration and writes numbers with '.', fixed, four
  // decimals. Refused when the store may not be written, or when the file there is one the
  // DJ may not write (MayWriteOverFile): nothing reaches the disk. On a refusal or a failure
  // the old file stays as it was, the store is named as not saved and the result is false.
  // A store never opened is not saved and not named: this run knows nothing of its file and
  // changed nothing in it. A save first removes the temporary files earlier saves of the
  // file left when they were cut short (QZFileReplacement::RemoveStaleTemporaryFiles).
  bool Save(const std::function<void(std::ostream&)>& writeBody);

  State GetState() const { return state_; }
  // The path the store was opened on, as the owner gave it.
  const std::string& Path() const { return path_; }
  // The file the path leads to through its links; the path itself when it is no link.
  const std::string& File() const { return file_; }
  // Where a file that did not read was kept; empty when it was not kept aside.
  const std::string& AsideName() const { return aside_; }

  // The name the DJ knows what the file holds by (a list's name), told beside its path in the
  // notices of it and in the close's naming of it; empty for a file known by its path alone.
  // Kept through the opens that follow.
  void SetKnownAs(const std::string& name) { knownAs_ = name; }
  const std::string& KnownAs() const { return knownAs_; }

  // The stores named as not saved since the last call, oldest first, each once.
  static std::vector<std::string> TakeNotSaved();
  // Names a store as not saved (a writer that failed outside Save); knownAs as SetKnownAs.
  static void NoteNotSaved(const std::string& path, const std::string& knownAs = std::string());
  // The name the store at path named as not saved is known by; empty when none.
  static std::string KnownAsOf(const std::string& path);

 private:
  // what tells what is wrong with the file ("could not be read", ...), for the debug lines.
  void KeepAside(int recovered, const char* what);
  // The file is the DJ's to open, not this user's: left as it is, told by the close only.
  void LeaveAloneUntold(const char* because);

  State state_ = State::Closed;
  std::string path_;
  std::string file_;
  std::string aside_;
  // Why a store left alone is: what was wrong with its file and why it stayed where it is.
  std::string leftAloneBecause_;
  bool linkLoop_ = false;
  bool namedAtClose_ = true;
  std::string knownAs_;
};

// One new version of a file put in the old one's place safely, the one way every writer of
// the system replaces a file (a store's save, the tag writer's copy of a song, a waveform
// stripe): a temporary file of its own beside the old one, made with the old file's mode and
// owner (a new file gets the usual mode, the umask applied); filled through Descriptor();
// once on the disk, renamed over the old file, and the folder synced. Until Commit succeeds
// the old file is as it was; a replacement dropped or failed removes its temporary file.
// The temporary file's name is one no person would give and only this program makes
// (TemporaryName), and it stays within the folder's limit for any name the file may have.
// Threads: one object belongs to the thread that fills it.
class QZFileReplacement {
 public:
  // file is the file replaced, its links already followed (the rename replaces whatever is
  // at that name).
  explicit QZFileReplacement(const std::string& file);
  ~QZFileReplacement();
  QZFileReplacement(const QZFileReplacement&) = delete;
  QZFileReplacement& operator=(const QZFileReplacement&) = delete;

  // Whether the temporary file is there to be filled; errno tells why not.
  bool Ready() const { return fd_ >= 0; }
  // The temporary file, open for reading and writing at its start; -1 when not Ready.
  int Descriptor() const { return fd_; }
  const std::string& TempPath() const { return temp_; }
  // Appends bytes to the temporary file; false when not all of them were written.
  bool Write(const std::string& bytes);

  // The name of the temporary file that process pid makes to replace the file named fileName
  // (no folder) in a folder whose names may have nameMax bytes, unique being six letters or
  // digits of its own: hidden, the file's name, a fixed mark, the process id, a dash and the
  // six (".song.mp3.kova-save-4711-aB3xYz"). A name that would pass nameMax so lends only its
  // start, cut at a UTF-8 character, and the mark then carries a sum of the whole name
  // (".<start>.kova-save~3fa9c2d1-4711-aB3xYz"); how much it lends does not depend on pid.
  // A file system may say a limit larger than the one it keeps (FAT and exFAT say 1530 bytes
  // and keep 255 characters): a temporary name refused as too long is made again in the
  // shorter form (ShorterTemporaryName), cut as in a folder of 255 bytes; the sweep tells
  // both forms as the file's own.
  static std::string TemporaryName(const std::string& fileName, pid_t pid,
                                   const std::string& unique, long nameMax);
  static std::string ShorterTemporaryName(const std::string& fileName, pid_t pid,
                                          const std::string& unique, long nameMax);
  // The process that made the temporary file named name for a replacement of the file named
  // fileName (in either form, in a folder with that nameMax); 0 when name is no such file.
  static pid_t TemporaryNameOwner(const std::string& name, const std::string& fileName,
                                  long nameMax);
  // The most bytes a file name in folder may have, as its file system says (255 when it
  // does not say).
  static long LongestNameIn(const std::string& folder);

  // Removes the temporary files of replacements of file that were cut short, a kill or a
  // power cut before their commit: those named exactly as a replacement names them, by a
  // process that runs no more. Those of a running process (this one, or another instance
  // saving now) stay, and so does anything else: a file of the DJ's whose name only looks
  // like a temporary one, and an older build's leftover, are never taken for this program's.
  static void RemoveStaleTemporaryFiles(const std::string& file);

  enum class AfterCommit {
    Close,     // the descriptor is closed
    KeepOpen,  // the caller goes on using it (now the replaced file's) and closes it
  };
  // Syncs the temporary file, renames it over the file and syncs the folder. False, with
  // errno set, when it did not take the old one's place: the old file is as it was.
  bool Commit(AfterCommit after = AfterCommit::Close);

 private:
  std::string file_;
  std::string temp_;
  int fd_ = -1;
  bool committed_ = false;
};

// Shows every queued notice of a store that did not read, oldest first, each once, with the
// language file's texts, and forgets each once its box is closed (the file of untold notices
// loses it then); the number shown. While notices are held for the next start it shows none,
// and a notice whose box ended after they came to be held stays queued. Main thread.
int ShowStoreNotices();

// From a signal's close on, nobody is there to read a notice (its box is ended unread, or
// not shown at all): the queued notices are held for the next start. The application holds
// them when the signal comes and lets go once that close is over.
void HoldStoreNoticesForTheNextStart(bool held);
// The start: queues the notices an earlier run kept in the file at path (a store of its own)
// before any of this run, and from now on keeps that file as the queue is: each notice is
// written to it when it is queued and leaves it when its box is closed, so a kill or a crash
// loses none. Main thread.
void ReadUntoldStoreNotices(const std::string& path);
// The close, after the last notices were shown: the notices still queued leave the queue for
// the file at path, which the next start reads, and the file is no longer kept as the queue
// changes. A file that holds notices told since is written without them; without any to
// keep, no file is made. Main thread.
void KeepUntoldStoreNotices(const std::string& path);

#endif  // QZ_COMMON_QZSTORE_H
