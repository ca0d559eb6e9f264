#include "common/QZXmlUtils.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/xmlstring.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <iterator>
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
// bytes, when given, are the file's, read by the caller; fileName then only names them.
xmlDoc* ParseWithoutDocumentType(const char* fileName, const std::string* bytes, DamageMark* mark,
                                 bool* damaged) {
  *damaged = false;
  xmlParserCtxtPtr parser = xmlNewParserCtxt();
  if (!parser) return nullptr;
  parser->_private = mark;
  parser->sax->serror = MarkFirstError;
  parser->sax->internalSubset = RefuseDocumentType;
  parser->sax->externalSubset = nullptr;
  const int options =
      XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDoc* doc = nullptr;
  if (!bytes) {
    doc = xmlCtxtReadFile(parser, fileName, nullptr, options);
  } else if (bytes->size() <= static_cast<size_t>(INT_MAX)) {
    doc = xmlCtxtReadMemory(parser, bytes->data(), static_cast<int>(bytes->size()), fileName,
                            nullptr, options);
  } else {
    parser->wellFormed = 0;  // larger than libxml2 reads from memory
  }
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
  xmlDoc* parsed = ParseWithoutDocumentType(fileName, nullptr, &mark, &damaged);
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

namespace {

// A scan of a well-formed document's bytes, one markup construct at a time.
class MarkupScanner {
 public:
  explicit MarkupScanner(const std::string& bytes) : s_(bytes) {}

  bool Scan(std::vector<XmlExtent>& extents) {
    if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    int depth = 0;
    bool rootSeen = false;
    size_t childBegin = 0;
    for (;;) {
      pos_ = s_.find('<', pos_);
      if (pos_ == std::string::npos) return false;  // the root never closed, or never came
      const size_t begin = pos_;
      if (Starts("<!--")) {
        if (!SkipPast("-->", 4)) return false;
      } else if (Starts("<![CDATA[")) {
        if (depth == 0 || !SkipPast("]]>", 9)) return false;
      } else if (Starts("<?")) {
        if (!SkipPast("?>", 2)) return false;
      } else if (Starts("<!")) {
        if (depth > 0 || rootSeen || !SkipDocumentType()) return false;
      } else if (Starts("</")) {
        if (depth == 0) return false;
        pos_ = s_.find('>', pos_);
        if (pos_ == std::string::npos) return false;
        ++pos_;
        --depth;
        if (depth == 1) extents.push_back({childBegin, pos_});
        if (depth == 0) return true;
      } else {
        bool empty = false;
        if (!SkipStartTag(empty)) return false;
        if (depth == 0 && rootSeen) return false;  // a second root
        rootSeen = true;
        if (depth == 1) childBegin = begin;
        if (!empty) {
          ++depth;
        } else if (depth == 1) {
          extents.push_back({begin, pos_});
        } else if (depth == 0) {
          return true;  // an empty root
        }
      }
    }
  }

 private:
  bool Starts(const char* text) const { return s_.compare(pos_, std::strlen(text), text) == 0; }

  // Moves past the first end after the opening of `skip` bytes; false when there is none.
  bool SkipPast(const char* end, size_t skip) {
    const size_t at = s_.find(end, pos_ + skip);
    if (at == std::string::npos) return false;
    pos_ = at + std::strlen(end);
    return true;
  }

  // A start tag: up to its '>', a quoted value holding any '>' it likes.
  bool SkipStartTag(bool& empty) {
    char quote = 0;
    for (size_t i = pos_ + 1; i < s_.size(); ++i) {
      const char c = s_[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        empty = s_[i - 1] == '/';
        pos_ = i + 1;
        return true;
      }
    }
    return false;
  }

  // <!DOCTYPE ...>, its internal subset's declarations, comments and instructions included.
  bool SkipDocumentType() {
    char quote = 0;
    int brackets = 0;
    for (size_t i = pos_ + 2; i < s_.size(); ++i) {
      const char c = s_[i];
      if (quote) {
        if (c == quote) quote = 0;
        continue;
      }
      if (brackets > 0 && s_.compare(i, 4, "<!--") == 0) {
        const size_t end = s_.find("-->", i + 4);
        if (end == std::string::npos) return false;
        i = end + 2;
      } else if (brackets > 0 && s_.compare(i, 2, "<?") == 0) {
        const size_t end = s_.find("?>", i + 2);
        if (end == std::string::npos) return false;
        i = end + 1;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        --brackets;
      } else if (c == '>' && brackets == 0) {
        pos_ = i + 1;
        return true;
      }
    }
    return false;
  }

  const std::string& s_;
  size_t pos_ = 0;
};

bool ReadFileBytes(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Bytes the scan can take as they are: UTF-8, which is what this program writes.
bool ReadsAsUtf8(const std::string& bytes, const xmlDoc* doc) {
  if (bytes.compare(0, 2, "\xFE\xFF") == 0 || bytes.compare(0, 2, "\xFF\xFE") == 0) return false;
  if (!bytes.empty() && bytes[0] == '\0') return false;
  return !doc->encoding ||
         xmlStrcasecmp(doc->encoding, reinterpret_cast<const xmlChar*>("UTF-8")) == 0;
}

// The namespace declarations an element takes from outside itself: for each name in it (its
// own, its descendants', their attributes') bound by a declaration that none of them makes,
// that declaration, once, in the order first used. XML's own "xml" prefix needs none.
std::vector<const xmlNs*> OuterNamespacesUsed(const xmlNode* element) {
  std::vector<const xmlNs*> inside;
  std::vector<const xmlNode*> elements;
  std::vector<const xmlNode*> pending = {element};
  while (!pending.empty()) {
    const xmlNode* node = pending.back();
    pending.pop_back();
    elements.push_back(node);
    for (const xmlNs* ns = node->nsDef; ns; ns = ns->next) inside.push_back(ns);
    // Pushed in reverse, so that the walk meets the elements in document order.
    std::vector<const xmlNode*> children;
    for (const xmlNode* child = node->children; child; child = child->next) {
      if (child->type == XML_ELEMENT_NODE) children.push_back(child);
    }
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  std::vector<const xmlNs*> outer;
  auto use = [&](const xmlNs* ns) {
    if (!ns || std::find(inside.begin(), inside.end(), ns) != inside.end()) return;
    if (ns->prefix && xmlStrcmp(ns->prefix, reinterpret_cast<const xmlChar*>("xml")) == 0) return;
    if (std::find(outer.begin(), outer.end(), ns) == outer.end()) outer.push_back(ns);
  };
  for (const xmlNode* node : elements) {
    use(node->ns);
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
      use(attribute->ns);
    }
  }
  return outer;
}

// The element's text with the declarations it takes from outside made on its own start tag,
// right after its name: it then means the same wherever it is written. An element that takes
// none stays exactly as it was.
std::string WithOuterNamespaces(std::string element, const xmlNode* node) {
  const std::vector<const xmlNs*> outer = OuterNamespacesUsed(node);
  if (outer.empty() || element.empty() || element[0] != '<') return element;
  std::string declarations;
  for (const xmlNs* ns : outer) {
    declarations += " xmlns";
    if (ns->prefix) {
      declarations += ':';
      declarations += reinterpret_cast<const char*>(ns->prefix);
    }
    declarations += "=\"";
    // The parser keeps an ampersand of a value it substitutes no entity in as "&#38;".
    std::string href = ns->href ? reinterpret_cast<const char*>(ns->href) : "";
    for (size_t at = href.find("&#38;"); at != std::string::npos; at = href.find("&#38;", at + 1)) {
      href.replace(at, 5, "&");
    }
    AppendEscaped(declarations, href.data(), href.size());
    declarations += '"';
  }
  const size_t nameEnd = element.find_first_of(" \t\r\n/>", 1);
  element.insert(nameEnd == std::string::npos ? element.size() : nameEnd, declarations);
  return element;
}

std::string ElementAsLibxmlWritesIt(xmlDoc* doc, const xmlNode* node) {
  xmlBufferPtr buffer = xmlBufferCreate();
  if (!buffer) return std::string();
  xmlNodeDump(buffer, doc, const_cast<xmlNode*>(node), 0, 0);
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                   static_cast<size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return text;
}

}  // namespace

bool FindRootChildElements(const std::string& bytes, std::vector<XmlExtent>& extents) {
  extents.clear();
  MarkupScanner scanner(bytes);
  if (scanner.Scan(extents)) return true;
  extents.clear();
  return false;
}

XmlFileElements::XmlFileElements(const char* path, const char* rootName) {
  if (!path || !rootName) return;
  if (!ReadFileBytes(path, bytes_)) {
    printdebugstring("error: XML file could not be read '%s'", path);
    return;
  }
  DamageMark mark;
  bool damaged = false;
  doc_ = ParseWithoutDocumentType(path, &bytes_, &mark, &damaged);
  if (!doc_ || damaged) {
    printdebugstring("error: XML not parsed successfully '%s'", path);
    return;
  }
  xmlNode* root = xmlDocGetRootElement(doc_);
  if (!root) {
    printdebugstring("error: XML is empty '%s'", path);
    return;
  }
  if (!NameIs(root, rootName)) {
    printdebugstring("error: XML root node is NOT '%s' in '%s'", rootName, path);
    return;
  }
  root_ = root;
  for (const xmlNode* child = root->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) children_.push_back(child);
  }
  // The scan and the parser read the same bytes, so they find the same elements; should they
  // ever not, every element is written out by libxml2.
  if (!ReadsAsUtf8(bytes_, doc_) || !FindRootChildElements(bytes_, extents_) ||
      extents_.size() != children_.size()) {
    extents_.clear();
  }
}

XmlFileElements::~XmlFileElements() { closeXMLFile(doc_); }

std::string XmlFileElements::ElementBytes(const xmlNode* child) const {
  const auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return std::string();
  if (extents_.empty()) return WithOuterNamespaces(ElementAsLibxmlWritesIt(doc_, child), child);
  const XmlExtent& extent = extents_[static_cast<size_t>(it - children_.begin())];
  return WithOuterNamespaces(bytes_.substr(extent.begin, extent.end - extent.begin), child);
}

xmlDoc* readXMLFileUpToDamage(const char* fileName, bool* damaged) {
  if (damaged) *damaged = false;
  if (!fileName) return nullptr;
  DamageMark mark;
  bool broken = false;
  xmlDoc* doc = ParseWithoutDocumentType(fileName, nullptr, &mark, &broken);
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
