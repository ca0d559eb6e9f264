#ifndef QZ_APP_QZDEFAULTSKIN_H
#define QZ_APP_QZDEFAULTSKIN_H

// The project's default skin as the application looks for it: its name and the five screen
// sizes it is drawn at. The generator in tools/ draws exactly these; start-up picks one of
// them for the display. Plain constants, no toolkit.

namespace kova::defaultskin {

// The name every size of the default skin carries in its root element.
constexpr const char* kSkinName = "KOVA Sornet";

struct SkinSize {
  int width, height;
};

// The sizes the default-skin choice looks for: 900 x 600 on a display narrower than 1280 or
// lower than 720, 1440 x 900 from 1440 wide, 1366 x 768 on exactly that display, 1280 x 720 on
// a display narrower or lower than 1280 x 800, 1280 x 800 on every other. The compact size shows
// each deck's effects on a page of the library's side; the smallest shows one view at a time
// (decks, loops, effects, library) over the library's lists.
constexpr SkinSize kWide{1440, 900};
constexpr SkinSize kLaptop{1366, 768};
constexpr SkinSize kSmall{1280, 800};
constexpr SkinSize kCompact{1280, 720};
constexpr SkinSize kSmallest{900, 600};
constexpr SkinSize kSizes[] = {kWide, kLaptop, kSmall, kCompact, kSmallest};

}  // namespace kova::defaultskin

#endif  // QZ_APP_QZDEFAULTSKIN_H
