// The hand-over of MIDI records from the reader thread to the main thread.
#include "controllers/QZMidiQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "controllers/ControllerHooks.h"
#include "controllers/Controllers.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/RecordingControllerHooks.h"
#include "fixtures/Waits.h"

using kova::controllers::ControllerHooks;

namespace {

struct Message {
  int source, status, channel, data1, data2, time;
  bool operator==(const Message& o) const {
    return source == o.source && status == o.status && channel == o.channel && data1 == o.data1 &&
           data2 == o.data2 && time == o.time;
  }
};

struct QueueHooks : kova::test::RecordingControllerHooks {
  QueueHooks() { window = true; }
  std::atomic<int> posts{0};
  std::vector<Message> learned;
  bool PostMidiProcessRequest() override {
    if (!window) return false;
    ++posts;
    return true;
  }
  void LearnedMidi(int status, int channel, int d1, int d2, int time) override {
    learned.push_back({0, status, channel, d1, d2, time});
  }
};

class MidiQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = kova::controllers::SetControllerHooks(&hooks_);
    MIDIProcessRequestCallback(nullptr, 0);  // start empty, flag clear
    hooks_.posts = 0;
    hooks_.learned.clear();
  }
  void TearDown() override {
    MIDIProcessRequestCallback(nullptr, 0);
    kova::controllers::SetControllerHooks(previous_);
  }
  QueueHooks hooks_;
  ControllerHooks* previous_ = nullptr;
};

}  // namespace

TEST_F(MidiQueue, ABurstPostsOnceAndDrainsInOrder) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PutMidiData(-1, 0, 0, 0xB0, 2, i, 100 - i, -i), 1);
  EXPECT_EQ(hooks_.posts, 1);
  EXPECT_TRUE(MidiProcessingRequested());
  MIDIProcessRequestCallback(nullptr, 0);
  EXPECT_FALSE(MidiProcessingRequested());
  ASSERT_EQ(hooks_.learned.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(hooks_.learned[i], (Message{0, 0xB0, 2, i, 100 - i, -i}));
  }
  // The next record after the drain posts a new turn.
  PutMidiData(-1, 0, 0, 0x90, 0, 1, 1, 0);
  EXPECT_EQ(hooks_.posts, 2);
}

TEST_F(MidiQueue, RecordsAreThirtyTwoBytesWithSlotPlusOneAndGeneration) {
  PutMidiData(6, 77, kMidiSourceScripted, 0x90, 3, 60, 127, 5);
  TQZMidiRecord record;
  ASSERT_EQ(theMIDIqueue.getUsed(), 32);
  ASSERT_EQ(theMIDIqueue.getBlock(&record, 32), 1);
  const int32_t* words = reinterpret_cast<const int32_t*>(&record);
  EXPECT_EQ(words[0], 7);
  EXPECT_EQ(words[1], -1);
  EXPECT_EQ(words[2], 0x90);
  EXPECT_EQ(words[3], 3);
  EXPECT_EQ(words[4], 60);
  EXPECT_EQ(words[5], 127);
  EXPECT_EQ(words[6], 5);
  EXPECT_EQ(words[7], 77);
}

TEST_F(MidiQueue, TheRecordAfterAThousandAndOneIsDroppedWithTheOverloadLine) {
  for (int i = 0; i < 1001; ++i) ASSERT_EQ(PutMidiData(-1, 0, 0, 0x90, 0, i % 128, 1, 0), 1) << i;
  int dropped = 1;
  const std::string log = kova::test::StdoutOf([&] { dropped = PutMidiData(-1, 0, 0, 0x90, 0, 1, 1, 0); });
  EXPECT_EQ(dropped, 0);
  EXPECT_NE(log.find("error - overload - maxMidiMessages = 1000"), std::string::npos);
  EXPECT_EQ(hooks_.posts, 1);
  MIDIProcessRequestCallback(nullptr, 0);
  EXPECT_EQ(hooks_.learned.size(), 1001u);
}

