#include "platform/Collation.h"

#include <unicode/ucol.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace kova::platform {

namespace {

UCollator* OpenListCollator() {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open("", &status);  // the root collator
  if (U_FAILURE(status) || !collator) {
    std::fprintf(stderr, "-- qnt: the text collator cannot be opened: %s\n", u_errorName(status));
    return nullptr;
  }
  // Secondary strength: case and width differences (tertiary) do not count, accents do.
  ucol_setStrength(collator, UCOL_SECONDARY);
  ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
  // Punctuation and spaces keep their weight (the root's default, stated here).
  ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  return collator;
}

}  // namespace

TextCollator::TextCollator() : collator_(OpenListCollator()) {}

TextCollator::~TextCollator() {
  if (collator_) ucol_close(collator_);
}

int TextCollator::ToUtf16(const wchar_t* text, size_t length, std::vector<unsigned short>& buffer) {
  static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32 on this system");
  if (!text || length == 0) return 0;
  // Every code point takes at most two UTF-16 units.
  if (buffer.size() < length * 2) buffer.resize(length * 2);
  unsigned short* out = buffer.data();
  for (size_t i = 0; i < length; ++i) {
    const uint32_t c = static_cast<uint32_t>(text[i]);
    if (c < 0xD800 || (c >= 0xE000 && c <= 0xFFFF)) {
      *out++ = static_cast<unsigned short>(c);
    } else if (c >= 0x10000 && c <= 0x10FFFF) {
      *out++ = static_cast<unsigned short>(0xD800 + ((c - 0x10000) >> 10));
      *out++ = static_cast<unsigned short>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      *out++ = 0xFFFD;  // a lone surrogate or no code point at all
    }
  }
  return static_cast<int>(out - buffer.data());
}

int TextCollator::Compare(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength) {
  const int na = ToUtf16(a, aLength, first_);
  const int nb = ToUtf16(b, bLength, second_);
  if (!collator_) {
    // Without a collator the code-unit order still gives a total order.
    const std::u16string_view x(reinterpret_cast<const char16_t*>(first_.data()), na);
    const std::u16string_view y(reinterpret_cast<const char16_t*>(second_.data()), nb);
    return x.compare(y);
  }
  const UCollationResult result =
      ucol_strcoll(collator_, reinterpret_cast<const UChar*>(first_.data()), na,
                   reinterpret_cast<const UChar*>(second_.data()), nb);
  return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

std::string TextCollator::SortKey(const wchar_t* text, size_t length) {
  std::string key;
  AppendSortKey(text, length, key);
  return key;
}

size_t TextCollator::AppendSortKey(const wchar_t* text, size_t length, std::string& keys) {
  const int n = ToUtf16(text, length, first_);
  const UChar* source = reinterpret_cast<const UChar*>(first_.data());
  const size_t start = keys.size();
  if (!collator_) {
    // Big-endian code units keep the code-unit order of the fallback Compare.
    for (int i = 0; i < n; ++i) {
      keys += static_cast<char>(source[i] >> 8);
      keys += static_cast<char>(source[i] & 0xFF);
    }
    return keys.size() - start;
  }
  int32_t room = n * 4 + 32;
  keys.resize(start + static_cast<size_t>(room));
  int32_t needed =
      ucol_getSortKey(collator_, source, n, reinterpret_cast<uint8_t*>(&keys[start]), room);
  if (needed > room) {
    room = needed;
    keys.resize(start + static_cast<size_t>(room));
    needed = ucol_getSortKey(collator_, source, n, reinterpret_cast<uint8_t*>(&keys[start]), room);
  }
  // The length counts the key's terminating zero byte, which every key has: leaving it
  // out changes no order.
  const size_t keyLength = needed > 0 ? static_cast<size_t>(needed - 1) : 0;
  keys.resize(start + keyLength);
  return keyLength;
}

}  // namespace kova::platform
