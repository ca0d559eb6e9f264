/*
 * Answers the processor count and settles process-wide state: the locale, and GTK environment
 * variables that must be set before GTK reads them.
 */
#include "platform/SystemInfo.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace kova::platform {

int ProcessorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

namespace {
bool NamesUtf8(const char* locale) {
  if (!locale) return false;
  const char* dot = std::strchr(locale, '.');
  if (!dot) return false;
  // Only the start of what follows the dot counts, so "de_DE.utf8@euro" passes.
  return strncasecmp(dot + 1, "UTF-8", 5) == 0 || strncasecmp(dot + 1, "utf8", 4) == 0;
}
}  // namespace

void SetUpProcessLocale() {
  std::setlocale(LC_ALL, "");
  // Has to follow the LC_ALL call, which sets the numerics too.
  std::setlocale(LC_NUMERIC, "C");
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  if (!NamesUtf8(ctype)) std::setlocale(LC_CTYPE, "C.UTF-8");
}

void SkipToolkitGlProbe() { setenv("GDK_GL", "disable", 0); }

void DrawFramesInMemory() { setenv("GDK_RENDERING", "image", 0); }

}  // namespace kova::platform
