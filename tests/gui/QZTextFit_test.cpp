#include "gui/QZTextFit.h"

#include <gtest/gtest.h>

namespace {

// Ten pixels a character: widths are easy to read off.
int TenEach(const wxString& text) { return static_cast<int>(text.length()) * 10; }

struct FitCase {
  const char* text;
  int maxWidth;
  const char* shown;
};

// A number that just fits its cell shows whole (a list's number in a large font is as wide
// as its column's room); a pixel less and it ends in dots after what still fits; blanks
// before the dots go; not one character fitting leaves the dots alone.
TEST(TextFit, WholeUpToTheLastPixelThenCutWithDots) {
  const FitCase cases[] = {
      {"126.0", 50, "126.0"}, {"126.0", 51, "126.0"}, {"126.0", 49, "1..."},
      {"126.0", 60, "126.0"}, {"02:50", 59, "02:50"}, {"1234567", 69, "123..."},
      {"1234567", 70, "1234567"}, {"a bcdef", 55, "a..."}, {"12", 19, "..."},
      {"", 0, ""},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(FitTextToWidth(c.text, c.maxWidth, TenEach), wxString(c.shown))
        << c.text << " in " << c.maxWidth << " px";
  }
}

}  // namespace
