// Drop targets and the in-process track-line drag data.
#include "gui/QZDragAndDrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/CaptureStdout.h"
#include "fixtures/WxToolkit.h"
#include "dsp/QZDataBase.h"

namespace {

using kova::test::ToolkitReady;

// Fills two text columns and two numbers, so a test can see that both strings and plain fields
// come through a drop.
TQZListElement Line(const char* artist, const char* path) {
  TQZListElement line;
  line.columns[1] = artist;
  line.columns[11] = path;
  line.duration = 215000;
  line.gnr1 = 17;
  return line;
}

// Produces the bytes a drag source would hand over, asking for the size first as the toolkit does.
// They are good for a drop just as long as the source object lives.
std::vector<uint8_t> BytesOf(const CQZDndObject_TQZListElement& source) {
  std::vector<uint8_t> bytes(source.GetDataSize());
  EXPECT_TRUE(source.GetDataHere(bytes.data()));
  return bytes;
}

// Holds the pointer as well as a copy. The pointer shows whether two drops used the same object;
// the copy keeps the contents as they were during the call, before a later drop overwrites them.
struct Drop {
  TQZListElement* element;
  TQZListElement copy;
  void* context;
  int id, x, y, marked;
  void* source;
};
// The callbacks are plain functions and cannot capture a test's variables, so they record into
// these globals, which SetUp empties for each test.
std::vector<Drop> g_lineDrops;
std::vector<std::pair<wxArrayString, int>> g_fileDrops;
std::vector<std::pair<int, int>> g_leaves;

void OnLine(TQZListElement* element, void* context, int id, int x, int y, int marked,
            void* source) {
  // A null element is recorded with an empty line as its copy, so that the recorder does not
  // dereference it.
  g_lineDrops.push_back({element, element ? *element : TQZListElement(), context, id, x, y, marked,
                         source});
}
void OnFiles(const wxArrayString& files, void*, int id) { g_fileDrops.push_back({files, id}); }
wxDragResult OnlyCopy(int, int, wxDragResult, void*, int) { return wxDragCopy; }
void OnLeave(int x, int y, void*, int) { g_leaves.push_back({x, y}); }

class DropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    g_lineDrops.clear();
    g_fileDrops.clear();
    g_leaves.clear();
  }
  // What a drop of these bytes in this format does to the target (the toolkit puts fetched
  // bytes into the target's object the same way). The toolkit's selection data always has
  // a zero byte after its length, and its file list reader relies on it, so the bytes are
  // handed over with one.
  wxDragResult DropBytes(CQZDropTarget& target, const wxDataFormat& format,
                         const std::vector<uint8_t>& bytes, int x = 4, int y = 5) {
    // The extra zero goes into a copy and the length passed on is still bytes.size(), so tests
    // with records that are too short or too long keep their exact size.
    std::vector<uint8_t> delivered(bytes);
    delivered.push_back(0);
    // Data refused by SetData ends the drop here. DeliverReceivedData, which calls the callbacks,
    // is not reached.
    if (!target.dataObject->SetData(format, bytes.size(), delivered.data())) return wxDragNone;
    return target.DeliverReceivedData(x, y, wxDragMove);
  }
  // Only its address is used, as a context that can be recognised in the recorded drops.
  int context_ = 0;
};

// The record has a fixed size even when there is no line to drag. What fails then is writing it,
// as it does with a null buffer.
TEST_F(DropTest, RecordIsSixteenBytesAndNeedsALine) {
  TQZListElement line = Line("Artist", "/music/a.mp3");
  CQZDndObject_TQZListElement source(&line, 1, this, 0);
  CQZDndObject_TQZListElement empty(nullptr, 0, nullptr, -1);
  EXPECT_EQ(source.GetDataSize(), 16u);
  EXPECT_EQ(empty.GetDataSize(), 16u);
  uint8_t buffer[16];
  EXPECT_FALSE(empty.GetDataHere(buffer));
  EXPECT_FALSE(source.GetDataHere(nullptr));
  const std::vector<uint8_t> bytes = BytesOf(source);
  // The mark sits in bytes 4 to 7 and the deck in bytes 12 to 15. The test with altered records
  // changes bytes 1 and 9, which belong to the token that identifies the drag.
  int32_t marked, deck;
  std::memcpy(&marked, bytes.data() + 4, 4);
  std::memcpy(&deck, bytes.data() + 12, 4);
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(deck, 0);
  // The record carries no address of this process.
  const void* addresses[] = {source.element, this, &line};
  for (const void* a : addresses) {
    // The low four bytes are enough to find an address of either pointer size, and the search
    // tries each offset in the record, aligned or not.
    uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a));
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(&low),
                          reinterpret_cast<uint8_t*>(&low) + 4),
              bytes.end());
  }
  // The source keeps its own copy of the line.
  line.columns[1] = "changed";
  EXPECT_EQ(source.element->columns[1], "Artist");
  EXPECT_EQ(source.GetFormat().GetId(), kQZListElementFormat);
}

