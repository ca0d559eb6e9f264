#include "common/QZStdBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Take(CStdMemBuffer& fifo, int n) {
  std::string out(static_cast<size_t>(n), '?');
  if (fifo.getBlock(&out[0], n) != 1) return "<refused>";
  return out;
}

TEST(QZStdBuffer, TenByteRingWrapsBlocksAroundTheEnd) {
  CStdMemBuffer fifo(10, 0);
  EXPECT_EQ(fifo.getUsed(), 0);

  EXPECT_EQ(fifo.putBlock("0123456789", 10), 1);
  EXPECT_EQ(fifo.getUsed(), 10);
  EXPECT_EQ(fifo.putBlock("x", 1), 0) << "a full ring takes nothing more";
  EXPECT_EQ(fifo.getUsed(), 10);

  EXPECT_EQ(Take(fifo, 4), "0123");
  EXPECT_EQ(fifo.getUsed(), 6);
  // The write position is back at 0: these four land at the start of the storage.
  EXPECT_EQ(fifo.putBlock("abcd", 4), 1);
  EXPECT_EQ(fifo.getUsed(), 10);

  // One read running over the end of the storage into its start.
  EXPECT_EQ(Take(fifo, 10), "456789abcd");
  EXPECT_EQ(fifo.getUsed(), 0);
}

TEST(QZStdBuffer, WriteThatWrapsIsSplitAndReadBackInOrder) {
  CStdMemBuffer fifo(10, 1);
  ASSERT_EQ(fifo.putBlock("ABCDEFG", 7), 1);
  ASSERT_EQ(Take(fifo, 7), "ABCDEFG");
  // Write position 7: three bytes fit before the end, five go to the start.
  ASSERT_EQ(fifo.putBlock("12345678", 8), 1);
  EXPECT_EQ(fifo.putBlock("xyz", 3), 0) << "only 2 bytes free";
  EXPECT_EQ(fifo.putBlock("xy", 2), 1);
  EXPECT_EQ(Take(fifo, 3), "123");
  EXPECT_EQ(Take(fifo, 7), "45678xy");
}

TEST(QZStdBuffer, RefusedOperationsChangeNothing) {
  for (int locked : {0, 1}) {
    SCOPED_TRACE(locked ? "locked" : "unlocked");
    CStdMemBuffer fifo(16, locked);
    EXPECT_EQ(fifo.putBlock("abc", 0), 0);
    EXPECT_EQ(fifo.putBlock("abc", -3), 0);
    EXPECT_EQ(fifo.putBlock(nullptr, 3), 0);
    EXPECT_EQ(fifo.getUsed(), 0);
    EXPECT_EQ(fifo.putBlock(std::string(17, 'z').data(), 17), 0) << "larger than the ring";

    ASSERT_EQ(fifo.putBlock("abcdef", 6), 1);
    char dst[8] = "-------";
    EXPECT_EQ(fifo.getBlock(dst, 7), 0) << "more than stored";
    EXPECT_STREQ(dst, "-------") << "a refused read copies nothing";
    EXPECT_EQ(fifo.getBlock(dst, 0), 0);
    EXPECT_EQ(fifo.getBlock(dst, -1), 0);
    EXPECT_EQ(fifo.getUsed(), 6);
    EXPECT_EQ(Take(fifo, 6), "abcdef") << "the refused calls left the data in place";
  }
}

TEST(QZStdBuffer, NullDestinationDropsTheBytes) {
  CStdMemBuffer fifo(8, 0);
  ASSERT_EQ(fifo.putBlock("abcdefgh", 8), 1);
  EXPECT_EQ(fifo.getBlock(nullptr, 3), 1);
  EXPECT_EQ(fifo.getUsed(), 5);
  EXPECT_EQ(fifo.getBlock(nullptr, 6), 0) << "dropping also needs the bytes to be there";
  EXPECT_EQ(Take(fifo, 5), "defgh");
}

TEST(QZStdBuffer, ClearEmptiesAndRestartsAtTheStart) {
  CStdMemBuffer fifo(6, 1);
  ASSERT_EQ(fifo.putBlock("abcd", 4), 1);
  ASSERT_EQ(Take(fifo, 1), "a");
  fifo.clear();
  EXPECT_EQ(fifo.getUsed(), 0);
  EXPECT_EQ(fifo.getBlock(nullptr, 1), 0);
  EXPECT_EQ(fifo.putBlock("123456", 6), 1) << "the whole capacity is free again";
  EXPECT_EQ(Take(fifo, 6), "123456");
}

TEST(QZStdBuffer, NonPositiveCapacityRefusesEverything) {
  CStdMemBuffer fifo(-5, 0);
  EXPECT_EQ(fifo.getUsed(), 0);
  EXPECT_EQ(fifo.putBlock("a", 1), 0);
  EXPECT_EQ(fifo.getBlock(nullptr, 1), 0);
}

// Each block carries a header (writer id, sequence number, payload length)
// and a payload derived from those, so the reader can tell a lost, repeated,
// reordered, torn or corrupted block.
struct BlockHeader {
  uint32_t writer;
  uint32_t sequence;
  uint32_t length;
};

uint8_t PayloadByte(const BlockHeader& h, uint32_t i) {
  return static_cast<uint8_t>(h.writer * 131u + h.sequence * 7u + i * 13u);
}

