#ifndef QZ_COMMON_QZNAMEENCODING_H
#define QZ_COMMON_QZNAMEENCODING_H

#include <wx/string.h>

#include <cstddef>
#include <string>

// The text form of names (of files above all) in XML attribute values: whatever bytes a
// name holds, the text written is one XML can hold and reads back as the same name, so the
// name still names the same file. Stateless; any thread.
//
// A byte of a name that is not UTF-8 is held as the private-use character U+100000 + byte
// (see PathFromFileSystemBytes). A character XML cannot hold (a control character other
// than tab, line feed and return, a lone surrogate, U+FFFE, U+FFFF) is written as such
// characters for the bytes the name holds for it. A text whose own characters are among
// U+100000-U+1000FF and would read back as other bytes has each such character written
// behind U+10005C, which no name's bytes give.

// The first of the private-use characters that stand for single bytes of a name: byte b is
// held as kByteCharacterFirst + b.
constexpr wxUint32 kByteCharacterFirst = 0x100000;
// The character that holds a byte of a name that is not UTF-8.
inline wxUniChar ByteCharacter(unsigned char byte) {
  return wxUniChar(kByteCharacterFirst + byte);
}
bool IsByteCharacter(wxUint32 c);

// A name as a person reads it: each byte character shows as the Latin-1 character of its
// byte, as the lists show such a name, instead of a box.
wxString ReadableName(const wxString& name);

// text as UTF-8 in the form above. Every other character is written as it is.
std::string NameTextForXml(const wxString& text);
// The reverse of NameTextForXml: each run of byte characters is read again as the bytes of
// a name, and the character behind U+10005C as itself.
wxString NameFromXmlText(const wxString& text);
// text cut after its first characters whose name bytes (one for each byte character, the
// UTF-8 length for any other) fit in maxBytes.
wxString CutToNameBytes(const wxString& text, size_t maxBytes);

#endif  // QZ_COMMON_QZNAMEENCODING_H
