#include "app/SeamCheck.h"

#include <cstdio>
#include <cstdlib>

#include "controllers/ControllerHooks.h"

namespace kova::app {

namespace {

// The controller layer's hooks are one interface without default bodies: installed means
// every entry is there.
const char* EmptyControllerHooksEntry() {
  return kova::controllers::ControllerHooksInstalled() ? nullptr : "ControllerHooks.installed";
}

// One row per seam.
using FirstEmptyEntry = const char* (*)();
const FirstEmptyEntry kSeams[] = {
    EmptyControllerHooksEntry,
};

}  // namespace

const char* FirstEmptySeamEntry() {
  for (FirstEmptyEntry seam : kSeams) {
    if (const char* entry = seam()) return entry;
  }
  return nullptr;
}

void CheckSeamsFilled() {
  const char* entry = FirstEmptySeamEntry();
  if (entry == nullptr) return;
  std::fprintf(stderr, "start-up found the seam entry %s empty\n", entry);
  std::abort();
}

}  // namespace kova::app
