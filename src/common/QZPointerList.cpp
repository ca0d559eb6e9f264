/*
 * Keeps two containers: a doubly linked list of entries that each carry a pointer and two ints,
 * and a bounded table of name and value strings. The list can be walked by two cursors. Cursor 0
 * holds the list's lock from StartEnum to EndEnum, while cursor 1 takes no lock, and the other
 * operations take it through Guard for their own duration. Removal and clearing adjust both
 * cursors, so neither is left on a freed entry. The string table owns copies of its texts,
 * converts them to numbers when they are read, and does no locking.
 */
#include "common/QZPointerList.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/QZCommonUtils.h"
#include "common/QZSyncObjects.h"

// Holds the list's lock for one operation. The lock is error-checking: when
// the calling thread already owns it (a cursor-0 walker using an operation it
// should not), the lock call fails at once and the guard must not release the
// walker's lock on the way out.
class CQZPointerList::Guard {
 public:
  Guard(QZAudioThreadLock* lock, bool use) : lock_(use ? lock : nullptr), owned_(false) {
    // Zero from enterExclusive means this guard took the lock. Any other result leaves owned_
    // false, and the operation still goes ahead.
    if (lock_ != nullptr) owned_ = lock_->enterExclusive() == 0;
  }
  ~Guard() {
    if (owned_) lock_->leaveExclusive();
  }
  // A copy would leave the same lock a second time.
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  QZAudioThreadLock* lock_;
  bool owned_;
};

CQZPointerList::CQZPointerList(int threadSafe)
    : lock_(nullptr),
      count_(0),
      threadSafe_(threadSafe),
      cursor0Active_(0),
      cursor1Active_(0),
      head_(nullptr),
      tail_(nullptr),
      cursor0Pos_(nullptr),
      cursor1Pos_(nullptr) {
  if (threadSafe_ != 0) lock_ = new QZAudioThreadLock();
}

// An active cursor 0 still holds the lock, and EndEnum(0) is what releases it, so the walks end
// before the lock is deleted.
CQZPointerList::~CQZPointerList() {
  if (cursor1Active_ != 0) EndEnum(1);
  if (cursor0Active_ != 0) EndEnum(0);
  FreeEntries(DetachAllEntries());
  delete lock_;
}

// Empties the list in constant time. The chain stays linked through next and now belongs to the
// caller, who passes it to FreeEntries, outside the lock in ClearList.
TQZPointerListEntry* CQZPointerList::DetachAllEntries() {
  TQZPointerListEntry* first = head_;
  head_ = nullptr;
  tail_ = nullptr;
  count_.store(0, std::memory_order_relaxed);
  return first;
}

// Frees the entries only; what their ptr members point to is left alone.
void CQZPointerList::FreeEntries(TQZPointerListEntry* e) {
  while (e != nullptr) {
    TQZPointerListEntry* next = e->next;
    delete e;
    e = next;
  }
}

// Walks from the head, so the cost grows with index. Gives null for a negative index or one at or
// past the end.
TQZPointerListEntry* CQZPointerList::EntryAt(int index) const {
  if (index < 0) return nullptr;
  TQZPointerListEntry* e = head_;
  for (int i = 0; e != nullptr && i < index; ++i) e = e->next;
  return e;
}

void CQZPointerList::StartEnum(int cursor) {
  if (cursor == 0) {
    // The lock stays held until EndEnum(0).
    if (lock_ != nullptr) lock_->enterExclusive();
    // Starting a walk that is already active does not rewind it; the position stays where it was.
    if (cursor0Active_ == 0) {
      cursor0Pos_ = head_;
      cursor0Active_ = 1;
    }
  } else if (cursor1Active_ == 0) {
    cursor1Pos_ = head_;
    cursor1Active_ = 1;
  }
}

// The cursor moves on before the element is handed back, so the caller may remove the element it
// has just received. With A, B, C, once A is returned the cursor is on B; removing B as well moves
// it to C. False at the end does not close the walk: EndEnum is still needed, for cursor 0 to
// release the lock.
bool CQZPointerList::GetNextElement(void*& ptr, int& a, int& b, int cursor) {
  int& active = cursor == 0 ? cursor0Active_ : cursor1Active_;
  TQZPointerListEntry*& pos = cursor == 0 ? cursor0Pos_ : cursor1Pos_;
  if (active == 0 || pos == nullptr) return false;
  ptr = pos->ptr;
  a = pos->a;
  b = pos->b;
  pos = pos->next;
  return true;
}