// One target has both callbacks set, and the format of the data decides which of them is called.
// The record itself holds no text, so the line and the source pointer must be found through the
// drag object that is still alive in this process.
TEST_F(DropTest, DropsAreRoutedByFormat) {
  CQZDropTarget target(&context_, 1);
  target.listElementCallback = OnLine;
  target.fileCallback = OnFiles;
  TQZListElement line = Line("Artist", "/music/a.mp3");
  CQZDndObject_TQZListElement source(&line, 1, this, 0);
  EXPECT_EQ(DropBytes(target, wxDataFormat(kQZListElementFormat), BytesOf(source), 7, 8),
            wxDragMove);
  ASSERT_EQ(g_lineDrops.size(), 1u);
  EXPECT_TRUE(g_fileDrops.empty());
  const Drop& drop = g_lineDrops[0];
  EXPECT_EQ(drop.copy.columns[1], "Artist");
  EXPECT_EQ(drop.copy.columns[11], "/music/a.mp3");
  EXPECT_EQ(drop.copy.duration, 215000);
  EXPECT_EQ(drop.copy.gnr1, 17);
  EXPECT_NE(drop.element, source.element);  // the target's own copy
  EXPECT_EQ(drop.context, &context_);
  EXPECT_EQ(drop.id, 1);
  EXPECT_EQ(drop.x, 7);
  EXPECT_EQ(drop.y, 8);
  EXPECT_EQ(drop.marked, 1);
  EXPECT_EQ(drop.source, this);

  // A dropped file list is a series of file URIs, each ended by a carriage return and a line feed.
  // They reach the callback as plain paths with escapes decoded, so %20 becomes a space.
  const std::string uris = "file:///music/b%20side.flac\r\nfile:///music/c.wav\r\n";
  const std::vector<uint8_t> fileBytes(uris.begin(), uris.end());
  EXPECT_EQ(DropBytes(target, wxDataFormat(wxDF_FILENAME), fileBytes), wxDragMove);
  ASSERT_EQ(g_fileDrops.size(), 1u);
  EXPECT_EQ(g_lineDrops.size(), 1u);
  ASSERT_EQ(g_fileDrops[0].first.size(), 2u);
  EXPECT_EQ(g_fileDrops[0].first[0], "/music/b side.flac");
  EXPECT_EQ(g_fileDrops[0].second, 1);
}

// Without a callback for the format the data is still accepted and the suggested result returned.
// The callback for the other format must not be called in its place.
TEST_F(DropTest, ADropOfTheOtherKindDoesNothing) {
  CQZDropTarget linesOnly(&context_, -1);
  linesOnly.listElementCallback = OnLine;
  const std::string uris = "file:///music/a.mp3\r\n";
  EXPECT_EQ(DropBytes(linesOnly, wxDataFormat(wxDF_FILENAME),
                      std::vector<uint8_t>(uris.begin(), uris.end())),
            wxDragMove);
  EXPECT_TRUE(g_lineDrops.empty());

  CQZDropTarget filesOnly(&context_, -1);
  filesOnly.fileCallback = OnFiles;
  TQZListElement line = Line("A", "/a.mp3");
  CQZDndObject_TQZListElement source(&line, 0, nullptr, -1);
  EXPECT_EQ(DropBytes(filesOnly, wxDataFormat(kQZListElementFormat), BytesOf(source)), wxDragMove);
  EXPECT_TRUE(g_fileDrops.empty());
}