// Block lengths from a small fixed generator: 0 .. 96 payload bytes, so block
// sizes are not divisors of the capacity and wraps fall everywhere.
uint32_t PayloadLength(uint32_t writer, uint32_t sequence) {
  uint32_t x = writer * 2654435761u ^ (sequence + 1u) * 2246822519u;
  x ^= x >> 15;
  return x % 97u;
}

void WriteBlocks(CStdMemBuffer& fifo, uint32_t writer, uint32_t blocks) {
  std::vector<uint8_t> block;
  for (uint32_t s = 0; s < blocks; ++s) {
    const BlockHeader h{writer, s, PayloadLength(writer, s)};
    block.resize(sizeof h + h.length);
    std::memcpy(block.data(), &h, sizeof h);
    for (uint32_t i = 0; i < h.length; ++i) block[sizeof h + i] = PayloadByte(h, i);
    while (fifo.putBlock(block.data(), static_cast<int>(block.size())) == 0) {
      std::this_thread::yield();
    }
  }
}

struct ReadResult {
  uint32_t blocks = 0;
  uint64_t bytes = 0;
  std::string failure;
};

// Reads blocks until every writer has delivered `blocksPerWriter`. The header
// is read on its own; because a put is all-or-nothing, the payload must be
// there at once.
ReadResult ReadBlocks(CStdMemBuffer& fifo, uint32_t writers, uint32_t blocksPerWriter,
                      int capacity) {
  ReadResult r;
  std::vector<uint32_t> nextSequence(writers, 0);
  std::vector<uint8_t> payload(128);
  const uint32_t total = writers * blocksPerWriter;
  while (r.blocks < total) {
    const int used = fifo.getUsed();
    if (used < 0 || used > capacity) {
      r.failure = "getUsed out of range: " + std::to_string(used);
      return r;
    }
    BlockHeader h{};
    if (fifo.getBlock(&h, sizeof h) == 0) {
      std::this_thread::yield();
      continue;
    }
    if (h.writer >= writers || h.sequence != nextSequence[h.writer] ||
        h.length != PayloadLength(h.writer, h.sequence)) {
      r.failure = "bad header after " + std::to_string(r.blocks) + " blocks";
      return r;
    }
    if (h.length > 0 && fifo.getBlock(payload.data(), static_cast<int>(h.length)) != 1) {
      r.failure = "torn block: header without its payload at block " + std::to_string(r.blocks);
      return r;
    }
    for (uint32_t i = 0; i < h.length; ++i) {
      if (payload[i] != PayloadByte(h, i)) {
        r.failure = "corrupted payload at block " + std::to_string(r.blocks);
        return r;
      }
    }
    ++nextSequence[h.writer];
    ++r.blocks;
    r.bytes += sizeof h + h.length;
  }
  return r;
}

// After a failed read the writers may be waiting for room: keep dropping bytes
// until they have all finished, so their threads can be joined.
void DrainUntilWritersFinish(CStdMemBuffer& fifo, const std::atomic<uint32_t>& finished,
                             uint32_t writers) {
  while (finished.load() < writers) {
    if (fifo.getBlock(nullptr, 1) == 0) std::this_thread::yield();
  }
}

class QZStdBufferThreads : public ::testing::TestWithParam<int> {};

TEST_P(QZStdBufferThreads, OneWriterOneReaderMoveWholeBlocksInOrder) {
  // 997 bytes: a prime, so the block boundaries drift across the wrap point.
  const int capacity = 997;
  const uint32_t blocks = 40000;  // about 2 MB, some two thousand wraps
  CStdMemBuffer fifo(capacity, GetParam());

  std::atomic<uint32_t> finished{0};
  std::thread writer([&] {
    WriteBlocks(fifo, 0, blocks);
    ++finished;
  });
  const ReadResult r = ReadBlocks(fifo, 1, blocks, capacity);
  if (!r.failure.empty()) DrainUntilWritersFinish(fifo, finished, 1);
  writer.join();
  ASSERT_EQ(r.failure, "");
  EXPECT_EQ(r.blocks, blocks);
  EXPECT_GT(r.bytes, static_cast<uint64_t>(capacity) * 1000) << "the test must wrap many times";
  EXPECT_EQ(fifo.getUsed(), 0);
}

INSTANTIATE_TEST_SUITE_P(LockedAndUnlocked, QZStdBufferThreads, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param ? std::string("Locked") : std::string("Unlocked");
                         });

TEST(QZStdBuffer, LockedRingKeepsBlocksOfSeveralWritersWhole) {
  const int capacity = 509;
  const uint32_t writers = 3;
  const uint32_t blocks = 8000;
  CStdMemBuffer fifo(capacity, 1);

  std::atomic<uint32_t> finished{0};
  std::vector<std::thread> threads;
  for (uint32_t w = 0; w < writers; ++w) {
    threads.emplace_back([&fifo, &finished, w, blocks] {
      WriteBlocks(fifo, w, blocks);
      ++finished;
    });
  }
  const ReadResult r = ReadBlocks(fifo, writers, blocks, capacity);
  if (!r.failure.empty()) DrainUntilWritersFinish(fifo, finished, writers);
  for (auto& t : threads) t.join();
  ASSERT_EQ(r.failure, "");
  EXPECT_EQ(r.blocks, writers * blocks);
  EXPECT_EQ(fifo.getUsed(), 0);
}

}  // namespace
