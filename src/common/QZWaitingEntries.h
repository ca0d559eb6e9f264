// The entries of a store that name something not there now (a plug-in not listed or not
// loading, a sample on a drive not plugged in), kept by the one rule every such store keeps
// them by: the entry's element is written back at each save exactly as it stood in the file
// (its own bytes), in its place among the store's other entries, until the DJ removes it or it
// loads again. What the program runs with is not changed: only the file keeps what could not
// be taken. The DJ is told once, at start, in one message, which entries wait and why.
//
// Threads: a QZWaitingEntries object belongs to the thread that owns its store (the main thread
// for the effect chains and the sampler banks). The queue of lines to tell is shared: any thread
// adds, the main thread shows; it is guarded by its own lock.
#ifndef QZ_COMMON_QZWAITINGENTRIES_H
#define QZ_COMMON_QZWAITINGENTRIES_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class QZWaitingEntries {
 public:
  // What an entry waits for; each has its text in the language file.
  enum class Reason {
    kPluginNotListed,    // its plug-in is not in the list of found plug-ins
    kPluginNotLoading,   // its plug-in is listed but does not load, or was refused
    kFileMissing,        // its file is not there
    kFileNotOpening,     // its file is there but does not open
    kPathTooLong,        // its file's path is longer than the sampler's entries may be
    kPluginPathTooLong,  // its plug-in's path is longer than a chain's entries may be
    kPluginRefused,      // its plug-in loads but is refused for its channels: it will not be taken
    kNoSlot,             // it names no slot of its owner's (a sampler index not 1 to 8, or none)
    kSlotTakenLater,     // a later entry of the file takes the slot it names
  };

  // One of the owner's own entries, as the owner names it (a hosted effect of a chain, a
  // sampler slot); kStart stands before the first of them. A waiting entry either stands in
  // for one of them or follows one.
  using Place = std::uintptr_t;
  static constexpr Place kStart = 0;
  // The place of an owner's entry that is an object of its own (null: kStart).
  static Place PlaceOf(const void* entry) { return reinterpret_cast<Place>(entry); }
  // A waiting entry's own, never given to another.
  using Id = std::uint64_t;

  // element: the entry's bytes as they stood in the file. name: what the DJ knows the entry by
  // (UTF-8), for the notice.
  //
  // Each answers the entry's id (see Entries).
  //
  // Written instead of the owner's entry at place as long as that entry has not taken its
  // place for good; a later entry for the same place replaces this one.
  Id KeepInsteadOf(Place place, std::string element, std::string name, Reason reason);
  // Written after the owner's entry at place (kStart: before every one), after those kept
  // there before.
  Id KeepAfter(Place place, std::string element, std::string name, Reason reason);

  bool StandsInFor(Place place) const;
  // The entry standing in for place, or the entries following place, each on a line of its own.
  void WriteInsteadOf(std::ostream& out, Place place) const;
  void WriteAfter(std::ostream& out, Place place) const;

  // The owner's entry at place now holds something of the DJ's (a sample put in the slot):
  // the entry that stood in for it is dropped.
  void Replaced(Place place);
  // The owner's entry at place is gone (the DJ removed an effect): the entry that stood in for
  // it goes with it, and those that followed it now follow previous.
  void Removed(Place place, Place previous);

  // One waiting entry as the window shows it (in its chain, in its sampler strip), in the
  // order the file has them. id stays the entry's own while it waits.
  struct Shown {
    Id id;
    Place place;
    bool insteadOf;
    std::string name;
    Reason reason;
  };
  std::vector<Shown> Entries() const;
  // The DJ removed the waiting entry id where it is shown: it is written no more. False when no
  // entry has that id (it loaded or was removed since).
  bool Remove(Id id);
  // The waiting entry id loaded after all (its plug-in came back) as the owner's entry at
  // place, which the owner put where the entry stood: it is written no more, and the entries
  // that followed it in the file now follow place. False when no entry has that id.
  bool Loaded(Id id, Place place);

  size_t Count() const { return entries_.size(); }
  void Clear() { entries_.clear(); }

  // Queues a line of the next notice for every entry not told yet. whereTextId names the
  // language text of where the owner's entries are ("'%s' on deck A"): its one conversion
  // takes the entry's name. An entry that names no slot of its owner's shows nowhere but in its
  // file, and is told so; the notice then says how such an entry is removed.
  void Tell(const char* whereTextId);

 private:
  struct Entry {
    std::string element;
    std::string name;
    Reason reason;
    Place place;
    bool insteadOf;
    bool told;
    Id id;
  };
  std::vector<Entry> entries_;
  Id nextId_ = 1;
};

// Shows every line queued by Tell in one message and forgets them; the number of lines shown.
// Main thread.
int ShowWaitingEntries();

#endif  // QZ_COMMON_QZWAITINGENTRIES_H
