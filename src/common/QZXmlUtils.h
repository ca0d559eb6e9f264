#ifndef QZ_COMMON_QZXMLUTILS_H
#define QZ_COMMON_QZXMLUTILS_H

#include <libxml/tree.h>
#include <wx/colour.h>
#include <wx/string.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

// Attribute readers. found, when not null, is set to 0 first and to 1 when the attribute
// exists; an absent attribute gives the reader's default.

// The value as libxml2 returns it (free it with xmlFree), or null when absent.
xmlChar* decodeStrNode1(xmlNode* node, const char* name);
// The value read from UTF-8, cut after its first 8191 bytes of name (on a character
// boundary, see CutToNameBytes); empty when absent. Whatever EscapeStrForXML(wxString)
// wrote comes back as it was (see QZNameEncoding.h).
wxString decodeStrNode2(xmlNode* node, const char* name, int* found);
// Leading decimal digits (0 when none); -1 when absent.
int decodeIntNode(xmlNode* node, const char* name, int* found);
// 1 for "OK", "YES", "Y" or "TRUE" in any case, else 0; 0 when absent.
int decodeBooleanNode(xmlNode* node, const char* name, int* found);
// The value as a decimal number (0 when not a number); 0 when absent.
float decodeFloatNode(xmlNode* node, const char* name, int* found);
// The value as a colour by getHtmlHexColor; an invalid colour when absent.
wxColour decodeColorNode(xmlNode* node, const char* name, int* found);

// "#rrggbb" into its three components; any other text gives 0, 0, 0.
void getHtmlHexColor(const char* text, unsigned char& r, unsigned char& g, unsigned char& b);
// Opaque colour of "#rrggbb" (opaque black for any other text); invalid for null.
wxColour getHtmlHexColor(const char* text);

// Property-list kinds returned by XMLGetNodeType.
enum {
  kPlistNodeOther = 0,
  kPlistNodeKey = 1,
  kPlistNodeInteger = 2,
  kPlistNodeString = 3,
  kPlistNodeDict = 4,
  kPlistNodeArray = 5,
  kPlistNodeDate = 6,
  kPlistNodeData = 7,
  kPlistNodeBool = 8,
  kPlistNodeReal = 9,
  kPlistNodePlist = 100,
};

// out takes the node's text content; unchanged for a null node or one without content.
void XMLGetNodeContentString(xmlNode* node, wxString& out);
int XMLGetNodeContentInt(xmlNode* node);
// 1 when the element is named "true".
int XMLGetNodeContentBool(xmlNode* node);
int XMLGetNodeType(xmlNode* node);

// Which document type declaration a file may carry. Every file this program writes, and every
// file it ships, has none. A property list written by another program always names its
// external document type, as in
//   <!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
// that declaration is taken as a name only: nothing it names is loaded, from the network or
// from a file. Under either rule an internal subset (any declaration between [ and ]) is
// damage, so no entity but XML's own five is ever defined, read or expanded.
enum class XmlDocumentType {
  kNone,                      // any <!DOCTYPE is damage
  kPropertyListExternalOnly,  // <!DOCTYPE plist PUBLIC|SYSTEM ...> without a subset is accepted
};

// Parses fileName and checks that the root is named rootName. No network, and no document
// type but the one documentType accepts: a file that declares another (with or without
// entities) is damaged, and no entity but XML's own five is ever read or expanded. 1 with doc
// and node (the root, or its first child when descend) set; 0 on any damage or failure, with
// a debug line and no document left open.
int openXMLFile(const char* fileName, const char* rootName, xmlDoc** doc, xmlNode** node,
                int descend, XmlDocumentType documentType = XmlDocumentType::kNone);
// Parses fileName the same way without checking its root and without a debug line: the whole
// document, or null when it did not parse or holds any damage. Free it with closeXMLFile.
xmlDoc* readWholeXMLFile(const char* fileName,
                         XmlDocumentType documentType = XmlDocumentType::kNone);
