/*
 * Checks the general helpers for debug output, text conversion and trimming, time display,
 * geometry and colours. Text tests spell non-ASCII characters as UTF-8 bytes, so the results don't
 * depend on the source file's encoding. Many of them fill the destination with junk first, which
 * exposes a missing terminator or an untouched buffer. Bounded copies are tested right at the size
 * limit, where a multi-byte character or a surrogate pair must be dropped whole instead of being
 * split.
 */
#include "common/QZCommonUtils.h"

#include <gtest/gtest.h>
#include <wx/colour.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/QZCommonMath.h"

TEST(PrintDebugString, WritesPrefixedLine) {
  testing::internal::CaptureStdout();
  printdebugstring("value %d of '%s'", 42, "deck");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "-- qnt: value 42 of 'deck'\n");
}

TEST(PrintDebugString, CutsTextAfter3999Characters) {
  const std::string text(5000, 'x');
  testing::internal::CaptureStdout();
  printdebugstring("%s", text.c_str());
  // The limit applies to the formatted text alone: the prefix is not counted, and the newline
  // still follows the cut text.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "-- qnt: " + std::string(3999, 'x') + "\n");
}

TEST(PrintDebugString, LinesFromThreadsDoNotMix) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread repeats a letter of its own, so a line mixed from two threads contains a
      // foreign letter.
      const std::string body(100, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) printdebugstring("%s", body.c_str());
    });
  }
  // Joining comes before the capture is read; otherwise lines could still be on their way.
  for (auto& th : threads) th.join();
  std::istringstream out(testing::internal::GetCapturedStdout());
  std::string line;
  int count = 0;
  while (std::getline(out, line)) {
    ++count;
    // The length is 8 characters of prefix plus 100 letters. This must hold before line[8] is used
    // below as the letter that the rest of the line has to repeat.
    ASSERT_EQ(line.size(), 108u) << line;
    ASSERT_EQ(line.substr(0, 8), "-- qnt: ");
    EXPECT_EQ(line.find_first_not_of(line[8], 8), std::string::npos) << line;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(CopyUtf8Bounded, CutsOnCharacterBoundaryAndTerminates) {
  struct Case {
    const char* src;
    size_t size;
    const char* expected;
  };
  // The size includes the terminator. With size 4, "ab" plus a 2-byte character would need 5
  // bytes, so the character is left out and "ab" remains. The return value counts the bytes
  // copied, without the terminator.
  const Case cases[] = {
      {"hello", 6, "hello"},                         // fits exactly
      {"hello", 100, "hello"},                       // room to spare
      {"hello", 4, "hel"},                           // ASCII cut
      {"ab\xC3\xA9", 4, "ab"},                       // 2-byte char would be split
      {"ab\xC3\xA9", 5, "ab\xC3\xA9"},               // 2-byte char fits
      {"a\xE2\x82\xAC", 3, "a"},                     // 3-byte char split after 1 byte
      {"a\xE2\x82\xAC", 4, "a"},                     // 3-byte char split after 2 bytes
      {"\xF0\x9F\x98\x80x", 5, "\xF0\x9F\x98\x80"},  // 4-byte char kept whole
      {"\xF0\x9F\x98\x80x", 4, ""},                  // 4-byte char dropped whole
      {"abc", 1, ""},                                // room for the terminator only
      {"", 5, ""},
  };
  for (const Case& c : cases) {
    std::vector<char> dst(c.size, '#');
    const size_t n = CopyUtf8Bounded(dst.data(), dst.size(), c.src);
    EXPECT_STREQ(dst.data(), c.expected) << c.src << " into " << c.size;
    EXPECT_EQ(n, strlen(c.expected));
  }
  char dst[4] = "xyz";
  // A null source still produces an empty, terminated text. With size 0 or a null destination
  // there is no place even for the terminator, and the result is just 0.
  EXPECT_EQ(CopyUtf8Bounded(dst, sizeof(dst), nullptr), 0u);
  EXPECT_STREQ(dst, "");
  EXPECT_EQ(CopyUtf8Bounded(dst, 0, "abc"), 0u);
  EXPECT_EQ(CopyUtf8Bounded(nullptr, 10, "abc"), 0u);
}

TEST(TextConversion, WxStringToCharGivesUtf8) {
  const wxString s = wxString::FromUTF8("Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
  char dst[64];
  memset(dst, '#', sizeof(dst));
  wxStringToChar(s, dst);
  EXPECT_STREQ(dst, "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
  memset(dst, '#', sizeof(dst));
  wxStringToUTF8Char(s, dst);
  EXPECT_STREQ(dst, "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
  memset(dst, '#', sizeof(dst));
  wxStringToChar(wxString(), dst);
  EXPECT_STREQ(dst, "");
}

TEST(TextConversion, BoundedFormsCutOnCharacterBoundary) {
  const wxString s = wxString::FromUTF8("Caf\xC3\xA9!");
  // Five bytes leave four for text. "Caf" takes three and the next character needs two, so one
  // byte stays unused. The whole text needs 7 bytes with its terminator.
  char dst[5];
  wxStringToChar(s, dst, sizeof(dst));
  EXPECT_STREQ(dst, "Caf");
  wxStringToUTF8Char(s, dst, sizeof(dst));
  EXPECT_STREQ(dst, "Caf");
  char big[16];
  wxStringToUTF8Char(s, big, sizeof(big));
  EXPECT_STREQ(big, "Caf\xC3\xA9!");
}

TEST(TextConversion, CharTowxStringReadsUtf8) {
  const wxString s = CharTowxString("a\xC3\xA9\xE2\x82\xAC");
  ASSERT_EQ(s.length(), 3u);
  EXPECT_EQ(static_cast<int>(s[1].GetValue()), 0xE9);
  EXPECT_EQ(static_cast<int>(s[2].GetValue()), 0x20AC);
  EXPECT_TRUE(CharTowxString(nullptr).empty());
  // The byte FF can't occur in UTF-8. One such byte makes the whole result empty; the readable
  // part is not kept.
  EXPECT_TRUE(CharTowxString("bad \xFF utf8").empty());
}

TEST(TextConversion, UniCharGivesUtf16CodeUnits) {
  std::vector<unsigned short> dst(kUniCharCapacity, 0xFFFF);
  int length = -1;
  wxStringToUniChar(wxString::FromUTF8("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), dst.data(),
                    length);
  ASSERT_EQ(length, 5);
  // The length counts UTF-16 units, not characters, so four characters give 5. The last one,
  // U+1F600, is above 0xFFFF and becomes a pair: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits
  // 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
  const unsigned short expected[] = {0x41, 0xE9, 0x20AC, 0xD83D, 0xDE00};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(dst[i], expected[i]) << i;
  for (int i = 5; i < kUniCharCapacity; ++i) ASSERT_EQ(dst[i], 0) << i;
}

TEST(TextConversion, UniCharStopsAtCapacityWithoutSplittingPairs) {
  std::vector<unsigned short> dst(kUniCharCapacity, 0xFFFF);
  int length = 0;
  wxStringToUniChar(wxString(wxT('x'), 1100), dst.data(), length);
  EXPECT_EQ(length, kUniCharCapacity);
  // A full buffer has no terminating zero, so a reader must rely on the length.
  EXPECT_EQ(dst[kUniCharCapacity - 1], 'x');

  // One unit is left free, but the last character needs two, so it is dropped whole. The buffer
  // still holds the x from the call before, which means the zero in the last place must have been
  // written by this one.
  const wxString nearlyFull =
      wxString(wxT('y'), kUniCharCapacity - 1) + wxString::FromUTF8("\xF0\x9F\x98\x80");
  wxStringToUniChar(nearlyFull, dst.data(), length);
  EXPECT_EQ(length, kUniCharCapacity - 1);
  EXPECT_EQ(dst[kUniCharCapacity - 1], 0);
}

TEST(ModifyCString, ReplacesAndFrees) {
  modifyCString(nullptr, "ignored");  // must not crash
  char* p = nullptr;
  modifyCString(&p, "abc");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abc");
  // The new text is a copy of its own, never the caller's string.
  const char empty[] = "";
  // Empty and null text differ: the empty one leaves a valid pointer to a separate empty string,
  // the null one resets the pointer to null.
  modifyCString(&p, empty);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, empty);
  EXPECT_STREQ(p, "");
  modifyCString(&p, nullptr);
  EXPECT_EQ(p, nullptr);
}

TEST(Trim, RemovesOuterWhiteSpace) {
  struct Case {
    const char* src;
    const char* expected;
  };
  // White space includes vertical tab and form feed, and spaces inside the text stay. Text made
  // only of white space becomes empty.
  const Case cases[] = {{"  a b \t\n", "a b"}, {"abc", "abc"}, {" \t\r\n ", ""}, {"", ""},
                        {"\tx", "x"},          {"x\v\f", "x"}};
  for (const Case& c : cases) {
    char dst[32];
    memset(dst, '#', sizeof(dst));
    trim_copy(c.src, dst);
    EXPECT_STREQ(dst, c.expected) << "'" << c.src << "'";
    char inplace[32];
    strcpy(inplace, c.src);
    trim_inplace(inplace);
    EXPECT_STREQ(inplace, c.expected) << "'" << c.src << "'";
  }
  char same[] = "   shifted left  ";
  // Source and destination are the same array here, so the text moves left over itself and the
  // copy has to cope with the overlap.
  trim_copy(same, same);
  EXPECT_STREQ(same, "shifted left");
}

TEST(CaseMapping, ChangesAsciiLettersOnly) {
  // The bytes C3 A9 and C3 89 are the small and capital form of one accented letter. Neither may
  // change, because only ASCII letters are mapped. A null pointer is accepted.
  char up[] = "aBc1-z\xC3\xA9";
  str_uppercase(up);
  EXPECT_STREQ(up, "ABC1-Z\xC3\xA9");
  char low[] = "AbC1-Z\xC3\x89";
  str_lowercase(low);
  EXPECT_STREQ(low, "abc1-z\xC3\x89");
  str_uppercase(nullptr);
  str_lowercase(nullptr);
}

TEST(Hex2Int, DigitValues) {
  // A character that is no hex digit gives 0, the same as '0', so the result alone can't show an
  // invalid digit.
  const std::pair<char, int> cases[] = {{'0', 0},  {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10},
                                        {'F', 15}, {'g', 0}, {'G', 0},  {' ', 0},  {'%', 0}};
  for (const auto& c : cases) EXPECT_EQ(hex2int(c.first), c.second) << c.first;
}

TEST(TimeText, TwoDigits) {
  // Values below ten get a leading '0', which turns -5 into "0-5", and longer numbers are not cut.
  // The return value is the text length.
  const std::pair<int, const char*> cases[] = {
      {7, "07"}, {0, "00"}, {12, "12"}, {-5, "0-5"}, {123, "123"}};
  for (const auto& c : cases) {
    char dst[16];
    EXPECT_EQ(convert_2digits(c.first, dst), static_cast<int>(strlen(c.second)));
    EXPECT_STREQ(dst, c.second) << c.first;
  }
}

TEST(TimeText, SampleTimeToDigits) {
  struct Case {
    int position;
    int rate;
    int tenths;
    const char* expected;
  };
  // Positions are in frames. At 44100 a hundredth lasts 441 frames, so 55 * 441 extra frames give
  // .55, and the tenths form drops the last digit without rounding: .5, not .6.
  const Case cases[] = {
      {441000, 44100, 0, "00:10.00"},
      {441000, 44100, 1, "00:10.0"},
      {100 * 60 * 44100, 44100, 0, "100:00.00"},  // minutes are not limited to 59
      {(60 + 13) * 44100 + 55 * 441, 44100, 0, "01:13.55"},
      {(60 + 13) * 44100 + 55 * 441, 44100, 1, "01:13.5"},
      {61 * 44100 + 440, 44100, 0, "01:01.00"},  // 440 frames are less than a hundredth
      {0, 44100, 0, "00:00.00"},
      {48000 * 5 + 480 * 7, 48000, 0, "00:05.07"},
      {250, 100, 0, "00:02.50"},  // the lowest rate: one frame per hundredth
  };
  for (const Case& c : cases) {
    char dst[32];
    EXPECT_EQ(convert_sample_time_to_digits(c.position, c.rate, dst, c.tenths),
              static_cast<int>(strlen(c.expected)));
    EXPECT_STREQ(dst, c.expected) << c.position << " at " << c.rate;
  }
}

TEST(TimeText, InvalidInputGivesEmptyText) {
  char dst[32];
  strcpy(dst, "junk");
  EXPECT_EQ(convert_sample_time_to_digits(-1, 44100, dst, 0), 0);
  EXPECT_STREQ(dst, "");
  strcpy(dst, "junk");
  // Below 100 frames per second a hundredth would be less than one frame, so 99 is refused. The
  // old text must be cleared, not left standing.
  EXPECT_EQ(convert_sample_time_to_digits(1000, 99, dst, 0), 0);
  EXPECT_STREQ(dst, "");
  EXPECT_EQ(convert_sample_time_to_digits(1000, 44100, nullptr, 0), 0);
}

TEST(CommonMath, ApartineCountsEdgesAsInside) {
  struct Case {
    int x, y, expected;
  };
  // Rectangle left 10, top 20, right 30, bottom 40.
  const Case cases[] = {{10, 20, 1}, {30, 40, 1}, {20, 30, 1}, {9, 30, 0},
                        {31, 30, 0}, {20, 19, 0}, {20, 41, 0}, {10, 40, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(apartine(c.x, c.y, 10, 20, 30, 40), c.expected) << c.x << "," << c.y;
  }
}

TEST(CommonMath, AngleOfLineRunsCounterClockwiseOnScreen) {
  struct Case {
    double x2, y2, degrees;
  };
  // Screen y grows downwards, so the point (0, -1) lies above the start and gives 90 degrees. A
  // line pointing right gives 360, not 0.
  const Case cases[] = {{1, 0, 360}, {0, 1, 270}, {-1, 0, 180},
                        {0, -1, 90}, {1, -1, 45}, {1, 1, 315}};
  for (const Case& c : cases) {
    EXPECT_NEAR(getAngleOfLineWithHorizontalLine(0, 0, c.x2, c.y2, true), c.degrees, 1e-9)
        << c.x2 << "," << c.y2;
  }
  // The last argument selects degrees or radians. Starting at (5, 5) shows that only the
  // difference between the points matters.
  EXPECT_NEAR(getAngleOfLineWithHorizontalLine(5, 5, 6, 5, false), 2 * M_PI, 1e-12);
  EXPECT_NEAR(getAngleOfLineWithHorizontalLine(5, 5, 5, 4, false), M_PI / 2, 1e-12);
}

TEST(CommonMath, ColourComponentsAsFloats) {
  QZColorFloat out{};
  convertColorFromWx(wxColour(255, 128, 0, 64), out);
  EXPECT_FLOAT_EQ(out.r, 1.0f);
  EXPECT_FLOAT_EQ(out.g, 128 / 255.0f);
  EXPECT_FLOAT_EQ(out.b, 0.0f);
  EXPECT_FLOAT_EQ(out.a, 64 / 255.0f);
  // Starting from 0.5 proves that a colour without a value really writes zeros, alpha included,
  // instead of leaving the old components.
  out = QZColorFloat{0.5f, 0.5f, 0.5f, 0.5f};
  convertColorFromWx(wxColour(), out);
  EXPECT_EQ(out.r, 0.0f);
  EXPECT_EQ(out.a, 0.0f);
}
