/*
 * Checks the order TextCollator gives to texts, both by direct comparison and by sort keys, and
 * holds the two to the same answers. Each table row is also compared with its sides swapped, which
 * must flip the sign and leave 0 as it is.
 */
#include "platform/Collation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kova::platform::TextCollator;

// std::string::compare promises only the sign of its result, so results are reduced to -1, 0 or 1
// before they are checked.
int Sign(int v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int CompareTexts(TextCollator& c, const std::wstring& a, const std::wstring& b) {
  return Sign(c.Compare(a.data(), a.size(), b.data(), b.size()));
}

// Keys are compared as plain bytes, so texts that count as equal must yield identical keys.
int CompareKeys(TextCollator& c, const std::wstring& a, const std::wstring& b) {
  const std::string ka = c.SortKey(a.data(), a.size());
  const std::string kb = c.SortKey(b.data(), b.size());
  return Sign(ka.compare(kb));
}

TEST(TextCollatorTest, ListColumnOrder) {
  struct Case {
    std::wstring a, b;
    int order;
  };
  // The sole difference comes after 10,000 equal letters; a comparison that stopped early would
  // give 0 instead of -1.
  const std::wstring longText(10000, L'm');
  const Case cases[] = {
      {L"9 Track", L"10 Track", -1},        // digit runs compare as numbers
      {L"Track 2", L"Track 10", -1},
      {L"007", L"7", 0},                    // leading zeros do not count
      {L"abc", L"ABC", 0},                  // case does not count
      {L"\u00C9T\u00C9", L"ETE", 1},        // accents count
      {L"\u00E9t\u00E9", L"ETF", -1},       // ... after the letters themselves
      {L"e\u0301", L"\u00E9", 0},           // composed or decomposed
      {L"\uFF21\uFF22\uFF23", L"abc", 0},   // full width or not
      {L"a-b", L"ab", -1},                  // punctuation counts
      {L"a b", L"ab", -1},
      {L"", L"a", -1},
      {longText + L"a", longText + L"b", -1},  // whole texts, whatever their length
      {longText, longText, 0},
  };
  TextCollator collator;
  for (const Case& c : cases) {
    EXPECT_EQ(CompareTexts(collator, c.a, c.b), c.order) << c.a.size();
    EXPECT_EQ(CompareTexts(collator, c.b, c.a), -c.order) << c.a.size();
    EXPECT_EQ(CompareKeys(collator, c.a, c.b), c.order) << c.a.size();
  }
}

TEST(TextCollatorTest, InvalidCodePointsStillCompare) {
  TextCollator collator;
  const std::wstring bad = {L'a', static_cast<wchar_t>(0xD800), L'b'};
  const std::wstring replaced = L"a\uFFFDb";
  EXPECT_EQ(CompareTexts(collator, bad, replaced), 0);
  EXPECT_EQ(CompareKeys(collator, bad, replaced), 0);
}

}  // namespace
