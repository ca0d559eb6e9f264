/*
 * Checks that lists survive being written to XML list files and read back, and that playlists
 * become lines naming the right files. A list file is read within the load call, so its lines are
 * checked straight after it. Playlist entries pass through a worker instead, and the tests call
 * DrainUntil to bring them into the list. The playlist tests install an intake that records its
 * paths in a vector shared by all of them, so a test that checks the record clears it before
 * loading.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/QZFileSystem.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/TempDir.h"
#include "fixtures/TrackLines.h"
#include "gui/QZAbstractList.h"

namespace {

using kova::test::ReadFileBytes;
using kova::test::ScopedFileSizeLimit;
using kova::test::StdoutOf;
using kova::test::TempDir;
using kova::test::AddTitles;
using kova::test::Line;
using kova::test::TitleAt;
using kova::test::Titles;
using kova::test::U;
using kova::test::W;

namespace fs = std::filesystem;
typedef std::vector<std::string> Names;

// The file starts with the UTF-8 byte order mark, then the declaration. Expected contents are
// compared byte for byte, so both belong to the format.
const std::string kHeader =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";

// Three lines: a full one, a plain one and one without a media type.
void FillSample(CQZAbstractList& list) {
  // The name holds an ampersand, angle brackets and quotes, which have to be escaped inside an XML
  // attribute.
  list.name = "My <List> & \"x\"";
  list.imgfile = "pic.png";
  list.overrideduration = 1800;
  list.shuffleonload = 1;

  TQZListElement full;
  // The number is deliberately not the line's position: the file is expected to say 1 here,
  // because the writer numbers the songs itself.
  full.columns[kColumnNumber] = "77";
  full.columns[kColumnArtist] = "A&B";
  full.columns[kColumnTitle] = "T\"q'<>";
  full.columns[kColumnBpm] = "128.0";
  full.columns[kColumnTime] = "04:05";
  full.columns[kColumnGenre] = "Rock";
  full.columns[kColumnKey] = "Am";
  // The literal is split before ctl because a hex escape takes in every hex digit that follows,
  // and c is one.
  full.columns[kColumnComment] = "tab\there\nnl\r\x01" "ctl";
  full.columns[kColumnAlbum] = W(u8"Alb é");
  full.columns[kColumnTrack] = "3";
  full.columns[kColumnYear] = "1999";
  full.columns[kColumnFileName] = "/m/a.mp3";
  full.gnr1 = 17;
  full.duration = 245000;
  full.highlight = 2;
  full.isnew = 1;
  full.auxstr = "aux";
  full.played = 1;
  // -1 puts the line at the end. The callers read the lines after this function has returned, when
  // its local elements are gone.
  list.AddLine(&full, -1);

  TQZListElement plain = Line("b");
  plain.isexplicit = 1;
  list.AddLine(&plain, -1);

  TQZListElement noType = Line("c");
  // With -1 the mediatype attribute is left out of the song altogether, unlike the genre ids,
  // which are written as -1.
  noType.mediatype = -1;
  noType.gnr1 = 5;
  noType.gnr2 = 6;
  noType.gnr3 = 7;
  noType.duration = 1000;
  list.AddLine(&noType, -1);
}

// Gives the exact bytes expected for the list of FillSample. Tab, line feed and carriage return
// are written as character references, since a parser turns the bare characters in an attribute
// into spaces. XML 1.0 has no way to hold the character 0x01, so it is written as U+100001, the
// bytes F4 80 80 81. The highlight attribute appears only on the first song, the one line that
// sets it.
std::string SampleBytes(bool withAux) {
  const std::string aux1 = withAux ? "auxstr=\"aux\" " : "";
  // With aux texts switched on, a line whose text is empty still gets the attribute.
  const std::string aux = withAux ? "auxstr=\"\" " : "";
  return kHeader +
         "<list version=\"100\" name=\"My &lt;List&gt; &amp; &quot;x&quot;\" imgfile=\"pic.png\" "
         "overrideduration=\"1800\" shuffleonload=\"1\" count=\"3\">\n"
         "<song numb=\"1\" arti=\"A&amp;B\" titl=\"T&quot;q&#39;&lt;&gt;\" bpmt=\"128.0\" "
         "time=\"04:05\" genr=\"Rock\" pkey=\"Am\" comm=\"tab&#x09;here&#x0A;nl&#x0D;\xF4\x80\x80\x81" "ctl\" "
         "albm=\"Alb \xC3\xA9\" trck=\"3\" year=\"1999\" fnam=\"/m/a.mp3\" gnr1=\"17\" gnr2=\"-1\" "
         "gnr3=\"-1\" duration_ms=\"245000\" highlight=\"2\" mediatype=\"0\" " +
         aux1 +
         "isnew=\"true\" explicit=\"false\" />\n"
         "<song numb=\"2\" arti=\"\" titl=\"b\" bpmt=\"\" time=\"\" genr=\"\" pkey=\"\" comm=\"\" "
         "albm=\"\" trck=\"\" year=\"\" fnam=\"/music/b.mp3\" gnr1=\"-1\" gnr2=\"-1\" gnr3=\"-1\" "
         "duration_ms=\"0\" mediatype=\"0\" " +
         aux +
         "isnew=\"false\" explicit=\"true\" />\n"
         "<song numb=\"3\" arti=\"\" titl=\"c\" bpmt=\"\" time=\"\" genr=\"\" pkey=\"\" comm=\"\" "
         "albm=\"\" trck=\"\" year=\"\" fnam=\"/music/c.mp3\" gnr1=\"5\" gnr2=\"6\" gnr3=\"7\" "
         "duration_ms=\"1000\" " +
         aux +
         "isnew=\"false\" explicit=\"false\" />\n"
         "</list>\n";
}

TEST(ListFileTest, WritesEveryLineOfAFilteredListInItsFormat) {
  TempDir dir;
  CQZAbstractList list;
  FillSample(list);
  // The filter leaves one line visible, matching a&b to A&B without regard to case. The saved file
  // must still hold all three lines.
  list.Filter(nullptr, -1, -1, -1, -1, -1, "a&b", "");
  ASSERT_EQ(list.GetCount(), 1);
  // The longer form is written first to the same path, so any of its bytes left over would show up
  // behind the shorter one.
  for (int withAux : {1, 0}) {
    const std::string path = dir.file("list.twl");
    EXPECT_EQ(list.SaveListContents(W(path), withAux), 1);
    EXPECT_EQ(ReadFileBytes(path), SampleBytes(withAux)) << withAux;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left behind";
}

TEST(ListFileTest, RoundTrip) {
  TempDir dir;
  const std::string path = dir.file("round.twl");
  CQZAbstractList saved;
  FillSample(saved);
  ASSERT_EQ(saved.SaveListContents(W(path), 1), 1);

  CQZAbstractList loaded;
  AddTitles(loaded, {"kept"});
  // A sorted list with a line of its own shows two effects of loading with clearFirst 0: the new
  // lines go after the old one, and the sort column goes back to -1 because the order no longer
  // holds.
  loaded.Sort(kColumnTitle, 1);
  ASSERT_EQ(loaded.LoadListContents(W(path), 0), 1);
  EXPECT_EQ(loaded.GetSortColumn(), -1);
  EXPECT_EQ(Titles(loaded), (Names{"kept", "T\"q'<>", "b", "c"}));
  EXPECT_EQ(loaded.imgfile, "pic.png");
  EXPECT_EQ(loaded.overrideduration, 1800);
  EXPECT_EQ(loaded.shuffleonload, 1);
  EXPECT_EQ(loaded.name, "list");  // the name is not read back

  const TQZListElement* full = loaded.GetLineStrings(1);
  EXPECT_EQ(full->columns[kColumnNumber], "1");  // the position in the file
  // Starts after the number column, which is the one column that does not come back as it was set.
  for (int column = kColumnArtist; column < kColumnCount; ++column) {
    EXPECT_EQ(full->columns[column], saved.GetLineStrings(0)->columns[column]) << column;
  }
  EXPECT_EQ(full->gnr1, 17);
  EXPECT_EQ(full->duration, 245000);
  EXPECT_EQ(full->highlight, 2);
  EXPECT_EQ(full->isnew, 1);
  EXPECT_EQ(full->auxstr, "aux");
  // The played mark is not in the file, so the 1 set by FillSample comes back as 0.
  EXPECT_EQ(full->played, 0);

  const TQZListElement* plain = loaded.GetLineStrings(2);
  // A missing highlight attribute reads as -1, which is why the writer can leave it out for lines
  // without one.
  EXPECT_EQ(plain->highlight, -1);
  EXPECT_EQ(plain->isexplicit, 1);
  EXPECT_EQ(plain->duration, 0);
  const TQZListElement* noType = loaded.GetLineStrings(3);
  // The line was saved without a media type and comes back as audio, so this field does not
  // survive the round trip unchanged.
  EXPECT_EQ(noType->mediatype, kMediaTypeAudio);
  EXPECT_EQ(noType->gnr3, 7);
}

// A music file's name may hold any bytes; the list file stays well-formed and gives the
// same name back, so the line still names its file after a restart.
TEST(ListFileTest, NamesOfAnyBytesReadBackUnchanged) {
  // ED A0 80 and ED B0 80 are surrogates in UTF-8 form, which UTF-8 does not allow, and a lone E9
  // is é in Latin-1. EF BF BF is valid UTF-8 for U+FFFF, but XML does not allow that character.
  const std::vector<std::string> names = {
      "/m/\xED\xA0\x80 surrogate.wav", "/m/\xED\xB0\x80\xED\xA0\x80.mp3",
      "/m/bell\x07.mp3",                "/m/\x01\x02\x1B\x1F.mp3",
      "/m/tab\tnl\ncr\r.mp3",           "/m/Caf\xE9.mp3",
      "/m/\xFF\xFE.mp3",                "/m/Caf\xC3\xA9 \xF0\x9F\x8E\xB5.flac",
      "/m/<a> & \"b\" 'c'.mp3",          "/m/\xED\xA0\x80\xE9\x01\xEF\xBF\xBF.wav"};
  TempDir dir;
  const std::string path = dir.file("names.twl");
  CQZAbstractList saved;
  for (const std::string& name : names) {
    TQZListElement line;
    line.columns[kColumnFileName] = PathFromFileSystemBytes(name);
    // Dropping the three characters of /m/ makes the awkward bytes start the text in some titles,
    // and sends them through a second column.
    line.columns[kColumnTitle] = PathFromFileSystemBytes(name.substr(3));
    saved.AddLine(&line, -1);
  }
  ASSERT_EQ(saved.SaveListContents(W(path), 0), 1);
  // This parse is separate from LoadListContents and shows that the file itself is well-formed
  // XML. XML_PARSE_NONET keeps the parser off the network.
  xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
  EXPECT_NE(doc, nullptr) << "libxml2 parses the file";
  if (doc) xmlFreeDoc(doc);

  CQZAbstractList loaded;
  ASSERT_EQ(loaded.LoadListContents(W(path), 1), 1);
  ASSERT_EQ(loaded.GetCount(), static_cast<int>(names.size()));
  for (int i = 0; i < loaded.GetCount(); ++i) {
    SCOPED_TRACE(i);
    const TQZListElement* line = loaded.GetLineStrings(i);
    EXPECT_EQ(line->columns[kColumnFileName], PathFromFileSystemBytes(names[i]));
    EXPECT_EQ(line->columns[kColumnTitle], PathFromFileSystemBytes(names[i].substr(3)));
    char bytes[kFileSystemPathSize];
    // The buffer is not initialised, so a failed conversion has to end the test before the next
    // line reads it.
    ASSERT_EQ(GetShortFilenameFromWxUnicode(line->columns[kColumnFileName], bytes), 1);
    EXPECT_EQ(std::string(bytes), names[i]) << "the line names the same file";
  }
}

// The bytes no UTF-8 reading takes whole (the old five- and six-byte forms, forms beyond
// U+10FFFF, FE and FF before continuation bytes), a long name of bytes that are not UTF-8,
// and texts holding the characters that stand for such bytes: each line written to a list
// file and read back names the same file by the same bytes and shows the same text.
TEST(ListFileTest, EveryNamesBytesAndEveryTextComeBackExactly) {
  // Leaves out 0, which would end the path, and the slash, which would split it into folders.
  // Every other byte value can occur in a name.
  std::string everyByte = "/m/";
  for (int b = 1; b < 256; ++b) {
    if (b != '/') everyByte += static_cast<char>(b);
  }
  struct Case {
    const char* what;
    std::string name;  // the file name's bytes
  };
  const std::vector<Case> names = {
      {"five-byte form F8", "/m/\xF8\x88\x80\x80\x80.wav"},
      {"five-byte forms F9-FB",
       "/m/\xF9\x80\x80\x80\x80 \xFA\x80\x80\x80\x80 \xFB\xBF\xBF\xBF\xBF"},
      {"six-byte form FC", "/m/\xFC\x84\x80\x80\x80\x80.wav"},
      {"six-byte form FD", "/m/\xFD\xBF\xBF\xBF\xBF\xBF.wav"},
      {"FE before a continuation byte", "/m/\xFE\x80.wav"},
      {"FE before six continuation bytes", "/m/\xFE\x83\xBF\xBF\xBF\xBF\xBF.wav"},
      {"FF before a continuation byte", "/m/\xFF\xBF.wav"},
      {"four-byte forms beyond U+10FFFF", "/m/\xF4\x90\x80\x80 \xF5\x80\x80\x80 \xF7\xBF\xBF\xBF"},
      {"lead bytes alone", "/m/\xF8 \xFC \xFD \xF4"},
      {"3000 bytes that are not UTF-8", "/m/" + std::string(3000, '\xE9')},
      {"every byte", everyByte},
  };
  // Builds texts from code points, so that they can hold the characters that stand for bytes
  // without any file name having been converted.
  auto chars = [](std::initializer_list<wxUint32> codes) {
    wxString text;
    for (const wxUint32 c : codes) text += wxUniChar(c);
    return text;
  };
  // The byte b is represented by the character U+100000 + b, so 0x41 becomes U+100041. The loop
  // covers all 256 of them, including those for 0 and the slash, which no file name yields.
  wxString everyByteCharacter;
  for (wxUint32 c = 0x100000; c < 0x100100; ++c) everyByteCharacter += wxUniChar(c);
  struct TextCase {
    const char* what;
    wxString text;
  };
  const std::vector<TextCase> texts = {
      {"a byte character of an ASCII byte", chars({'a', 0x100041, 'b'})},
      {"byte characters that would make UTF-8", chars({0x1000C3, 0x1000A9})},
      {"the characters of the backslash byte", chars({0x10005C, 0x10005C, '\\'})},
      {"byte characters beside a control character", chars({0x1000E9, 0x01, 0x100001})},
      {"every byte character", everyByteCharacter},
  };

  TempDir dir;
  const std::string path = dir.file("bytes.twl");
  CQZAbstractList saved;
  for (const Case& c : names) {
    TQZListElement line;
    line.columns[kColumnFileName] = PathFromFileSystemBytes(c.name);
    saved.AddLine(&line, -1);
  }
  for (const TextCase& c : texts) {
    TQZListElement line;
    line.columns[kColumnTitle] = c.text;
    // The file name is the same for all of these lines; only the title is under test.
    line.columns[kColumnFileName] = "/m/text.wav";
    saved.AddLine(&line, -1);
  }
  ASSERT_EQ(saved.SaveListContents(W(path), 0), 1);
  xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
  EXPECT_NE(doc, nullptr) << "libxml2 parses the file";
  if (doc) xmlFreeDoc(doc);

  CQZAbstractList loaded;
  ASSERT_EQ(loaded.LoadListContents(W(path), 1), 1);
  ASSERT_EQ(loaded.GetCount(), static_cast<int>(names.size() + texts.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].what);
    const wxString name = loaded.GetLineStrings(static_cast<int>(i))->columns[kColumnFileName];
    // Compares the bytes of the name rather than its text, because it is the bytes that select the
    // file on disk.
    EXPECT_EQ(FileSystemBytes(name), names[i].name) << "the line names the same file";
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].what);
    // The texts were added after all the names, so their lines start at names.size().
    const int at = static_cast<int>(names.size() + i);
    EXPECT_EQ(loaded.GetLineStrings(at)->columns[kColumnTitle], texts[i].text);
  }
}

TEST(ListFileTest, ReadsForeignOrderUnknownElementsAndMissingAttributes) {
  TempDir dir;
  const std::string path = dir.write(
      "foreign.twl",
      "<?xml version=\"1.0\"?>\n"
      "<list shuffleonload=\"2\" overrideduration=\"-5\" extra=\"x\">\n"
      "  <comment>ignored</comment>\n"
      "  <song explicit=\"YES\" fnam=\"/x/One.mp3\" unknown=\"1\" titl=\"One\" isnew=\"y\" "
      "mediatype=\"-3\" gnr2=\"12abc\" highlight=\"4\"/>\n"
      "  <!-- a comment -->\n"
      "  <song isnew=\"ok\" explicit=\"no\"/>\n"
      "  <song titl=\"&#x00E9;t&#xE9;\" isnew=\"TRUE\" duration_ms=\"5\"/>\n"
      "</list>\n");
  CQZAbstractList list;
  ASSERT_EQ(list.LoadListContents(W(path), 1), 1);
  // The comment element and the XML comment add no lines, while the song without a title or file
  // name still counts as one.
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.imgfile, "");
  // The file says -5; a negative value is replaced by 3600.
  EXPECT_EQ(list.overrideduration, 3600);
  EXPECT_EQ(list.shuffleonload, 2);

  struct Expect {
    const char* title;
    int isnew, isexplicit, mediatype, gnr2, highlight, duration;
  };
  // Flags are read loosely: YES, y, ok and TRUE all count as set, and no as not set. A number is
  // read as far as its digits go, so 12abc gives 12. The media type -3 becomes 0, and a missing
  // duration, genre id or highlight gives -1.
  const Expect expected[] = {
      {"One", 1, 1, 0, 12, 4, -1},
      {"", 1, 0, 0, -1, -1, -1},
      {u8"été", 1, 0, 0, -1, -1, 5},
  };
  for (int i = 0; i < 3; ++i) {
    const TQZListElement* line = list.GetLineStrings(i);
    const Expect& e = expected[i];
    EXPECT_EQ(U(line->columns[kColumnTitle]), e.title) << i;
    EXPECT_EQ(line->isnew, e.isnew) << i;
    EXPECT_EQ(line->isexplicit, e.isexplicit) << i;
    EXPECT_EQ(line->mediatype, e.mediatype) << i;
    EXPECT_EQ(line->gnr2, e.gnr2) << i;
    EXPECT_EQ(line->gnr3, -1) << i;
    EXPECT_EQ(line->highlight, e.highlight) << i;
    EXPECT_EQ(line->duration, e.duration) << i;
    EXPECT_EQ(line->selected, 0) << i;
  }

  // A missing root attribute gives -1 for shuffleonload.
  const std::string bare = dir.write("bare.twl", "<list><song titl=\"x\"/></list>");
  // The list is the one loaded before, whose shuffleonload was 2, so the -1 below shows that the
  // value is set anew and not left over.
  ASSERT_EQ(list.LoadListContents(W(bare), 1), 1);
  EXPECT_EQ(list.shuffleonload, -1);
  EXPECT_EQ(Titles(list), Names{"x"});
}

TEST(ListFileTest, AFileThatIsNotAListKeepsTheList) {
  TempDir dir;
  struct Case {
    const char* file;
    const char* bytes;
    const char* message;
  };
  // The last row has no file name: dir.file then only forms a path, and nothing is created there.
  const Case cases[] = {
      {"broken.twl", "<list><song titl=\"x\"></list", "XML not parsed successfully"},
      {"empty.twl", "", "XML not parsed successfully"},
      {"other.twl", "<songdatabase><song titl=\"x\"/></songdatabase>",
       "XML root node is NOT 'list'"},
      {nullptr, nullptr, "file not found"},
  };
  for (const Case& c : cases) {
    const std::string path = c.file ? dir.write(c.file, c.bytes) : dir.file("missing.twl");
    CQZAbstractList list;
    AddTitles(list, {"a", "b"});
    list.SetMainCursor(1);
    int result = -1;
    // clearFirst is 1, yet the lines and the cursor have to stay. The list may therefore be
    // emptied only once the file has been parsed and its root element accepted. The -1 in result
    // cannot be mistaken for either return value.
    const std::string out = StdoutOf([&] { result = list.LoadListContents(W(path), 1); });
    EXPECT_EQ(result, 0) << path;
    EXPECT_NE(out.find(std::string("CQZAbstractList::LoadListContents -- ") + c.message),
              std::string::npos)
        << out;
    EXPECT_EQ(Titles(list), (Names{"a", "b"})) << path;
    EXPECT_EQ(list.GetMainCursor(), 1) << path;
  }
}

TEST(ListFileTest, AFailedWriteKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.write("old.twl", "old contents");
  CQZAbstractList list;
  Names titles;
  // Each title has at least 28 characters, so 200 of them need over 5600 bytes, well past the
  // limit of 2000 set below.
  for (int i = 0; i < 200; ++i) titles.push_back("a long enough title number " + std::to_string(i));
  AddTitles(list, titles);
  {
    // The limit ends with this block. The last save writes the same list and would fail under it
    // as well.
    ScopedFileSizeLimit limit(2000);
    ASSERT_TRUE(limit.active());
    EXPECT_EQ(list.SaveListContents(W(path), 0), 0);
  }
  EXPECT_EQ(ReadFileBytes(path), "old contents");
  // One entry in the folder means that the old file is all there is: the failed save has to remove
  // whatever it wrote elsewhere before giving up.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left behind";
  EXPECT_EQ(list.SaveListContents(W(dir.file("no such folder/list.twl")), 0), 0);
  // The same list saves normally after two failures, so a failed save leaves nothing behind in it
  // that blocks the next one.
  EXPECT_EQ(list.SaveListContents(W(path), 0), 1);
  EXPECT_NE(ReadFileBytes(path), "old contents");
}

TEST(ListFileTest, OverLongColumnTextsAreCutInTheFileAndTheList) {
  TempDir dir;
  CQZAbstractList list;
  AddTitles(list, {std::string(5000, 'x')});
  // The pointer leads to the list's own line, so the comment set through it is saved, and the
  // checks after saving see what the save did to that line.
  TQZListElement* line = list.GetLineStrings(0);
  line->columns[kColumnComment] = wxString(4096, wxUniChar(0xE9));  // exactly the limit
  const std::string path = dir.file("long.twl");
  ASSERT_EQ(list.SaveListContents(W(path), 0), 1);
  // Saving shortens the text in the list itself and not just in the file: the title goes from 5000
  // characters to 4096. The comment is exactly at the limit and stays whole.
  EXPECT_EQ(line->columns[kColumnTitle].length(), 4096u);
  EXPECT_EQ(line->columns[kColumnComment].length(), 4096u);

  CQZAbstractList loaded;
  ASSERT_EQ(loaded.LoadListContents(W(path), 0), 1);
  EXPECT_EQ(loaded.GetLineStrings(0)->columns[kColumnTitle], wxString(4096, 'x'));
  // 4096 two-byte characters are more than the 8191 bytes a column is read with.
  EXPECT_EQ(loaded.GetLineStrings(0)->columns[kColumnComment], wxString(4095, wxUniChar(0xE9)));
}

TEST(ListFileTest, LinesLoadedIntoANarrowedListReachItsBackups) {
  TempDir dir;
  CQZAbstractList source;
  AddTitles(source, {"red one", "blue two"});
  // As a video, the second line fails the audio filter set below, and its title also fails the
  // search for red.
  source.GetLineStrings(1)->mediatype = kMediaTypeVideo;
  const std::string path = dir.file("source.twl");
  ASSERT_EQ(source.SaveListContents(W(path), 0), 1);

  for (int clearFirst : {0, 1}) {
    CQZAbstractList list;
    AddTitles(list, {"red kept", "green kept"});
    list.Filter(nullptr, kMediaTypeAudio, -1, -1, -1, -1, "", "");
    // The search narrows a list that is already filtered, so there are lines hidden by each. A
    // loaded line is shown only if it passes both, but has to be kept for when they end. Here red
    // one passes and appears at once, while blue two appears only after both have ended. With
    // clearFirst 1 the hidden lines go too, so green kept does not come back.
    list.Search("red", 0, nullptr, 0, -1);
    ASSERT_EQ(list.LoadListContents(W(path), clearFirst), 1);
    EXPECT_EQ(Titles(list), clearFirst ? Names{"red one"} : (Names{"red kept", "red one"}));
    // Ended in the reverse order of their start: first the search, then the filter beneath it.
    list.EndSearching();
    list.EndFiltering();
    EXPECT_EQ(Titles(list), clearFirst ? (Names{"red one", "blue two"})
                                       : (Names{"red kept", "green kept", "red one", "blue two"}));
  }
}

// ---- Playlists --------------------------------------------------------------------------

std::mutex playlistIntakeLock;
// The worker adds to this while a test may be reading or clearing it, so it is touched only with
// playlistIntakeLock held.
Names playlistIntakeCalls;

// Takes the files that exist, records every path it is asked about.
bool ExistingFileIntake(wxString path, TQZListElement* element, int readTags, QZTag*) {
  {
    std::lock_guard<std::mutex> guard(playlistIntakeLock);
    // Recorded before the check for existence, so that a path the intake refuses shows up in the
    // record as well.
    playlistIntakeCalls.push_back(U(path));
  }
  char bytes[kFileSystemPathSize];
  if (!GetShortFilenameFromWxUnicode(path, bytes) || !FileExists(bytes)) return false;
  *element = TQZListElement();
  element->columns[kColumnFileName] = path;
  element->isnew = readTags;  // shows that playlist files are read with tags
  return true;
}

// Returns a copy made under the lock, so the caller can compare it without holding the lock.
Names PlaylistIntakeCalls() {
  std::lock_guard<std::mutex> guard(playlistIntakeLock);
  return playlistIntakeCalls;
}

// Lines from the worker enter the list through UpdateTimerCallback, which the tests have to call
// themselves. It gives up after 12000 rounds of 5 ms, about a minute, and does not report that;
// the caller's own check of the lines then fails.
void DrainUntil(CQZAbstractList& list, int count) {
  for (int i = 0; i < 12000 && list.GetCount() < count; ++i) {
    list.UpdateTimerCallback();
    if (list.GetCount() < count) usleep(5000);
  }
}

TEST(PlaylistFileTest, ReadsWhatOtherProgramsWrite) {
  TempDir dir;
  const std::string a = dir.write("lists/a.mp3", "x");
  const std::string b = dir.write("lists/sub/b.mp3", "x");
  const std::string c = dir.write(u8"lists/Café ñ.mp3", "x");
  const std::string d = dir.write("elsewhere/d.mp3", "x");
  const std::string e = dir.write("lists/e.mp3", "x");
  // Mixes what turns up in real playlists: an extension in upper case, a byte order mark, both
  // kinds of line ending, comment lines, an empty line, and full as well as relative paths.
  // Relative names start from the folder of the playlist, here lists.
  const std::string playlist = dir.write(
      "lists/mix.M3U",
      "\xEF\xBB\xBF#EXTM3U\r\n"
      "#EXTINF:123,Artist - a\r\n" +
          a + "\r\n" +
          "sub/b.mp3\r\n"
          "\r\n"
          "x\n" +
          std::string(1030, 'y') + "\n" + u8"Café ñ.mp3\n" + dir.file("lists/missing.mp3") +
          "\n"
          "Disk:Music:z.mp3\n"
          "C:\\music\\w.mp3\n" +
          d + "\n" +
          "e.mp3");  // no line feed at the end
  {
    std::lock_guard<std::mutex> guard(playlistIntakeLock);
    playlistIntakeCalls.clear();
  }
  CQZAbstractList list;
  // The intake has to be in place before loading, since the load hands the paths on to it.
  list.SetIntake(ExistingFileIntake);
  AddTitles(list, {"kept"});
  list.Sort(kColumnTitle, 1);
  ASSERT_EQ(list.LoadListContents(W(playlist), 1), 1);
  EXPECT_EQ(list.GetCount(), 1);  // the files come through the worker
  EXPECT_EQ(list.GetSortColumn(), -1);
  // Six lines are the one already there and the five files that exist.
  DrainUntil(list, 6);
  Names paths;
  for (int i = 1; i < list.GetCount(); ++i) {
    paths.push_back(U(list.GetLineStrings(i)->columns[kColumnFileName]));
    EXPECT_EQ(list.GetLineStrings(i)->isnew, 1);
  }
  EXPECT_EQ(TitleAt(list, 0), "kept");  // clearFirst is for list files only
  const std::string folder = dir.file("lists");
  EXPECT_EQ(paths, (Names{a, folder + "/sub/b.mp3", folder + u8"/Café ñ.mp3", d, folder + "/e.mp3"}));
  // Only the files that are there reach the worker; the lines that name none are counted:
  // the 1030 y's, the missing file, the Mac path and the drive-letter path.
  EXPECT_EQ(PlaylistIntakeCalls(),
            (Names{a, folder + "/sub/b.mp3", folder + u8"/Café ñ.mp3", d, folder + "/e.mp3"}));
  // The comment lines, the empty line and the line with only an x are passed over without being
  // counted.
  EXPECT_EQ(list.GetSkippedPlaylistLines(), 4);
}

// A playlist reached through a linked folder: "..", as the file system takes it, leaves
// the folder the link leads to, so the line names the file beside that folder.
TEST(PlaylistFileTest, DotDotLeavesTheFolderALinkLeadsTo) {
  TempDir dir;
  const std::string beside = dir.write("Music/Other.mp3", "x");
  dir.write("Other.mp3", "x");  // where ".." taken as text would lead
  dir.write("Music/Lists/Sub/Deep.mp3", "x");
  dir.write("Music/Lists/mix.m3u", "../Other.mp3\n./Sub/../Sub/Deep.mp3\n");
  // A relative link target is taken from the folder that holds the link, so Lists leads to
  // Music/Lists in the same temporary folder.
  ASSERT_EQ(symlink("Music/Lists", dir.file("Lists").c_str()), 0);
  {
    std::lock_guard<std::mutex> guard(playlistIntakeLock);
    playlistIntakeCalls.clear();
  }
  CQZAbstractList list;
  list.SetIntake(ExistingFileIntake);
  ASSERT_EQ(list.LoadListContents(W(dir.file("Lists/mix.m3u")), 1), 1);
  DrainUntil(list, 2);
  // The lines name files by their resolved paths, so the expected folder is resolved too, in case
  // the temporary folder itself lies behind a link.
  const std::string music = fs::canonical(dir.file("Music")).string();
  Names paths;
  for (int i = 0; i < list.GetCount(); ++i) {
    paths.push_back(U(list.GetLineStrings(i)->columns[kColumnFileName]));
  }
  EXPECT_EQ(paths, (Names{music + "/Other.mp3", music + "/Lists/Sub/Deep.mp3"}));
  EXPECT_EQ(list.GetSkippedPlaylistLines(), 0);
}

TEST(PlaylistFileTest, ReadsFileUrlsAndPathsOfEveryLength) {
  TempDir dir;
  const std::string spaced = dir.write(u8"music/a b é.mp3", "x");
  const std::string hosted = dir.write("music/c.mp3", "x");
  // A path of 2000 bytes and more: folders of 200-byte names.
  std::string deep = "music";
  // Ten folders of 200 bytes with their slashes make 2010 bytes, while each single name stays
  // below the 255 bytes that file systems commonly allow.
  for (int i = 0; i < 10; ++i) deep += "/" + std::string(200, static_cast<char>('a' + i));
  const std::string longPath = dir.write(deep + "/long.mp3", "x");
  ASSERT_GT(longPath.size(), 2000u);
  std::string escaped;  // the long path as a file URL, every byte but the slashes escaped
  for (char c : longPath) {
    if (c == '/') {
      escaped += c;
      continue;
    }
    // Room for the percent sign, two digits and the closing zero. Without the cast, a byte above
    // 0x7F could be negative as a char and print as eight digits.
    char hex[4];
    std::snprintf(hex, sizeof(hex), "%%%02X", static_cast<unsigned char>(c));
    escaped += hex;
  }
  // 12289 bytes. The limit on a line must lie above the escaped URL, which takes about three bytes
  // for each byte of the long path and still has to be read.
  const std::string tooLong = "/" + std::string(3 * 4096, 'z');
  const std::string playlist = dir.write(
      "list.m3u", "#EXTM3U\n"
                  "file://" + dir.file("music/a%20b%20%C3%A9.mp3") + "\n" +
                  "file://localhost" + hosted + "\n" +
                  longPath + "\n" +
                  "file://" + escaped + "\n" +
                  tooLong + "\n" +
                  "FILE://" + dir.file("music/missing.mp3") + "\n");
  {
    std::lock_guard<std::mutex> guard(playlistIntakeLock);
    playlistIntakeCalls.clear();
  }
  CQZAbstractList list;
  list.SetIntake(ExistingFileIntake);
  ASSERT_EQ(list.LoadListContents(W(playlist), 1), 1);
  DrainUntil(list, 4);
  Names paths;
  for (int i = 0; i < list.GetCount(); ++i)
    paths.push_back(U(list.GetLineStrings(i)->columns[kColumnFileName]));
  // The long path appears twice, once from the plain line and once from the escaped one: a file
  // named twice gives two lines.
  EXPECT_EQ(paths, (Names{spaced, hosted, longPath, longPath}));
  EXPECT_EQ(PlaylistIntakeCalls(), (Names{spaced, hosted, longPath, longPath}));
  EXPECT_EQ(list.GetSkippedPlaylistLines(), 2) << "the over-long line and the missing file";
}

// The root of the file system that holds path, which a drive-less Windows path starts from.
std::string FileSystemRoot(const std::string& path) {
  // Links are resolved first, because parent_path only shortens the text and would otherwise climb
  // out of the wrong folder.
  std::string current = fs::canonical(path).string();
  struct stat st;
  EXPECT_EQ(stat(current.c_str(), &st), 0);
  const dev_t device = st.st_dev;
  // Climbs for as long as the parent is on the same device. If /tmp is a file system of its own, a
  // path below it gives /tmp; otherwise the climb can end at the slash.
  while (current != "/") {
    const std::string parent = fs::path(current).parent_path().string();
    if (stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
    current = parent;
  }
  return current;
}

std::string WithBackslashes(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Playlists written on Windows or by older programs: backslashes, Latin-1 and Windows-1252
// names, each line for the file it names; the lines that name none are counted.
TEST(PlaylistFileTest, ReadsPlaylistsWrittenOnWindows) {
  TempDir dir;
  struct Row {
    std::string line;    // as written in the playlist (the folder is Music/Lists)
    std::string onDisk;  // the file it names, under Music; empty: it names none
  };
  const Row rows[] = {
      {"..\\Folder\\file.mp3", "Folder/file.mp3"},
      {"Sub\\deeper\\x.mp3", "Lists/Sub/deeper/x.mp3"},
      {"..\\Folder/mixed.mp3", "Folder/mixed.mp3"},
      // A name that holds a backslash of its own is taken as written first.
      {"AC\\DC.mp3", "Lists/AC\\DC.mp3"},
      // Latin-1 bytes naming a file whose name has those bytes.
      {"Caf\xE9.mp3", "Lists/Caf\xE9.mp3"},
      {"..\\M\xFCsik\\\xC4rger.mp3", "M\xFCsik/\xC4rger.mp3"},
      // Windows-1252 bytes naming a file whose name is in UTF-8 (0x96 is an en dash).
      {"Beyonc\xE9 \x96 Halo.mp3", "Lists/Beyonc\xC3\xA9 \xE2\x80\x93 Halo.mp3"},
      {"..\\Folder\\\x80uro.mp3", "Folder/\xE2\x82\xACuro.mp3"},
      // Lines that name no file.
      {"C:\\Music\\file.mp3", ""},  // no drive letters on this system
      {"..\\Folder\\missing.mp3", ""},
      {"Gone \xE9.mp3", ""},
      {"\\\\server\\share\\file.mp3", ""},
  };
  std::string playlist = "#EXTM3U\r\n";
  Names expected;
  for (const Row& row : rows) {
    // Each row gets a comment line before it, which must neither become a line nor count as
    // skipped.
    playlist += "#EXTINF:1,x\r\n" + row.line + "\r\n";
    // Rows without a file go into the playlist but not into the expected paths. There are four of
    // them, the number of skipped lines checked below.
    if (row.onDisk.empty()) continue;
    expected.push_back(dir.write("Music/" + row.onDisk, "x"));
  }
  // A drive-less path starts at the root of the playlist's file system.
  const std::string rooted = dir.write("Music/Root/r.mp3", "x");
  const std::string root = FileSystemRoot(dir.path());
  // Cuts the root off but keeps the slash after it: with the root /tmp, /tmp/t/r.mp3 becomes
  // /t/r.mp3. If the root is the slash itself, nothing is cut, or the path would lose its leading
  // slash and become relative.
  const std::string fromRoot = fs::canonical(rooted).string().substr(root == "/" ? 0 : root.size());
  playlist += WithBackslashes(fromRoot) + "\r\n";
  expected.push_back(fs::canonical(rooted).string());
  const std::string path = dir.write("Music/Lists/win.m3u", playlist);

  {
    std::lock_guard<std::mutex> guard(playlistIntakeLock);
    playlistIntakeCalls.clear();
  }
  CQZAbstractList list;
  list.SetIntake(ExistingFileIntake);
  ASSERT_EQ(list.LoadListContents(W(path), 1), 1);
  DrainUntil(list, static_cast<int>(expected.size()));
  Names paths;
  for (int i = 0; i < list.GetCount(); ++i) {
    // Taken as bytes, because some of these names hold Latin-1 bytes such as E9 and are not valid
    // UTF-8.
    paths.push_back(FileSystemBytes(list.GetLineStrings(i)->columns[kColumnFileName]));
  }
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(list.GetSkippedPlaylistLines(), 4);

  // Reading a list file afterwards reports no skipped lines of its own.
  const std::string twl =
      dir.write("list.twl", kHeader + "<list version=\"100\" count=\"0\">\n</list>\n");
  ASSERT_EQ(list.LoadListContents(W(twl), 0), 1);
  EXPECT_EQ(list.GetSkippedPlaylistLines(), 0);
}

TEST(PlaylistFileTest, AMissingPlaylistAddsNothing) {
  TempDir dir;
  CQZAbstractList list;
  list.SetIntake(ExistingFileIntake);
  int result = -1;
  const std::string out =
      StdoutOf([&] { result = list.LoadListContents(W(dir.file("none.m3u")), 0); });
  // Unlike a file named inside a playlist, a missing playlist is reported by the call itself, so
  // there is nothing to wait for.
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find("CQZAbstractList::LoadListContents -- file not found"), std::string::npos);
}

}  // namespace

// Declared outside the unnamed namespace: inside it, this would name a different function, local
// to these tests.
int GetGenreIdFromString(wxString& genre);

namespace {

TEST(ListFileTest, ALineWithoutGenreIdGetsTheIdOfItsGenreText) {
  TempDir dir;
  CQZAbstractList list;
  TQZListElement line = Line("x");
  line.columns[kColumnGenre] = "  Rock ";
  list.AddLine(&line, -1);
  const std::string path = dir.file("genre.twl");
  ASSERT_EQ(list.SaveListContents(W(path), 0), 1);
  // The function takes a reference that is not const, so it needs a variable and cannot be given
  // the literal.
  wxString genre = "  Rock ";
  const int id = GetGenreIdFromString(genre);
  // The line has no genre id of its own, so the writer looks one up from the text and puts that
  // into the file.
  EXPECT_NE(ReadFileBytes(path).find(" gnr1=\"" + std::to_string(id) + "\" "), std::string::npos);
  EXPECT_EQ(list.GetLineStrings(0)->gnr1, -1);  // the list's line keeps its own
  EXPECT_EQ(list.GetLineStrings(0)->columns[kColumnGenre], "  Rock ");

  CQZAbstractList loaded;
  ASSERT_EQ(loaded.LoadListContents(W(dir.write("nogenre.twl",
                                                "<list><song genr=\" Rock \"/></list>")),
                                    0),
            1);
  // The spaces around Rock differ from those in the text the id was looked up with, so reaching
  // the same id shows that they do not matter. Reading fills in a missing id just as writing does.
  EXPECT_EQ(loaded.GetLineStrings(0)->gnr1, id);
}

}  // namespace