TEST_F(DropTest, ASecondDropOverwritesTheFirstInPlace) {
  CQZDropTarget target(&context_, 0);
  target.listElementCallback = OnLine;
  TQZListElement first = Line("First", "/1.mp3");
  TQZListElement second = Line("Second", "/2.mp3");
  second.duration = 1000;
  // Both sources stay alive through the two drops, so each record has to lead to its own line,
  // mark and source.
  CQZDndObject_TQZListElement a(&first, 0, this, 0);
  CQZDndObject_TQZListElement b(&second, 1, &context_, 1);
  DropBytes(target, wxDataFormat(kQZListElementFormat), BytesOf(a));
  DropBytes(target, wxDataFormat(kQZListElementFormat), BytesOf(b));
  ASSERT_EQ(g_lineDrops.size(), 2u);
  EXPECT_EQ(g_lineDrops[1].element, g_lineDrops[0].element);  // the same copy...
  EXPECT_EQ(g_lineDrops[1].element->columns[1], "Second");    // ...now holding the second
  EXPECT_EQ(g_lineDrops[1].element->duration, 1000);
  EXPECT_EQ(g_lineDrops[1].marked, 1);
  EXPECT_EQ(g_lineDrops[1].source, &context_);
}

// A record is accepted when it is exactly 16 bytes long and its token names a drag that still
// exists. Each step below breaks one of these conditions and expects no callback.
TEST_F(DropTest, ForgedShortOrEndedDragsGetNoDrop) {
  CQZDropTarget target(&context_, 0);
  target.listElementCallback = OnLine;
  const wxDataFormat format(kQZListElementFormat);
  TQZListElement line = Line("A", "/a.mp3");
  std::vector<uint8_t> bytes;
  {
    // The inner block limits the life of this source, which is what makes its token valid. The
    // unchanged bytes are kept outside so that they can be tried again after it is gone.
    CQZDndObject_TQZListElement source(&line, 0, this, 0);
    bytes = BytesOf(source);

    std::vector<uint8_t> forged = bytes;
    forged[1] ^= 0x40;  // a token no drag of this process has
    EXPECT_EQ(DropBytes(target, format, forged), wxDragNone);
    std::vector<uint8_t> high = bytes;
    high[9] ^= 0x01;
    EXPECT_EQ(DropBytes(target, format, high), wxDragNone);
    std::vector<uint8_t> zero(16, 0);
    EXPECT_EQ(DropBytes(target, format, zero), wxDragNone);
    // One byte less and, further down, one byte more are both refused, so the length has to match
    // and not merely suffice.
    std::vector<uint8_t> shortRecord(bytes.begin(), bytes.begin() + 15);
    EXPECT_EQ(DropBytes(target, format, shortRecord), wxDragNone);
    std::vector<uint8_t> longRecord = bytes;
    longRecord.push_back(0);
    EXPECT_EQ(DropBytes(target, format, longRecord), wxDragNone);
    // The length is right this time, so the null pointer alone is the reason for the refusal.
    EXPECT_FALSE(target.dataObject->listElement->SetData(16, nullptr));
    EXPECT_TRUE(g_lineDrops.empty());
    EXPECT_EQ(target.dataObject->listElement->element, nullptr);  // nothing taken
  }
  // The drag has ended: its token names nothing any more.
  EXPECT_EQ(DropBytes(target, format, bytes), wxDragNone);
  EXPECT_TRUE(g_lineDrops.empty());
}

// Walks through what the target answers as callbacks are added one at a time. A drag-over callback
// decides the result by itself, and it also answers for enter until an enter callback is set.
TEST_F(DropTest, DragFeedbackComesFromTheCallbacks) {
  CQZDropTarget target(&context_, 2);
  // No drag in progress offers neither format: no-drop without callbacks.
  EXPECT_EQ(target.OnDragOver(1, 1, wxDragCopy), wxDragNone);
  EXPECT_EQ(target.OnEnter(1, 1, wxDragCopy), wxDragNone);
  target.OnLeave();  // no callback: nothing
  EXPECT_FALSE(target.OnDrop(3, 3)) << "a drag that offers neither format is not taken";
  target.dragOverCallback = OnlyCopy;
  EXPECT_EQ(target.OnDragOver(1, 1, wxDragMove), wxDragCopy);
  EXPECT_EQ(target.OnEnter(1, 1, wxDragMove), wxDragCopy);  // enter falls back to drag-over
  target.enterCallback = [](int, int, wxDragResult, void*, int) { return wxDragLink; };
  EXPECT_EQ(target.OnEnter(1, 1, wxDragMove), wxDragLink);
  target.leaveCallback = OnLeave;
  target.OnLeave();
  ASSERT_EQ(g_leaves.size(), 1u);
  // The toolkit's leave notice has no position, so the callback gets -1, -1.
  EXPECT_EQ(g_leaves[0], std::make_pair(-1, -1));

  // Outside a drag nothing can be fetched.
  target.listElementCallback = OnLine;
  // The expectation sits inside the captured call, so the result and the printed message come from
  // the same attempt.
  const std::string out =
      kova::test::StdoutOf([&] { EXPECT_EQ(target.OnData(1, 1, wxDragCopy), wxDragNone); });
  EXPECT_NE(out.find("CQZDropTarget::OnData - failed to get drag and drop data"),
            std::string::npos);
  EXPECT_TRUE(g_lineDrops.empty());
}

