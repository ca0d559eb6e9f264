#ifndef QZ_COMMON_QZCOMMONUTILS_H
#define QZ_COMMON_QZCOMMONUTILS_H

#include <wx/string.h>

#include <cstddef>

// Writes "-- qnt: " and the formatted text (at most 3999 characters, the rest is cut) as
// one line to standard output, with a single output call so that lines written by
// different threads never mix.
void printdebugstring(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Copies at most dstSize - 1 bytes of src into dst, cut so that no UTF-8 character is
// split, and always terminates dst (when dstSize > 0; a null src gives an empty text).
// Returns the count of bytes copied.
size_t CopyUtf8Bounded(char* dst, size_t dstSize, const char* src);

// Text conversion. Text in the locale's multi-byte encoding is UTF-8 on this system.
// The forms without a size copy the whole text: the caller's buffer must hold it. The
// forms with dstSize cut the text at a UTF-8 character boundary to fit. A text that
// cannot be converted leaves dst empty.
void wxStringToChar(const wxString& s, char* dst);
void wxStringToChar(const wxString& s, char* dst, size_t dstSize);
void wxStringToUTF8Char(const wxString& s, char* dst);
void wxStringToUTF8Char(const wxString& s, char* dst, size_t dstSize);
// A string made from UTF-8 bytes; null or invalid UTF-8 gives an empty string.
wxString CharTowxString(const char* s);

// Capacity of the destination of wxStringToUniChar, in UTF-16 code units.
constexpr int kUniCharCapacity = 1024;
// Clears dst (kUniCharCapacity code units) and fills it with the UTF-16 code units of s;
// length gets their count. Text beyond the capacity is cut (never inside a surrogate
// pair); a text with an invalid code point gives length 0.
void wxStringToUniChar(const wxString& s, unsigned short* dst, int& length);

// Frees *p (array delete) and replaces it by a copy of s (null when s is null).
void modifyCString(char** p, const char* s);

// Copies src without its leading and trailing white space; src and dst may be the same.
void trim_copy(const char* src, char* dst);
void trim_inplace(char* s);
void str_uppercase(char* s);
void str_lowercase(char* s);
// Value of one hexadecimal digit; any other character gives 0.
int hex2int(char c);

// "0%d" below 10, else "%d"; returns the count of characters written.
int convert_2digits(int n, char* dst);
// The clock text "mm:ss.hh" (or "mm:ss.t" with tenthsOnly) of a frame position; minutes
// are not limited. Returns the count of characters written; dst needs 16 bytes.
int convert_sample_time_to_digits(int position, int sampleRate, char* dst, int tenthsOnly);

#endif  // QZ_COMMON_QZCOMMONUTILS_H
