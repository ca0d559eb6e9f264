/*
 * Text helpers: a debug printer, copies from wxString into C buffers and UTF-16, trimming, case
 * changes and small number formatters. Every wxString copy into a char buffer runs through
 * CopyConverted, whose bounded form leaves the cut to CopyUtf8Bounded. Nothing is kept between
 * calls; buffers belong to the caller, except the copy that modifyCString allocates and later
 * frees.
 */
#include "common/QZCommonUtils.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/RealtimeCheck.h"

void printdebugstring(const char* format, ...) {
#if KOVA_RT_CHECKED
  // In a checked build a call on the audio thread is reported with its raw format string, before
  // any formatting is done.
  if (kova::rt::OnAudioThread()) {
    char what[256];
    snprintf(what, sizeof(what), "printed a debug line (\"%s\")", format ? format : "");
    kova::rt::NotAllowed(what);
  }
#endif
  static const char kPrefix[] = "-- qnt: ";
  constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
  constexpr size_t kTextSize = 4000;
  char line[kPrefixLength + kTextSize];
  memcpy(line, kPrefix, kPrefixLength);
  // Terminated here so that a null format still prints the bare prefix.
  line[kPrefixLength] = '\0';
  if (format) {
    va_list args;
    va_start(args, format);
    vsnprintf(line + kPrefixLength, kTextSize, format, args);
    va_end(args);
  }
  puts(line);
}

size_t CopyUtf8Bounded(char* dst, size_t dstSize, const char* src) {
  if (!dst || dstSize == 0) return 0;
  if (!src) {
    dst[0] = '\0';
    return 0;
  }
  // The scan stops at dstSize, so a result equal to dstSize means there is no room left for the
  // terminator.
  size_t n = strnlen(src, dstSize);
  if (n == dstSize) {
    // Too long: keep dstSize - 1 bytes, stepping back over the continuation bytes of a
    // character that would be split. A character has at most 3 continuation bytes; a
    // longer run is not UTF-8 and is cut where it falls.
    n = dstSize - 1;
    // With dstSize 4 and the bytes 61 62 C3 A9 7A, n starts at 3. src[3] is A9, a continuation
    // byte, so cut steps back to 2, where C3 begins the character, and only "ab" is kept.
    size_t cut = n;
    for (int steps = 0; steps < 4 && cut > 0; ++steps) {
      if ((static_cast<unsigned char>(src[cut]) & 0xC0) != 0x80) break;
      --cut;
    }
    if ((static_cast<unsigned char>(src[cut]) & 0xC0) != 0x80) n = cut;
  }
  memcpy(dst, src, n);
  dst[n] = '\0';
  return n;
}

namespace {

// Every "locale encoding" conversion is UTF-8 on this system.
void CopyConverted(const wxString& s, char* dst, size_t dstSize, bool bounded) {
  if (!dst) return;
  if (bounded && dstSize == 0) return;
  // Emptied before the conversion, so a failed one leaves an empty text and not the old content.
  dst[0] = '\0';
  const wxScopedCharBuffer buf = s.utf8_str();
  if (!buf.data()) return;
  if (bounded) {
    CopyUtf8Bounded(dst, dstSize, buf.data());
  } else {
    memcpy(dst, buf.data(), buf.length());
    dst[buf.length()] = '\0';
  }
}

}  // namespace

void wxStringToChar(const wxString& s, char* dst) {
  // The 0 is a filler: the size is not looked at when bounded is false.
  CopyConverted(s, dst, 0, false);
}

void wxStringToChar(const wxString& s, char* dst, size_t dstSize) {
  CopyConverted(s, dst, dstSize, true);
}

void wxStringToUTF8Char(const wxString& s, char* dst) {
  CopyConverted(s, dst, 0, false);
}

void wxStringToUTF8Char(const wxString& s, char* dst, size_t dstSize) {
  CopyConverted(s, dst, dstSize, true);
}

wxString CharTowxString(const char* s) {
  if (!s) return wxString();
  return wxString::FromUTF8(s);
}

