/*
 * Passes on the settings hooks' own search for an empty entry and, under KOVA_RT_CHECK, turns a
 * name found into an abort.
 */
#include "app/AppSeamCheck.h"

#include <cstdio>
#include <cstdlib>

#include "app/SettingsHooks.h"

const char* FirstEmptyAppSeam() {
  return FirstEmptySettingsHook();
}

void CheckAppSeamsFilled() {
#if defined(KOVA_RT_CHECK)
  if (const char* empty = FirstEmptyAppSeam()) {
    std::fprintf(stderr, "start-up left a seam empty: %s\n", empty);
    std::abort();
  }
#endif
}
