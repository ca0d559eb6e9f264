#include "common/QZXmlUtils.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/xmlstring.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <locale>
#include <mutex>
#include <utility>
#include <vector>

#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZNameEncoding.h"
#include "platform/UiHooks.h"

namespace {

// The longest attribute text read, in bytes.
constexpr size_t kMaxAttributeBytes = 8191;

// Looks up an attribute, setting the caller's found flag; the value is freed on scope exit.
class Attribute {
 public:
  Attribute(xmlNode* node, const char* name, int* found) {
    if (found) *found = 0;
    if (node && name) value_ = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (found && value_) *found = 1;
  }
  ~Attribute() {
    if (value_) xmlFree(value_);
  }
  Attribute(const Attribute&) = delete;
  Attribute& operator=(const Attribute&) = delete;

  const char* text() const { return reinterpret_cast<const char*>(value_); }

 private:
  xmlChar* value_ = nullptr;
};

// Leading decimal digits as atoi reads them, clamped to the int range instead of
// overflowing.
int ParseInt(const char* text) {
  if (!text) return 0;
  const long long v = strtoll(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

bool NameIs(xmlNode* node, const char* name) {
  return node->name && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

void BlankControlBytes(std::string& s) {
  for (char& c : s) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 1 && b <= 31 && b != 9 && b != 10 && b != 13) c = ' ';
  }
}

void AppendEscaped(std::string& out, const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    switch (s[i]) {
      case '\t':
        out += "&#x09;";
        break;
      case '\n':
        out += "&#x0A;";
        break;
      case '\r':
        out += "&#x0D;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += s[i];
        break;
    }
  }
}

}  // namespace

xmlChar* decodeStrNode1(xmlNode* node, const char* name) {
  if (!node || !name) return nullptr;
  return xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
}

wxString decodeStrNode2(xmlNode* node, const char* name, int* found) {
  const Attribute value(node, name, found);
  if (!value.text()) return wxString();
  // The limit counts the bytes of the name the text stands for, so a name of any bytes
  // that fits comes back whole.
  return CutToNameBytes(NameFromXmlText(wxString::FromUTF8(value.text())), kMaxAttributeBytes);
}

int decodeIntNode(xmlNode* node, const char* name, int* found) {
  const Attribute value(node, name, found);
  if (!value.text()) return -1;
  return ParseInt(value.text());
}

int decodeBooleanNode(xmlNode* node, const char* name, int* found) {
  const Attribute value(node, name, found);
  const char* t = value.text();
  if (!t) return 0;
  return (strcasecmp(t, "OK") == 0 || strcasecmp(t, "YES") == 0 || strcasecmp(t, "Y") == 0 ||
          strcasecmp(t, "TRUE") == 0)
             ? 1
             : 0;
}

float decodeFloatNode(xmlNode* node, const char* name, int* found) {
  const Attribute value(node, name, found);
  if (!value.text()) return 0.0f;
  return static_cast<float>(strtod(value.text(), nullptr));
}

wxColour decodeColorNode(xmlNode* node, const char* name, int* found) {
  const Attribute value(node, name, found);
  if (!value.text()) return wxColour();
  return getHtmlHexColor(value.text());
}

void getHtmlHexColor(const char* text, unsigned char& r, unsigned char& g, unsigned char& b) {
  r = g = b = 0;
  if (!text || strlen(text) != 7 || text[0] != '#') return;
  r = static_cast<unsigned char>(16 * hex2int(text[1]) + hex2int(text[2]));
  g = static_cast<unsigned char>(16 * hex2int(text[3]) + hex2int(text[4]));
  b = static_cast<unsigned char>(16 * hex2int(text[5]) + hex2int(text[6]));
}

wxColour getHtmlHexColor(const char* text) {
  if (!text) return wxColour();
  unsigned char r, g, b;
  getHtmlHexColor(text, r, g, b);
  return wxColour(r, g, b, wxALPHA_OPAQUE);
}

void XMLGetNodeContentString(xmlNode* node, wxString& out) {
  if (!node) return;
  xmlChar* content = xmlNodeGetContent(node);
  if (!content) return;
  out = wxString::FromUTF8(reinterpret_cast<const char*>(content));
  xmlFree(content);
}