void CQZPointerList::EndEnum(int cursor) {
  if (cursor == 0) {
    if (cursor0Active_ == 0) return;
    cursor0Active_ = 0;
    cursor0Pos_ = nullptr;
    if (lock_ != nullptr) lock_->leaveExclusive();
  } else {
    if (cursor1Active_ == 0) return;
    cursor1Active_ = 0;
    cursor1Pos_ = nullptr;
  }
}

// Inserts after the entry at index; -1 or an index at or past the count appends. With A, B, C,
// index 0 gives A, X, B, C, so nothing can be put before an existing head. In an empty list every
// accepted index makes the entry the only one. A non-zero noLock skips the lock, for a caller that
// already holds it.
int CQZPointerList::InsertElement(void* ptr, int a, int b, int index, int noLock) {
  if (index < -1) return 0;
  // Made before taking the lock, so a walker on the audio thread never waits
  // for the allocator.
  TQZPointerListEntry* entry = new TQZPointerListEntry{ptr, a, b, nullptr, nullptr};

  Guard guard(lock_, noLock == 0);
  const int count = count_.load(std::memory_order_relaxed);
  if (head_ == nullptr) {
    head_ = entry;
    tail_ = entry;
  } else {
    TQZPointerListEntry* target = (index == -1 || index >= count) ? tail_ : EntryAt(index);
    entry->prev = target;
    entry->next = target->next;
    if (target->next != nullptr) target->next->prev = entry;
    target->next = entry;
    if (target == tail_) tail_ = entry;
  }
  count_.store(count + 1, std::memory_order_relaxed);
  return 1;
}

int CQZPointerList::RemoveElement(int index, int noLock) {
  TQZPointerListEntry* entry = UnlinkElement(index, noLock);
  if (entry == nullptr) return 0;
  // Freed after the lock is left: a walker on the audio thread waits for the
  // unlink, never for the allocator.
  delete entry;
  return 1;
}

