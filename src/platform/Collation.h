// The text order of track-list columns: case, width and composition do not count,
// punctuation and diacritics do, and runs of digits compare as numbers ("9 Track" before
// "10 Track"). Built on the ICU root collator at secondary strength with normalisation
// and numeric ordering on. Whole texts are compared, whatever their length.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct UCollator;

namespace kova::platform {

// One collator. An object belongs to the thread that uses it (it keeps conversion
// buffers); threads that sort make their own.
class TextCollator {
 public:
  TextCollator();
  ~TextCollator();
  TextCollator(const TextCollator&) = delete;
  TextCollator& operator=(const TextCollator&) = delete;

  // Negative when a goes before b, 0 when they are equal in this order, positive after.
  // Texts are UTF-32 code points (wchar_t on this system); invalid ones compare as U+FFFD.
  int Compare(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength);

  // A byte key of the text: two keys compared as byte strings (std::string's operator<,
  // compare) order exactly as Compare orders their texts. Meant for sorting many lines:
  // one key per line instead of a collation per comparison.
  std::string SortKey(const wchar_t* text, size_t length);
  // The same key appended to keys; its length in bytes. Many keys in one string keep a
  // sort's keys together in memory.
  size_t AppendSortKey(const wchar_t* text, size_t length, std::string& keys);

 private:
  // Fills buffer with the UTF-16 form of text; its length.
  int ToUtf16(const wchar_t* text, size_t length, std::vector<unsigned short>& buffer);

  UCollator* collator_ = nullptr;
  std::vector<unsigned short> first_;
  std::vector<unsigned short> second_;
};

}  // namespace kova::platform