void closeXMLFile(xmlDoc* doc);
// Parses fileName like openXMLFile, but a damaged document still gives what came before the
// damage: libxml2 recovers, and every child of the root that it began after the first error
// or the document type (an element whose attributes may be cut, or anything after) is taken
// out. damaged tells whether there was any damage. Null when nothing parsed; a document
// without a root when the root itself came after the damage (always so with a document
// type, which comes first). Time and memory stay in proportion to the file's size. Free it
// with closeXMLFile.
xmlDoc* readXMLFileUpToDamage(const char* fileName, bool* damaged);

// Where one element stands in a file's bytes: from its '<' up to (not including) end, the byte
// after the '>' that ends it.
struct XmlExtent {
  size_t begin;
  size_t end;
};
// The extents of the root's child elements, in document order, of bytes that hold a
// well-formed document in UTF-8 (a byte-order mark may lead). Comments, CDATA sections,
// processing instructions, a document type and '>' inside quoted attribute values are passed
// over as XML reads them. False, with no extents, when the bytes do not read as one document.
bool FindRootChildElements(const std::string& bytes, std::vector<XmlExtent>& extents);

// A file read once: the document parsed from its bytes as openXMLFile parses a file (no
// network, no document type, no entity but XML's own), and each child element of its root as
// the bytes it stood in, so that a reader can write an element back exactly as it was.
// Threads: belongs to the thread that reads the file.
class XmlFileElements {
 public:
  // Reads path and checks that the root is named rootName; Root() is null, with a debug line,
  // when the file is missing, does not read whole or has another root.
  XmlFileElements(const char* path, const char* rootName);
  ~XmlFileElements();
  XmlFileElements(const XmlFileElements&) = delete;
  XmlFileElements& operator=(const XmlFileElements&) = delete;

  xmlNode* Root() const { return root_; }
  // A child element of the root as it stands in the file, from its '<' to the end of its end
  // tag. A file in an encoding other than UTF-8 gives the element as libxml2 writes it in
  // UTF-8, the same element in the encoding this program writes. The namespace declarations
  // the element takes from the root (a prefix, a default namespace) are made on its own start
  // tag, right after its name, so that it reads the same under a root that declares none; an
  // element that takes none comes exactly as it stands. Empty for any other node.
  std::string ElementBytes(const xmlNode* child) const;

 private:
  std::string bytes_;
  xmlDoc* doc_ = nullptr;
  xmlNode* root_ = nullptr;
  // The root's child elements in document order with their extents; empty extents when the
  // bytes are not UTF-8 and each element is written out by libxml2 instead.
  std::vector<const xmlNode*> children_;
  std::vector<XmlExtent> extents_;
};

// Escapes src for an attribute value into dst, which must hold 6 * strlen(src) + 1 bytes.
// Control bytes other than tab, line feed and carriage return become spaces, in src too.
void EscapeStrForXML(char* src, char* dst);
// The same escaping returned as a string (src is left as it is).
std::string EscapeStrForXML(const char* src);
// The escaping of a text, names of files above all: the result is always an attribute
// value XML can hold, and decodeStrNode2 gives the text back exactly (the name's form is
// NameTextForXml). Ordinary text is written as it is.
std::string EscapeStrForXML(const wxString& src);

// Opens file on path for binary output (replacing the file), writes the byte-order mark
// and the XML declaration line, and sets the stream's number format (fixed, 4 decimals,
// decimal point always, '.' whatever the locale). 0 when the file does not open, else 1.
int writeXmlHeaderUTF8(std::ofstream& file, const wxString& path);
int writeXmlHeaderUTF8(std::ofstream& file, const char* path);
// The same mark, line and number format on a stream already open.
void writeXmlHeaderUTF8(std::ostream& out);

#endif  // QZ_COMMON_QZXMLUTILS_H
