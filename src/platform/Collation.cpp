#include "platform/Collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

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
  static_assert(sizeof(wchar_t) == sizeof(UChar32), "wide text is UTF-32 on this system");
  static_assert(sizeof(UChar) == sizeof(unsigned short), "UTF-16 code units");
  if (!text || length == 0) return 0;
  // Every code point takes at most two UTF-16 units.
  if (buffer.size() < length * 2 + 1) buffer.resize(length * 2 + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t written = 0;
  u_strFromUTF32WithSub(reinterpret_cast<UChar*>(buffer.data()), static_cast<int32_t>(buffer.size()),
                        &written, reinterpret_cast<const UChar32*>(text),
                        static_cast<int32_t>(length), 0xFFFD, nullptr, &status);
  return U_FAILURE(status) ? 0 : written;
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
  const int n = ToUtf16(text, length, first_);
  const UChar* source = reinterpret_cast<const UChar*>(first_.data());
  if (!collator_) {
    // Big-endian code units keep the code-unit order of the fallback Compare.
    std::string key;
    key.reserve(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
      key += static_cast<char>(source[i] >> 8);
      key += static_cast<char>(source[i] & 0xFF);
    }
    return key;
  }
  std::string key(static_cast<size_t>(n) * 4 + 32, '\0');
  int32_t needed = ucol_getSortKey(collator_, source, n, reinterpret_cast<uint8_t*>(key.data()),
                                   static_cast<int32_t>(key.size()));
  if (needed > static_cast<int32_t>(key.size())) {
    key.assign(static_cast<size_t>(needed), '\0');
    needed = ucol_getSortKey(collator_, source, n, reinterpret_cast<uint8_t*>(key.data()),
                             static_cast<int32_t>(key.size()));
  }
  // The length counts the key's terminating zero byte, which every key has: leaving it
  // out changes no order.
  key.resize(needed > 0 ? static_cast<size_t>(needed - 1) : 0);
  return key;
}

}  // namespace kova::platform