void wxStringToUniChar(const wxString& s, unsigned short* dst, int& length) {
  length = 0;
  if (!dst) return;
  // The whole capacity is cleared whatever the length of s, so dst must really have room for 1024
  // units.
  memset(dst, 0, kUniCharCapacity * sizeof(unsigned short));
  int count = 0;
  for (wxString::const_iterator it = s.begin(); it != s.end(); ++it) {
    const wxUint32 cp = static_cast<wxUint32>((*it).GetValue());
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // Wipes the units already written; length is still 0 from the start.
      memset(dst, 0, kUniCharCapacity * sizeof(unsigned short));
      return;
    }
    if (cp < 0x10000) {
      if (count + 1 > kUniCharCapacity) break;
      dst[count++] = static_cast<unsigned short>(cp);
    } else {
      // A character beyond U+FFFF needs two units, and both must fit or neither is written.
      // U+1F600 gives v = 0xF600, hence 0xD83D (v >> 10 is 0x3D) and 0xDE00 (the low ten bits are
      // 0x200).
      if (count + 2 > kUniCharCapacity) break;
      const wxUint32 v = cp - 0x10000;
      dst[count++] = static_cast<unsigned short>(0xD800 + (v >> 10));
      dst[count++] = static_cast<unsigned short>(0xDC00 + (v & 0x3FF));
    }
  }
  length = count;
}

void modifyCString(char** p, const char* s) {
  if (!p) return;
  // The old text goes first, so s must not point into it, and *p must be null or come from new[].
  delete[] * p;
  *p = nullptr;
  if (!s) return;
  const size_t len = strlen(s);
  char* copy = new char[len == 0 ? 2 : len + 1];
  memcpy(copy, s, len + 1);
  *p = copy;
}

void trim_copy(const char* src, char* dst) {
  if (!dst) return;
  if (!src) {
    dst[0] = '\0';
    return;
  }
  // The cast matters: isspace is undefined for negative values, which bytes of UTF-8 text become
  // where char is signed.
  size_t start = 0;
  while (src[start] && isspace(static_cast<unsigned char>(src[start]))) ++start;
  // end never passes below start, so a text of nothing but white space ends up with length 0.
  size_t end = start + strlen(src + start);
  while (end > start && isspace(static_cast<unsigned char>(src[end - 1]))) --end;
  const size_t len = end - start;
  memmove(dst, src + start, len);  // src and dst may overlap
  dst[len] = '\0';
}

void trim_inplace(char* s) {
  trim_copy(s, s);
}

void str_uppercase(char* s) {
  if (!s) return;
  for (; *s; ++s) *s = static_cast<char>(toupper(static_cast<unsigned char>(*s)));
}

void str_lowercase(char* s) {
  if (!s) return;
  for (; *s; ++s) *s = static_cast<char>(tolower(static_cast<unsigned char>(*s)));
}

int hex2int(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

int convert_2digits(int n, char* dst) {
  if (!dst) return 0;
  return sprintf(dst, n < 10 ? "0%d" : "%d", n);
}

int convert_sample_time_to_digits(int position, int sampleRate, char* dst, int tenthsOnly) {
  if (!dst) return 0;
  // A rate below 100 would make the divisor below zero-valued.
  if (position < 0 || sampleRate < 100) {
    dst[0] = '\0';
    return 0;
  }
  // At 44100 Hz a hundredth is 441 frames: position 2877525 gives 6525 hundredths, so 1 minute, 5
  // seconds and 25, written "01:05.25" or, with tenthsOnly, "01:05.2".
  const int hundredths = position / (sampleRate / 100);
  const int minutes = hundredths / 6000;
  const int seconds = (hundredths / 100) % 60;
  const int fraction = hundredths % 100;
  if (tenthsOnly == 0) return sprintf(dst, "%02d:%02d.%02d", minutes, seconds, fraction);
  return sprintf(dst, "%02d:%02d.%d", minutes, seconds, fraction / 10);
}
