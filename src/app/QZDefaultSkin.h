#ifndef QZ_APP_QZDEFAULTSKIN_H
#define QZ_APP_QZDEFAULTSKIN_H

// The project's default skin as the application looks for it: its name and the three screen
// sizes it is drawn at. The generator in tools/ draws exactly these; start-up picks one of
// them for the display. Plain constants, no toolkit.

namespace kova::defaultskin {

// The name every size of the default skin carries in its root element.
constexpr const char* kSkinName = "KOVA Sornet";

struct SkinSize {
  int width, height;
};

// The sizes the default-skin choice looks for: 1440 x 900 from 1440 wide, 1366 x 768 on
// exactly that display, 1280 x 800 on every other.
constexpr SkinSize kWide{1440, 900};
constexpr SkinSize kLaptop{1366, 768};
constexpr SkinSize kSmall{1280, 800};
constexpr SkinSize kSizes[] = {kWide, kLaptop, kSmall};

}  // namespace kova::defaultskin

#endif  // QZ_APP_QZDEFAULTSKIN_H
