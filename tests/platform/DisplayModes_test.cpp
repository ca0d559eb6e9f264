// The display mode listener: told of a changed mode, whether the program switched it or the
// screen changed under it, and of nothing else.
#include "platform/DisplayModes.h"

#include <gtest/gtest.h>

namespace {

using kova::platform::DisplayMode;
using kova::platform::FakeDisplays;

int told = 0;

TEST(DisplayModeListener, IsToldOfEachChangedModeOnly) {
  FakeDisplays displays(DisplayMode{1440, 900, 24, 60});
  const auto previous = kova::platform::SetDisplayModeListener([] { ++told; });
  told = 0;
  const DisplayMode small{1280, 800, 24, 60};
  const struct {
    const char* step;
    void (*act)(FakeDisplays&);
    int told;
  } rows[] = {
      {"the same mode from outside",
       [](FakeDisplays& d) {
         d.SetMode({1440, 900, 24, 60});
       },
       0},
      {"a new size from outside",
       [](FakeDisplays& d) {
         d.SetMode({1280, 800, 24, 60});
       },
       1},
      {"a new refresh rate",
       [](FakeDisplays& d) {
         d.SetMode({1280, 800, 24, 75});
       },
       1},
      {"a switch of the program's own",
       [](FakeDisplays& d) {
         d.ChangeMode(nullptr, {1440, 900, 24, 60});
       },
       1},
  };
  for (const auto& row : rows) {
    told = 0;
    row.act(displays);
    EXPECT_EQ(told, row.told) << row.step;
  }
  EXPECT_EQ(displays.Changes().size(), 1u);
  EXPECT_EQ(displays.CurrentMode(nullptr), (DisplayMode{1440, 900, 24, 60}));

  // Without a listener a change tells nobody; the one before comes back.
  EXPECT_NE(kova::platform::SetDisplayModeListener(nullptr), nullptr);
  told = 0;
  displays.SetMode(small);
  EXPECT_EQ(told, 0);
  kova::platform::SetDisplayModeListener(previous);
}

}  // namespace