// The entry returned belongs to the caller, who must delete it; its own links still hold their old
// values.
TQZPointerListEntry* CQZPointerList::UnlinkElement(int index, int noLock) {
  Guard guard(lock_, noLock == 0);
  TQZPointerListEntry* entry = EntryAt(index);
  if (entry == nullptr) return nullptr;

  if (entry->prev != nullptr) entry->prev->next = entry->next;
  if (entry->next != nullptr) entry->next->prev = entry->prev;
  if (head_ == entry) head_ = entry->next;
  if (tail_ == entry) tail_ = entry->prev;
  // A cursor about to return this entry moves on to its successor instead of
  // keeping a pointer to freed memory.
  if (cursor0Pos_ == entry) cursor0Pos_ = entry->next;
  if (cursor1Pos_ == entry) cursor1Pos_ = entry->next;
  count_.store(count_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
  return entry;
}

int CQZPointerList::GetElement(int index, void*& ptr, int& a, int& b) {
  Guard guard(lock_, true);
  if (index < 0 || index >= count_.load(std::memory_order_relaxed)) return 0;
  TQZPointerListEntry* entry = EntryAt(index);
  if (entry == nullptr) return 0;
  ptr = entry->ptr;
  a = entry->a;
  b = entry->b;
  return 1;
}

// Exchanges the contents and leaves the links alone, so a cursor keeps its place in the order but
// returns whatever now sits there.
int CQZPointerList::SwapElements(int i, int j) {
  Guard guard(lock_, true);
  const int count = count_.load(std::memory_order_relaxed);
  if (i == j || i < 0 || j < 0 || i >= count || j >= count) return 0;
  TQZPointerListEntry* x = EntryAt(i);
  TQZPointerListEntry* y = EntryAt(j);
  if (x == nullptr || y == nullptr) return 0;
  void* ptr = x->ptr;
  const int a = x->a;
  const int b = x->b;
  x->ptr = y->ptr;
  x->a = y->a;
  x->b = y->b;
  y->ptr = ptr;
  y->a = a;
  y->b = b;
  return 1;
}

// With duplicates the lowest index wins.
int CQZPointerList::FindElementNumber(void* ptr) {
  if (ptr == nullptr) return -1;
  // A plain walk under the lock: using cursor 0 here would move the position
  // of a walk that is already going on.
  Guard guard(lock_, true);
  int index = 0;
  for (TQZPointerListEntry* e = head_; e != nullptr; e = e->next, ++index) {
    if (e->ptr == ptr) return index;
  }
  return -1;
}

void CQZPointerList::ClearList() {
  TQZPointerListEntry* detached;
  {
    Guard guard(lock_, true);
    detached = DetachAllEntries();
    // The cursors keep their active state, but no longer point into freed entries.
    cursor0Pos_ = nullptr;
    cursor1Pos_ = nullptr;
  }
  FreeEntries(detached);
}

// ---------------------------------------------------------------------------

namespace {

// Copies the terminator too; the result must be freed with delete[].
char* CopyText(const char* s) {
  const size_t n = std::strlen(s);
  char* copy = new char[n + 1];
  std::memcpy(copy, s, n + 1);
  return copy;
}

}  // namespace

CQZParameterList::CQZParameterList() : count_(0), names_(), values_() {}

CQZParameterList::CQZParameterList(const CQZParameterList& other) : count_(0), names_(), values_() {
  *this = other;
}

CQZParameterList::~CQZParameterList() {
  Clear();
}

CQZParameterList& CQZParameterList::operator=(const CQZParameterList& other) {
  // Without this test Clear would free the very strings about to be copied.
  if (this == &other) return *this;
  Clear();
  for (int i = 0; i < other.count_; ++i) Add(other.names_[i], other.values_[i]);
  return *this;
}

void CQZParameterList::Clear() {
  for (int i = 0; i < count_; ++i) {
    delete[] names_[i];
    delete[] values_[i];
    names_[i] = nullptr;
    values_[i] = nullptr;
  }
  count_ = 0;
}

// A null argument or a full table is ignored silently. Names are not checked for duplicates;
// IndexOf would find only the earlier pair, which is why SetStr looks the name up first.
void CQZParameterList::Add(const char* name, const char* value) {
  if (name == nullptr || value == nullptr || count_ >= kMaxPairs) return;
  names_[count_] = CopyText(name);
  values_[count_] = CopyText(value);
  ++count_;
}

int CQZParameterList::IndexOf(const char* name) const {
  if (name == nullptr) return -1;
  for (int i = 0; i < count_; ++i) {
    if (std::strcmp(names_[i], name) == 0) return i;
  }
  return -1;
}

void CQZParameterList::SetStr(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return;
  const int i = IndexOf(name);
  if (i < 0) {
    Add(name, value);
    return;
  }
  // Copied before the old text is freed, so value may point into the stored string itself.
  char* copy = CopyText(value);
  delete[] values_[i];
  values_[i] = copy;
}

void CQZParameterList::SetInt(const char* name, int value) {
  if (name == nullptr) return;
  // The longest int text, -2147483648, takes 12 bytes with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  SetStr(name, text);
}

void CQZParameterList::GetStr(const char* name, char* dst, size_t dstSize) {
  if (name == nullptr || dst == nullptr) return;
  const int i = IndexOf(name);
  // A missing name reads as an empty text, just like a stored empty value.
  const char* value = i < 0 ? "" : values_[i];
  if (dstSize == kNoBound) {
    std::strcpy(dst, value);
  } else {
    CopyUtf8Bounded(dst, dstSize, value);
  }
}

// A missing name gives -1, the same as a stored "-1". Text after the digits is ignored, so "12abc"
// gives 12, and text without a leading number gives 0.
int CQZParameterList::GetInt(const char* name) {
  const int i = IndexOf(name);
  if (i < 0) return -1;
  // strtol rather than atoi: an out-of-range number saturates instead of
  // being undefined.
  return ClampNumber(std::strtol(values_[i], nullptr, 10));
}

int CQZParameterList::ClampNumber(long value) {
  return static_cast<int>(std::clamp<long>(value, -kLargestNumber - 1, kLargestNumber));
}

float CQZParameterList::GetFloat(const char* name) {
  const int i = IndexOf(name);
  if (i < 0) return 0.0f;
  return std::strtof(values_[i], nullptr);
}

// The value is upper-cased in place, so after this call GetStr returns "YES" for a stored "yes".
// Other texts, "1" included, count as false.
bool CQZParameterList::GetBool(const char* name) {
  const int i = IndexOf(name);
  if (i < 0) return false;
  for (char* p = values_[i]; *p != '\0'; ++p) {
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  }
  return std::strcmp(values_[i], "YES") == 0 || std::strcmp(values_[i], "TRUE") == 0;
}
