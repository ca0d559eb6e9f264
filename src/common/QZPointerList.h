#ifndef QZ_COMMON_QZPOINTERLIST_H
#define QZ_COMMON_QZPOINTERLIST_H

#include <atomic>
#include <cstddef>
#include <cstdint>

class QZAudioThreadLock;

// One entry of a CQZPointerList: the element pointer (not owned) and two
// integers whose meaning is the user's.
struct TQZPointerListEntry {
  void* ptr;
  int a;
  int b;
  TQZPointerListEntry* prev;
  TQZPointerListEntry* next;
};

// Doubly linked list of (pointer, int, int) entries, numbered from 0 at the
// head, with an optional lock and two enumeration cursors.
//
// Cursor 0 holds the list's lock from StartEnum(0) to EndEnum(0), so the
// audio thread can walk a list that the main thread changes. The lock is an
// audio-thread lock: every other holder keeps it only to link or unlink
// entries (entries are made before it is taken and freed after it is left). Cursor 1 takes
// no lock and belongs to the thread that makes every change to the list.
// While a thread holds cursor 0 it uses only the noLock forms of
// InsertElement and RemoveElement on that list.
class CQZPointerList {
 public:
  explicit CQZPointerList(int threadSafe);
  ~CQZPointerList();

  CQZPointerList(const CQZPointerList&) = delete;
  CQZPointerList& operator=(const CQZPointerList&) = delete;

  void StartEnum(int cursor);
  bool GetNextElement(void*& ptr, int& a, int& b, int cursor);
  void EndEnum(int cursor);

  // Adds an entry after the entry at index; -1 or an index at or beyond the
  // count appends. 0 for an index below -1.
  int InsertElement(void* ptr, int a, int b, int index, int noLock = 0);
  int RemoveElement(int index, int noLock = 0);
  int GetElement(int index, void*& ptr, int& a, int& b);
  int SwapElements(int i, int j);
  // Index of the first entry holding ptr; -1 for null or absent.
  int FindElementNumber(void* ptr);
  void ClearList();

  // Number of entries; a snapshot when other threads change the list.
  int GetCount() const { return count_.load(std::memory_order_relaxed); }

 private:
  class Guard;
  TQZPointerListEntry* EntryAt(int index) const;
  // Takes the entry at index out of the list (null when there is none).
  TQZPointerListEntry* UnlinkElement(int index, int noLock);
  // Unhooks every entry and hands back the first; FreeEntries deletes such a chain.
  TQZPointerListEntry* DetachAllEntries();
  static void FreeEntries(TQZPointerListEntry* first);

  QZAudioThreadLock* lock_;
  std::atomic<int> count_;
  int threadSafe_;
  int cursor0Active_;
  int cursor1Active_;
  TQZPointerListEntry* head_;
  TQZPointerListEntry* tail_;
  TQZPointerListEntry* cursor0Pos_;
  TQZPointerListEntry* cursor1Pos_;
};

// Up to 100 name/value text pairs (a skin element's attributes) with typed
// getters. Names compare exactly; the first pair with a name wins. Not locked.
class CQZParameterList {
 public:
  static constexpr int kMaxPairs = 100;
  static constexpr size_t kNoBound = SIZE_MAX;
  // Every integer a skin gives (a size, a position, a spacing, a count) lies within
  // +-kLargestNumber: no picture or window is larger (the X protocol and the toolkit's
  // drawing stop at 32767 pixels), and the controls' sums of such numbers stay far from
  // the integer limits.
  static constexpr int kLargestNumber = 32767;
  static int ClampNumber(long value);

  CQZParameterList();
  CQZParameterList(const CQZParameterList& other);
  ~CQZParameterList();
  CQZParameterList& operator=(const CQZParameterList& other);

  void Clear();
  // Appends a copy of the pair; ignored when full or either argument is null.
  void Add(const char* name, const char* value);
  // Replaces the first pair's value, or appends the pair.
  void SetStr(const char* name, const char* value);
  void SetInt(const char* name, int value);

  // Copies the value into dst, or an empty text when the name is absent;
  // nothing at all when name or dst is null. With dstSize the copy is cut at
  // a UTF-8 character boundary so that it and its terminator fit.
  void GetStr(const char* name, char* dst, size_t dstSize = kNoBound);
  // Leading decimal digits of the value (0 when none), brought within +-kLargestNumber;
  // -1 when absent.
  int GetInt(const char* name);
  // The value as a decimal number (0 when not one); 0 when absent.
  float GetFloat(const char* name);
  // Upper-cases the stored value in place, then true for "YES" or "TRUE".
  bool GetBool(const char* name);

  int GetCount() const { return count_; }

 private:
  int IndexOf(const char* name) const;

  int count_;
  char* names_[kMaxPairs];
  char* values_[kMaxPairs];
};

#endif  // QZ_COMMON_QZPOINTERLIST_H
