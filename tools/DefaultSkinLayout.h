#ifndef KOVA_TOOLS_DEFAULTSKINLAYOUT_H
#define KOVA_TOOLS_DEFAULTSKINLAYOUT_H

// The sizes of the project's default skin and the names of its files. The generator draws one
// skin per size from one layout; the tests find the files by these names.

#include <string>

#include "app/QZDefaultSkin.h"

namespace kova::defaultskin {

// File name without extension inside the resources folder: "kova_sornet_1440x900" gives
// kova_sornet_1440x900.xml and kova_sornet_1440x900.png.
inline std::string BaseName(const SkinSize& size) {
  return "kova_sornet_" + std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Captions of the control set the skin does not place (the loader leaves them hidden): each
// equaliser band is named once, beside its knob, not a second time under its kill button.
inline bool IsLeftOutCaption(const std::string& action) {
  return action == "label_eqhigh2" || action == "label_eqmid2" || action == "label_eqlow2";
}

}  // namespace kova::defaultskin

#endif  // KOVA_TOOLS_DEFAULTSKINLAYOUT_H
