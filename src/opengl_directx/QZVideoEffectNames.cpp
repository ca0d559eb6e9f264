/*
 * Looks up effect and transition names by index in two constant tables and copies them into the
 * caller's buffer.
 */
#include "opengl_directx/QZVideoEffectNames.h"

#include <cstring>

namespace {

const char* const kEffectNames[] = {"None", "Water", "ZoomBlur", "Invert", "Toon",
                                    "Tiles", "Red",   "Green",    "Blue"};
const char* const kTransitionNames[] = {"Fade", "Cut", "Slide H", "Slide V", "Wave", "Circle"};

// N is deduced from the table, so the range check follows its length. The buffer is emptied first,
// which leaves an empty string for a bad index.
template <int N>
char* CopyName(const char* const (&names)[N], int index, char* buffer) {
  if (!buffer) return buffer;
  buffer[0] = '\0';
  if (index >= 0 && index < N) strcpy(buffer, names[index]);
  return buffer;
}

}  // namespace

// Counted from the table, so adding a name updates it.
int getVideoEffectsTotal() {
  return static_cast<int>(sizeof(kEffectNames) / sizeof(kEffectNames[0]));
}

int getVideoTransitionsTotal() {
  return static_cast<int>(sizeof(kTransitionNames) / sizeof(kTransitionNames[0]));
}

char* getVideoEffectName(int index, char* buffer) {
  return CopyName(kEffectNames, index, buffer);
}

char* getVideoTransitionName(int index, char* buffer) {
  return CopyName(kTransitionNames, index, buffer);
}
