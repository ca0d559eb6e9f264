#include "common/QZNameEncoding.h"

#include "common/QZFileSystem.h"

namespace {

// Byte characters 00-7F never arise from reading a name; the writer uses them for characters
// XML cannot hold, and the one of the backslash byte marks a character taken as it is.
constexpr wxUint32 kLiteralMark = kByteCharacterFirst + '\\';

// Characters XML 1.0 allows in a document (tab, line feed and return are written as
// references by the escaping).
bool IsXmlCharacter(wxUint32 c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// A character written as the bytes the name holds for it.
bool WrittenAsBytes(wxUint32 c) {
  return IsByteCharacter(c) || !IsXmlCharacter(c);
}

void AppendUtf8(std::string& out, wxUint32 c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendAsByteCharacters(std::string& out, const std::string& bytes) {
  for (const char b : bytes) AppendUtf8(out, kByteCharacterFirst + static_cast<unsigned char>(b));
}

// The bytes a name holds for one character; empty for one no name holds (a zero).
std::string NameBytesOf(const wxUniChar& c) {
  return FileSystemBytes(wxString(c));
}

// A run of characters written as bytes: as the byte characters of the name's bytes when
// those read back as the same run (every name's run does); otherwise one by one, a byte
// character behind the literal mark.
void AppendByteRun(std::string& out, const wxString& run) {
  std::string bytes;
  for (const wxUniChar c : run) bytes += NameBytesOf(c);
  if (PathFromFileSystemBytes(bytes) == run) {
    AppendAsByteCharacters(out, bytes);
    return;
  }
  for (const wxUniChar ch : run) {
    const wxUint32 c = ch.GetValue();
    if (IsByteCharacter(c)) {
      AppendUtf8(out, kLiteralMark);
      AppendUtf8(out, c);
      continue;
    }
    const std::string own = NameBytesOf(ch);
    if (own.empty()) AppendUtf8(out, 0xFFFD);  // no name holds it
    AppendAsByteCharacters(out, own);
  }
}

size_t NameBytesLength(wxUint32 c) {
  if (IsByteCharacter(c)) return 1;
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

}  // namespace

bool IsByteCharacter(wxUint32 c) {
  return c >= kByteCharacterFirst && c < kByteCharacterFirst + 0x100;
}

wxString ReadableName(const wxString& name) {
  wxString shown;
  for (const wxUniChar c : name) {
    const wxUint32 code = c.GetValue();
    shown += IsByteCharacter(code) ? wxUniChar(code - kByteCharacterFirst) : c;
  }
  return shown;
}

std::string NameTextForXml(const wxString& text) {
  std::string out;
  out.reserve(text.length());
  wxString run;
  for (const wxUniChar ch : text) {
    const wxUint32 c = ch.GetValue();
    if (WrittenAsBytes(c)) {
      run += ch;
      continue;
    }
    if (!run.empty()) AppendByteRun(out, run);
    run.clear();
    AppendUtf8(out, c);
  }
  if (!run.empty()) AppendByteRun(out, run);
  return out;
}

wxString NameFromXmlText(const wxString& text) {
  bool any = false;
  for (const wxUniChar ch : text) any = any || IsByteCharacter(ch.GetValue());
  if (!any) return text;
  wxString out;
  std::string run;
  auto flush = [&] {
    if (run.empty()) return;
    out += PathFromFileSystemBytes(run);
    run.clear();
  };
  bool literal = false;
  for (const wxUniChar ch : text) {
    const wxUint32 c = ch.GetValue();
    if (literal) {
      out += ch;
      literal = false;
    } else if (c == kLiteralMark) {
      flush();
      literal = true;
    } else if (IsByteCharacter(c)) {
      run += static_cast<char>(c - kByteCharacterFirst);
    } else {
      flush();
      out += ch;
    }
  }
  flush();
  return out;
}

wxString CutToNameBytes(const wxString& text, size_t maxBytes) {
  size_t bytes = 0;
  size_t characters = 0;
  for (const wxUniChar ch : text) {
    bytes += NameBytesLength(ch.GetValue());
    if (bytes > maxBytes) return text.Left(characters);
    ++characters;
  }
  return text;
}