// The toolkit says a drag left just before it drops it, and drops it whatever the last
// drag-over answered: the owner hears the drag at the drop point once more, and its answer
// there decides.
struct DragOver {
  int x, y;
  wxDragResult suggested;
};
std::vector<DragOver> g_dragOvers;
wxDragResult TakenLeftOfTen(int x, int y, wxDragResult suggested, void*, int) {
  // Records each question before answering it, so refused points are in the list too.
  g_dragOvers.push_back({x, y, suggested});
  return x < 10 ? suggested : wxDragNone;
}

// In the first round the entering drag is the first question, as no enter callback is set, and the
// drop is the second. The leave in between must not make the target forget the suggested result,
// which is passed again at the drop point.
TEST_F(DropTest, ADropIsTakenWhereTheAnswerAtTheDropPointTakesIt) {
  g_dragOvers.clear();
  CQZDropTarget target(&context_, 0);
  target.dragOverCallback = TakenLeftOfTen;
  target.leaveCallback = OnLeave;
  EXPECT_EQ(target.OnEnter(2, 2, wxDragMove), wxDragMove);
  target.OnLeave();
  ASSERT_TRUE(target.OnDrop(3, 4));
  ASSERT_EQ(g_dragOvers.size(), 2u);
  EXPECT_EQ(g_dragOvers[1].x, 3);
  EXPECT_EQ(g_dragOvers[1].y, 4);
  EXPECT_EQ(g_dragOvers[1].suggested, wxDragMove) << "the result suggested at the last motion";
  EXPECT_EQ(g_leaves.size(), 1u);

  // Refused there: the drop is not taken, and the owner hears that the drag has gone.
  EXPECT_EQ(target.OnDragOver(5, 5, wxDragCopy), wxDragCopy);
  target.OnLeave();
  EXPECT_FALSE(target.OnDrop(12, 4));
  ASSERT_EQ(g_dragOvers.size(), 4u);
  EXPECT_EQ(g_dragOvers[3].x, 12);
  // One leave came from the first round, one from the toolkit's notice before this drop, and the
  // third from the refused drop itself.
  EXPECT_EQ(g_leaves.size(), 3u);
}

// With no callbacks set, this target agrees to whatever result is suggested and takes dropped
// files without passing them on.
TEST_F(DropTest, MainWindowFileTarget) {
  MyFileDropTarget target(&context_, -1);
  EXPECT_EQ(target.OnEnter(0, 0, wxDragCopy), wxDragCopy);
  EXPECT_EQ(target.OnDragOver(0, 0, wxDragMove), wxDragMove);
  wxArrayString files;
  files.Add("/music/x.mp3");
  EXPECT_TRUE(target.OnDropFiles(0, 0, files));  // accepted and ignored
  target.dropFilesCallback = OnFiles;
  target.dragOverCallback = OnlyCopy;
  target.leaveCallback = OnLeave;
  EXPECT_EQ(target.OnDragOver(0, 0, wxDragMove), wxDragCopy);
  EXPECT_TRUE(target.OnDropFiles(3, 4, files));
  ASSERT_EQ(g_fileDrops.size(), 1u);
  EXPECT_EQ(g_fileDrops[0].first[0], "/music/x.mp3");
  // The id is the one given to the constructor, handed through to the callback.
  EXPECT_EQ(g_fileDrops[0].second, -1);
  target.OnLeave();
  EXPECT_EQ(g_leaves.size(), 1u);
}

}  // namespace