int XMLGetNodeContentInt(xmlNode* node) {
  if (!node) return 0;
  xmlChar* content = xmlNodeGetContent(node);
  if (!content) return 0;
  const int v = ParseInt(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return v;
}

int XMLGetNodeContentBool(xmlNode* node) {
  if (!node) return 0;
  return NameIs(node, "true") ? 1 : 0;
}

int XMLGetNodeType(xmlNode* node) {
  if (!node) return kPlistNodeOther;
  static const struct {
    const char* name;
    int kind;
  } kKinds[] = {
      {"plist", kPlistNodePlist},   {"key", kPlistNodeKey},   {"integer", kPlistNodeInteger},
      {"string", kPlistNodeString}, {"dict", kPlistNodeDict}, {"array", kPlistNodeArray},
      {"date", kPlistNodeDate},     {"data", kPlistNodeData}, {"true", kPlistNodeBool},
      {"false", kPlistNodeBool},    {"real", kPlistNodeReal}};
  for (const auto& k : kKinds) {
    if (NameIs(node, k.name)) return k.kind;
  }
  return kPlistNodeOther;
}

void closeXMLFile(xmlDoc* doc) {
  if (doc) xmlFreeDoc(doc);
}

namespace {

// Where a damaged document's first error left the parse: whether the root existed yet, and
// how many of the root's children had been read whole by then. A count rather than a node,
// so nothing the parser frees later is ever pointed at. The parser context carries it.
struct DamageMark {
  XmlDocumentType documentType = XmlDocumentType::kNone;
  bool seen = false;
  bool rootExisted = false;
  size_t wholeChildren = 0;
};

size_t ChildrenBefore(xmlNode* parent, xmlNode* child) {
  size_t n = 0;
  for (xmlNode* c = parent->children; c && c != child; c = c->next) ++n;
  return n;
}

void MarkDamage(xmlParserCtxtPtr parser) {
  auto* mark = parser ? static_cast<DamageMark*>(parser->_private) : nullptr;
  if (!mark || mark->seen) return;
  mark->seen = true;
  xmlNode* root = parser->myDoc ? xmlDocGetRootElement(parser->myDoc) : nullptr;
  mark->rootExisted = root != nullptr;
  if (!root) return;
  // The child of the root being read when the damage came (its start tag may be cut) is
  // not whole, nor is anything after it.
  xmlNode* open = parser->node;
  while (open && open->parent && open->parent != root) open = open->parent;
  const bool childOpen = open && open != root && open->parent == root;
  mark->wholeChildren = ChildrenBefore(root, childOpen ? open : nullptr);
}

void MarkFirstError(void* context, xmlErrorPtr error) {
  if (!error) return;
  // An entity nobody declared is only a warning to libxml2 once a document type names an
  // external subset; it is never expanded either way, and a file that uses one is damaged.
  if (error->level < XML_ERR_ERROR && error->code != XML_WAR_UNDECLARED_ENTITY) return;
  MarkDamage(static_cast<xmlParserCtxtPtr>(context));
}

// The declaration just read ends here, with no internal subset: libxml2 calls
// RefuseDocumentType with the input on the first character after the external id, and only
// an opening [ would go on to declarations.
bool DeclarationEndsWithoutSubset(xmlParserCtxtPtr parser) {
  const xmlChar* cur = parser->input ? parser->input->cur : nullptr;
  return cur && *cur == '>';
}

bool AcceptedDocumentType(xmlParserCtxtPtr parser, const DamageMark& mark, const xmlChar* name,
                          const xmlChar* publicId, const xmlChar* systemId) {
  if (mark.documentType != XmlDocumentType::kPropertyListExternalOnly) return false;
  return name && xmlStrcmp(name, reinterpret_cast<const xmlChar*>("plist")) == 0 &&
         (publicId || systemId) && DeclarationEndsWithoutSubset(parser);
}

// Every file this program writes or ships has no document type: a file that declares one
// (but the external name its rule accepts) is damaged where the declaration begins. The
// parse stops there, before libxml2 reads any declaration of it, so no entity is ever
// defined, expanded or loaded and the reading stays in proportion to the file. An accepted
// declaration leaves no trace in the document: nothing is taken from it.
void RefuseDocumentType(void* context, const xmlChar* name, const xmlChar* publicId,
                        const xmlChar* systemId) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  auto* mark = static_cast<DamageMark*>(parser->_private);
  if (mark && AcceptedDocumentType(parser, *mark, name, publicId, systemId)) return;
  MarkDamage(parser);
  parser->wellFormed = 0;
  xmlStopParser(parser);
}

void FreeChildrenAfter(xmlNode* parent, size_t kept) {
  xmlNode* child = parent->children;
  for (size_t i = 0; child && i < kept; ++i) child = child->next;
  while (child) {
    xmlNode* next = child->next;
    xmlUnlinkNode(child);
    xmlFreeNode(child);
    child = next;
  }
}

// Parses fileName the one way every reader does: no network, no document type but the one
// mark's rule accepts, never an external subset loaded, no entity but XML's own five and
// character references, libxml2's messages replaced by the callers' debug lines. Reading
// goes on past the first damage only so that what came whole before it is in the tree; the
// returned document (null when nothing parsed) still holds what came after, for the caller
// to cut. damaged tells whether there was any damage.
xmlDoc* ParseWithoutDocumentType(const char* fileName, DamageMark* mark, bool* damaged) {
  *damaged = false;
  xmlParserCtxtPtr parser = xmlNewParserCtxt();
  if (!parser) return nullptr;
  parser->_private = mark;
  parser->sax->serror = MarkFirstError;
  parser->sax->internalSubset = RefuseDocumentType;
  parser->sax->externalSubset = nullptr;
  xmlDoc* doc = xmlCtxtReadFile(
      parser, fileName, nullptr,
      XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  *damaged = mark->seen || !parser->wellFormed;
  xmlFreeParserCtxt(parser);
  return doc;
}

}  // namespace

xmlDoc* readWholeXMLFile(const char* fileName, XmlDocumentType documentType) {
  if (!fileName) return nullptr;
  DamageMark mark;
  mark.documentType = documentType;
  bool damaged = false;
  xmlDoc* parsed = ParseWithoutDocumentType(fileName, &mark, &damaged);
  if (parsed && !damaged) return parsed;
  closeXMLFile(parsed);
  return nullptr;
}

int openXMLFile(const char* fileName, const char* rootName, xmlDoc** doc, xmlNode** node,
                int descend, XmlDocumentType documentType) {
  if (!fileName || !rootName || !doc || !node) return 0;
  *node = nullptr;
  *doc = nullptr;
  xmlDoc* parsed = readWholeXMLFile(fileName, documentType);
  if (!parsed) {
    printdebugstring("error: XML not parsed successfully '%s'", fileName);
    return 0;
  }
  xmlNode* root = xmlDocGetRootElement(parsed);
  if (!root) {
    printdebugstring("error: XML is empty '%s'", fileName);
    xmlFreeDoc(parsed);
    return 0;
  }
  if (!NameIs(root, rootName)) {
    printdebugstring("error: XML root node is NOT '%s' in '%s'", rootName, fileName);
    xmlFreeDoc(parsed);
    return 0;
  }
  *doc = parsed;
  *node = descend ? root->children : root;
  return 1;
}

xmlDoc* readXMLFileUpToDamage(const char* fileName, bool* damaged) {
  if (damaged) *damaged = false;
  if (!fileName) return nullptr;
  DamageMark mark;
  bool broken = false;
  xmlDoc* doc = ParseWithoutDocumentType(fileName, &mark, &broken);
  if (damaged) *damaged = broken;
  if (!doc || !mark.seen) return doc;
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root && !mark.rootExisted) {
    xmlUnlinkNode(root);
    xmlFreeNode(root);
  } else if (root) {
    FreeChildrenAfter(root, mark.wholeChildren);
  }
  return doc;
}

