#ifndef QZ_COMMON_QZSTDBUFFER_H
#define QZ_COMMON_QZSTDBUFFER_H

#include <atomic>

class QZCriticalSection;

// Byte ring FIFO of fixed capacity. Blocks go in and come out whole or not at
// all; a full or empty FIFO is reported by the result 0, never by blocking.
//
// With a lock, any number of threads may use it. Without one it is safe for
// one writer thread (putBlock) and one reader thread (getBlock, getUsed) at
// the same time: the free count is the hand-over point (release after copying,
// acquire before copying) and each position belongs to one side. clear() on an
// unlocked FIFO needs both sides idle.
//
// Nothing is allocated after construction, so the audio and MIDI threads may
// use it.
class CStdMemBuffer {
 public:
  // A capacity below 0 counts as 0 (every put then fails).
  CStdMemBuffer(int capacity, int locked);
  ~CStdMemBuffer();

  CStdMemBuffer(const CStdMemBuffer&) = delete;
  CStdMemBuffer& operator=(const CStdMemBuffer&) = delete;

  void clear();
  // capacity - free, read without the lock: a snapshot.
  int getUsed();
  // Appends n bytes of src; 1, or 0 with nothing changed when n <= 0, src is
  // null or fewer than n bytes are free.
  int putBlock(const void* src, int n);
  // Removes the n oldest bytes into dst (dropped when dst is null); 1, or 0
  // with nothing changed when n <= 0 or fewer than n bytes are stored.
  int getBlock(void* dst, int n);

 private:
  void lock();
  void unlock();

  unsigned char* storage_;
  std::atomic<int> readPos_;
  std::atomic<int> writePos_;
  std::atomic<int> free_;
  int capacity_;
  int locked_;
  QZCriticalSection* lock_;
};

#endif  // QZ_COMMON_QZSTDBUFFER_H
