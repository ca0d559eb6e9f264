#include "common/QZStdBuffer.h"

#include <cstring>

#include "common/QZSyncObjects.h"

CStdMemBuffer::CStdMemBuffer(int capacity, int locked)
    : storage_(nullptr),
      readPos_(0),
      writePos_(0),
      free_(0),
      capacity_(capacity > 0 ? capacity : 0),
      locked_(locked),
      lock_(nullptr) {
  storage_ = new unsigned char[capacity_ > 0 ? capacity_ : 1];
  if (locked_ != 0) lock_ = new QZCriticalSection();
  clear();
}

CStdMemBuffer::~CStdMemBuffer() {
  clear();
  delete[] storage_;
  delete lock_;
}

void CStdMemBuffer::lock() {
  if (lock_ != nullptr) lock_->enterExclusive();
}

void CStdMemBuffer::unlock() {
  if (lock_ != nullptr) lock_->leaveExclusive();
}

void CStdMemBuffer::clear() {
  lock();
  readPos_.store(0, std::memory_order_relaxed);
  writePos_.store(0, std::memory_order_relaxed);
  free_.store(capacity_, std::memory_order_release);
  unlock();
}

int CStdMemBuffer::getUsed() {
  return capacity_ - free_.load(std::memory_order_acquire);
}

int CStdMemBuffer::putBlock(const void* src, int n) {
  if (n <= 0 || src == nullptr) return 0;
  lock();
  // Acquire pairs with the reader's release: the bytes it gave back are no
  // longer being read once they show up as free.
  if (n > free_.load(std::memory_order_acquire)) {
    unlock();
    return 0;
  }
  const int pos = writePos_.load(std::memory_order_relaxed);
  const int toEnd = capacity_ - pos;
  const unsigned char* bytes = static_cast<const unsigned char*>(src);
  if (n <= toEnd) {
    std::memcpy(storage_ + pos, bytes, static_cast<size_t>(n));
  } else {
    std::memcpy(storage_ + pos, bytes, static_cast<size_t>(toEnd));
    std::memcpy(storage_, bytes + toEnd, static_cast<size_t>(n - toEnd));
  }
  writePos_.store((pos + n) % capacity_, std::memory_order_relaxed);
  // Release publishes the copied bytes to the reader.
  free_.fetch_sub(n, std::memory_order_release);
  unlock();
  return 1;
}

int CStdMemBuffer::getBlock(void* dst, int n) {
  if (n <= 0) return 0;
  lock();
  // Acquire pairs with the writer's release: the stored bytes are complete.
  if (capacity_ - free_.load(std::memory_order_acquire) < n) {
    unlock();
    return 0;
  }
  const int pos = readPos_.load(std::memory_order_relaxed);
  if (dst != nullptr) {
    const int toEnd = capacity_ - pos;
    unsigned char* bytes = static_cast<unsigned char*>(dst);
    if (n <= toEnd) {
      std::memcpy(bytes, storage_ + pos, static_cast<size_t>(n));
    } else {
      std::memcpy(bytes, storage_ + pos, static_cast<size_t>(toEnd));
      std::memcpy(bytes + toEnd, storage_, static_cast<size_t>(n - toEnd));
    }
  }
  readPos_.store((pos + n) % capacity_, std::memory_order_relaxed);
  // Release: the writer may reuse these bytes only after the copy above.
  free_.fetch_add(n, std::memory_order_release);
  unlock();
  return 1;
}