void EscapeStrForXML(char* src, char* dst) {
  if (!dst) return;
  if (!src) {
    dst[0] = '\0';
    return;
  }
  for (char* p = src; *p; ++p) {
    const unsigned char b = static_cast<unsigned char>(*p);
    if (b >= 1 && b <= 31 && b != 9 && b != 10 && b != 13) *p = ' ';
  }
  std::string escaped;
  const size_t n = strlen(src);
  escaped.reserve(n);
  AppendEscaped(escaped, src, n);
  memcpy(dst, escaped.c_str(), escaped.size() + 1);
}

std::string EscapeStrForXML(const char* src) {
  if (!src) return std::string();
  std::string text(src);
  BlankControlBytes(text);
  std::string escaped;
  escaped.reserve(text.size());
  AppendEscaped(escaped, text.data(), text.size());
  return escaped;
}

std::string EscapeStrForXML(const wxString& src) {
  const std::string text = NameTextForXml(src);
  std::string escaped;
  escaped.reserve(text.size());
  AppendEscaped(escaped, text.data(), text.size());
  return escaped;
}

int writeXmlHeaderUTF8(std::ofstream& file, const char* path) {
  if (!path) return 0;
  file.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!file.is_open()) return 0;
  writeXmlHeaderUTF8(file);
  return 1;
}

void writeXmlHeaderUTF8(std::ostream& out) {
  // XML numbers always use '.', whatever the user's locale.
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.setf(std::ios::showpoint);
  out.precision(4);
  out << "\xEF\xBB\xBF"
      << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";
}

int writeXmlHeaderUTF8(std::ofstream& file, const wxString& path) {
  // The whole path is used: a shortened one would name another file.
  const wxScopedCharBuffer utf8 = path.utf8_str();
  if (!utf8.data() || utf8.length() == 0) return 0;
  return writeXmlHeaderUTF8(file, utf8.data());
}