TEST_F(MidiQueue, DriverSourcesGoToTheDriversAndOthersToTheLearnedMap) {
  // Controller 100 is none of the drivers' own: every driver but the Mk-series one hands it
  // on to the learned map, and the Mk-series driver drops it. A system status is dropped by
  // the M-Audio driver and learned through the Behringer one.
  for (int source : {1, 2, 4, 8, 16, 32, 3, 0, -1}) PutMidiData(-1, 0, source, 0xB0, 0, 100, source & 127, 0);
  PutMidiData(-1, 0, 8, 0xF0, 0, 100, 1, 0);
  PutMidiData(-1, 0, 1, 0xF0, 0, 100, 2, 0);
  MIDIProcessRequestCallback(nullptr, 0);
  std::vector<int> values;
  for (const Message& m : hooks_.learned) values.push_back(m.data2);
  EXPECT_EQ(values, (std::vector<int>{1, 4, 8, 16, 32, 3, 0, 127, 2}));
}

TEST_F(MidiQueue, RecordsOfASlotThatIsGoneAreDropped) {
  // No controller in slot 4 (or one of another generation): nothing is dispatched.
  PutMidiData(4, 1, kMidiSourceScripted, 0x90, 0, 60, 127, 0);
  MIDIProcessRequestCallback(nullptr, 0);
  EXPECT_TRUE(hooks_.learned.empty());
}

TEST_F(MidiQueue, WithoutAWindowTheFlagStaysClearAndTheNextRecordPostsAgain) {
  hooks_.window = false;
  PutMidiData(-1, 0, 0, 0x90, 0, 1, 1, 0);
  EXPECT_FALSE(MidiProcessingRequested());
  hooks_.window = true;
  PutMidiData(-1, 0, 0, 0x90, 0, 2, 1, 0);
  EXPECT_EQ(hooks_.posts, 1);
  MIDIProcessRequestCallback(nullptr, 0);
  EXPECT_EQ(hooks_.learned.size(), 2u);
}

TEST_F(MidiQueue, AProducerRacingTheDrainLosesNothingAndLeavesNothingWaiting) {
  constexpr int kRecords = 100000;
  std::atomic<bool> done{false};
  std::atomic<int> queued{0};
  std::thread producer([&] {
    for (int i = 0; i < kRecords; ++i) {
      // A full queue is waited out here (only this thread adds), so every record is queued.
      while (theMIDIqueue.getUsed() / 32 >= maxMidiMessages) std::this_thread::yield();
      queued += PutMidiData(-1, 0, 0, 0xB0, 0, i & 127, (i >> 7) & 127, i);
    }
    done = true;
  });
  std::vector<int> seen;
  seen.reserve(kRecords);
  size_t taken = 0;
  // The consumer drains whenever a turn is requested, like the main window would.
  while (!done || MidiProcessingRequested()) {
    if (MidiProcessingRequested()) {
      MIDIProcessRequestCallback(nullptr, 0);
      for (; taken < hooks_.learned.size(); ++taken) seen.push_back(hooks_.learned[taken].time);
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
  ASSERT_EQ(queued, kRecords);
  // Every record queued was handled by a requested turn: none is left waiting.
  EXPECT_EQ(theMIDIqueue.getUsed(), 0);
  ASSERT_EQ(seen.size(), static_cast<size_t>(kRecords));
  for (int i = 0; i < kRecords; ++i) ASSERT_EQ(seen[i], i);
}

TEST_F(MidiQueue, ATurnWhoseEventWasLostIsAskedAgainAndEachRecordIsHandledOnce) {
  PutMidiData(-1, 0, 0, 0xB0, 1, 10, 1, 0);
  PutMidiData(-1, 0, 0, 0xB0, 1, 11, 2, 0);
  ASSERT_EQ(hooks_.posts, 1);
  // The event never comes: the display timer's wakes ask again once it has waited long
  // enough (bounded wait; the test fails on what it finds).
  kova::test::PollUntil([&] {
    RepostLostMidiRequest();
    return hooks_.posts != 1;
  });
  ASSERT_EQ(hooks_.posts, 2);
  EXPECT_TRUE(MidiProcessingRequested());

  // Both events arrive after all: the records are handled by the first, once.
  MIDIProcessRequestCallback(nullptr, 0);
  MIDIProcessRequestCallback(nullptr, 0);
  ASSERT_EQ(hooks_.learned.size(), 2u);
  EXPECT_EQ(hooks_.learned[0].data1, 10);
  EXPECT_EQ(hooks_.learned[1].data1, 11);
  // Nothing is outstanding: nothing is asked again, however long it has been.
  RepostLostMidiRequest();
  EXPECT_EQ(hooks_.posts, 2);
  EXPECT_FALSE(MidiProcessingRequested());
}
