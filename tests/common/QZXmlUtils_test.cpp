/*
 * Exercises the XML helpers in both directions: opening and checking a document, reading typed
 * attributes and property-list nodes, escaping text, and writing a file header. The XmlFile and
 * NameAttribute fixtures write text to a temporary folder, open it with openXMLFile and keep the
 * document until the test ends, since the nodes read from it belong to it. Later tests feed in
 * damaged files and document types, and compare what readXMLFileUpToDamage keeps with what
 * openXMLFile and readWholeXMLFile refuse. Expected text is given as UTF-8 bytes, so the results
 * do not hang on the encoding of the source.
 */
#include "common/QZXmlUtils.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <locale>
#include <string>
#include <vector>

#include "common/QZFileSystem.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/HostileXml.h"
#include "fixtures/TempDir.h"
#include "platform/UiHooks.h"

using kova::test::ReadFileBytes;
using kova::test::TempDir;

namespace {

wxString W(const std::string& utf8) {
  return wxString::FromUTF8(utf8.c_str());
}

// A parsed document of one test, freed at the end.
class XmlFile : public testing::Test {
 protected:
  // The nodes that Open returns point into doc_, so they stay valid until this runs. A test that
  // never got a document leaves doc_ null, which closeXMLFile accepts.
  ~XmlFile() override { closeXMLFile(doc_); }

  // Writes the text to a file and opens it, checking the root; returns the root element.
  xmlNode* Open(const std::string& text, const char* root = "r") {
    // The file name and doc_ are the same for each call, so a test opens one document. A failed
    // open is recorded without stopping the test, which is why callers check the returned node
    // with ASSERT_NE first.
    const std::string path = dir_.write("doc.xml", text);
    xmlNode* node = nullptr;
    EXPECT_EQ(openXMLFile(path.c_str(), root, &doc_, &node, 0), 1);
    return node;
  }

  TempDir dir_;
  xmlDoc* doc_ = nullptr;
};

// Finds the first child element of that name, passing over text nodes. A null parent gives null,
// so calls can be chained without a check after each step.
xmlNode* Child(xmlNode* parent, const char* name) {
  for (xmlNode* n = parent ? parent->children : nullptr; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && strcmp(reinterpret_cast<const char*>(n->name), name) == 0)
      return n;
  }
  return nullptr;
}

}  // namespace

TEST_F(XmlFile, StringReaders) {
  xmlNode* root = Open(
      "<r name=\"Caf&#233; &lt;1&gt; &amp; &quot;x&quot;\" empty=\"\" "
      "utf=\"\xE2\x82\xAC\"/>");
  ASSERT_NE(root, nullptr);
  // Starting from -1, a value that neither 0 nor 1 matches, shows that the reader really wrote the
  // flag. The flag is what tells an empty attribute from an absent one, as both give an empty
  // string.
  int found = -1;
  EXPECT_EQ(decodeStrNode2(root, "name", &found), W("Caf\xC3\xA9 <1> & \"x\""));
  EXPECT_EQ(found, 1);
  EXPECT_EQ(decodeStrNode2(root, "utf", nullptr), W("\xE2\x82\xAC"));
  EXPECT_TRUE(decodeStrNode2(root, "empty", &found).empty());
  EXPECT_EQ(found, 1);
  EXPECT_TRUE(decodeStrNode2(root, "absent", &found).empty());
  EXPECT_EQ(found, 0);

  // This form hands back a string that the caller owns and must release with xmlFree. Null stands
  // for an absent attribute, and a null node is accepted too.
  xmlChar* raw = decodeStrNode1(root, "utf");
  ASSERT_NE(raw, nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(raw), "\xE2\x82\xAC");
  xmlFree(raw);
  EXPECT_EQ(decodeStrNode1(root, "absent"), nullptr);
  EXPECT_EQ(decodeStrNode1(nullptr, "utf"), nullptr);
}

TEST_F(XmlFile, LongStringIsCutAt8191BytesOnCharacterBoundary) {
  std::string ascii(9000, 'a');
  std::string accented;
  // Each character takes two bytes, so 4500 of them make 9000 bytes, the same length as the plain
  // value and well over the limit.
  for (int i = 0; i < 4500; ++i) accented += "\xC3\xA9";
  xmlNode* root = Open("<r ascii=\"" + ascii + "\" accented=\"" + accented + "\"/>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(decodeStrNode2(root, "ascii", nullptr), W(ascii.substr(0, 8191)));
  // 8191 bytes would split the 4096th two-byte character: 4095 characters remain.
  const wxString cut = decodeStrNode2(root, "accented", nullptr);
  EXPECT_EQ(cut.length(), 4095u);
  EXPECT_EQ(cut, W(accented.substr(0, 8190)));
}

TEST_F(XmlFile, IntegerReader) {
  xmlNode* root =
      Open("<r n=\"42\" neg=\"-7\" word=\"abc\" mixed=\"12abc\" big=\"99999999999\" e=\"\"/>");
  ASSERT_NE(root, nullptr);
  struct Case {
    const char* name;
    int value;
    int found;
  };
  // The flag says that the attribute exists, not that it holds a number: "abc" gives 0 with the
  // flag at 1. Digits before other text count, so "12abc" gives 12, and a value too large stops at
  // 2147483647 instead of wrapping. An absent attribute gives -1, unlike the float reader's 0.
  const Case cases[] = {{"n", 42, 1}, {"neg", -7, 1},    {"word", 0, 1},        {"mixed", 12, 1},
                        {"e", 0, 1},  {"absent", -1, 0}, {"big", 2147483647, 1}};
  for (const Case& c : cases) {
    int found = -1;
    EXPECT_EQ(decodeIntNode(root, c.name, &found), c.value) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
  }
  EXPECT_EQ(decodeIntNode(root, "n", nullptr), 42);
}

TEST_F(XmlFile, BooleanReader) {
  xmlNode* root = Open(
      "<r a=\"y\" b=\"ok\" c=\"True\" d=\"YES\" e=\"1\" f=\"on\" g=\"no\" h=\"\" i=\"yes \"/>");
  ASSERT_NE(root, nullptr);
  // Case does not matter, but the whole value has to match: "yes " with its trailing space is
  // false, and so are "1" and "on". The flag stays 1 for those, because the attribute is there.
  const std::pair<const char*, int> cases[] = {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 0},
                                               {"f", 0}, {"g", 0}, {"h", 0}, {"i", 0}};
  for (const auto& c : cases) {
    int found = -1;
    EXPECT_EQ(decodeBooleanNode(root, c.first, &found), c.second) << c.first;
    EXPECT_EQ(found, 1);
  }
  int found = -1;
  EXPECT_EQ(decodeBooleanNode(root, "absent", &found), 0);
  EXPECT_EQ(found, 0);
}

TEST_F(XmlFile, FloatReader) {
  xmlNode* root = Open("<r f=\"2.5\" neg=\"-0.125\" word=\"x\" exp=\"1e3\"/>");
  ASSERT_NE(root, nullptr);
  int found = -1;
  EXPECT_FLOAT_EQ(decodeFloatNode(root, "f", &found), 2.5f);
  EXPECT_EQ(found, 1);
  EXPECT_FLOAT_EQ(decodeFloatNode(root, "neg", nullptr), -0.125f);
  EXPECT_FLOAT_EQ(decodeFloatNode(root, "exp", nullptr), 1000.0f);
  // A word and an absent attribute both read as 0, so a caller who needs to tell them apart has to
  // look at the flag.
  EXPECT_EQ(decodeFloatNode(root, "word", &found), 0.0f);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(decodeFloatNode(root, "absent", &found), 0.0f);
  EXPECT_EQ(found, 0);
}

TEST_F(XmlFile, ColourReader) {
  xmlNode* root = Open("<r c=\"#ff8000\" bad=\"red\"/>");
  ASSERT_NE(root, nullptr);
  int found = -1;
  // Each pair of hex digits is one component: ff is 255, 80 is 8 * 16 = 128 and 00 is 0. The alpha
  // is not in the text and comes out opaque.
  const wxColour c = decodeColorNode(root, "c", &found);
  EXPECT_EQ(found, 1);
  ASSERT_TRUE(c.IsOk());
  EXPECT_EQ(c.Red(), 255);
  EXPECT_EQ(c.Green(), 128);
  EXPECT_EQ(c.Blue(), 0);
  EXPECT_EQ(c.Alpha(), 255);
  // An unreadable value gives a valid opaque black, while an absent attribute gives a colour whose
  // IsOk() is false. Code that falls back to a default colour can therefore do so for the absent
  // one alone.
  const wxColour bad = decodeColorNode(root, "bad", &found);
  ASSERT_TRUE(bad.IsOk());
  EXPECT_EQ(bad, wxColour(0, 0, 0, 255));
  EXPECT_FALSE(decodeColorNode(root, "absent", &found).IsOk());
  EXPECT_EQ(found, 0);
}

TEST(HtmlHexColor, Components) {
  struct Case {
    const char* text;
    int r, g, b;
  };
  // Without the leading '#', or with five or seven digits, the whole colour becomes zero. With the
  // right length, a pair that is not hexadecimal zeroes its own component and leaves the others:
  // "#gg8000" gives 0, 128, 0.
  const Case cases[] = {{"#ff8000", 255, 128, 0}, {"#FF8000", 255, 128, 0},
                        {"#0a0B0c", 10, 11, 12},  {"ff8000", 0, 0, 0},
                        {"#ff800", 0, 0, 0},      {"#ff80000", 0, 0, 0},
                        {"#gg8000", 0, 128, 0},   {"", 0, 0, 0}};
  for (const Case& c : cases) {
    // The components start at 1 so that an expected 0 proves they were written, also for text that
    // is refused.
    unsigned char r = 1, g = 1, b = 1;
    getHtmlHexColor(c.text, r, g, b);
    EXPECT_EQ(r, c.r) << c.text;
    EXPECT_EQ(g, c.g) << c.text;
    EXPECT_EQ(b, c.b) << c.text;
  }
  unsigned char r = 1, g = 1, b = 1;
  getHtmlHexColor(nullptr, r, g, b);
  EXPECT_EQ(r + g + b, 0);

  // The form that returns a wxColour keeps the same split as the attribute reader: malformed text
  // is opaque black, a null pointer is an invalid colour.
  EXPECT_EQ(getHtmlHexColor("#ff800"), wxColour(0, 0, 0, 255));
  EXPECT_EQ(getHtmlHexColor("#102030"), wxColour(16, 32, 48, 255));
  EXPECT_FALSE(getHtmlHexColor(nullptr).IsOk());
}

TEST_F(XmlFile, PropertyListHelpers) {
  // There is no white space between the elements, since each gap would add a text node to the dict
  // and shift the indexes used below.
  xmlNode* plist = Open(
      "<plist version=\"1.0\"><dict><key>Track ID</key><integer>1234</integer>"
      "<key>Name</key><string>Caf\xC3\xA9 &amp; Bar</string><key>Kind</key><true/>"
      "<key>Gone</key><false/><array/><date>2020-01-01T00:00:00Z</date><data>AA==</data>"
      "<real>1.5</real><integer>x7</integer><other/></dict></plist>",
      "plist");
  ASSERT_NE(plist, nullptr);
  EXPECT_EQ(XMLGetNodeType(plist), 100);
  xmlNode* dict = Child(plist, "dict");
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(XMLGetNodeType(dict), 4);

  std::vector<int> kinds;
  std::vector<xmlNode*> nodes;
  for (xmlNode* n = dict->children; n; n = n->next) {
    kinds.push_back(XMLGetNodeType(n));
    nodes.push_back(n);
  }
  // The codes follow the element names: key 1, integer 2, string 3, array 5, date 6, data 7, real
  // 9, and 0 for a name that is not known. The elements true and false share 8, so their value has
  // to come from XMLGetNodeContentBool.
  EXPECT_EQ(kinds, (std::vector<int>{1, 2, 1, 3, 1, 8, 1, 8, 5, 6, 7, 9, 2, 0}));
  ASSERT_EQ(nodes.size(), 14u);

  wxString text = "unchanged";
  XMLGetNodeContentString(nodes[0], text);
  EXPECT_EQ(text, "Track ID");
  EXPECT_EQ(XMLGetNodeContentInt(nodes[1]), 1234);
  XMLGetNodeContentString(nodes[3], text);
  EXPECT_EQ(text, W("Caf\xC3\xA9 & Bar"));
  EXPECT_EQ(XMLGetNodeContentBool(nodes[5]), 1);
  EXPECT_EQ(XMLGetNodeContentBool(nodes[7]), 0);
  // A number is not taken as a truth value: the integer 1234 reads as 0 here.
  EXPECT_EQ(XMLGetNodeContentBool(nodes[1]), 0);
  EXPECT_EQ(XMLGetNodeContentInt(nodes[12]), 0);  // no leading digits
  EXPECT_EQ(XMLGetNodeContentInt(nodes[8]), 0);   // empty

  // A null node leaves the caller's string as it was, whereas the readers that return a value give
  // 0. A caller that reuses one string for several nodes would otherwise see the previous text
  // without noticing.
  text = "unchanged";
  XMLGetNodeContentString(nullptr, text);
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(XMLGetNodeContentInt(nullptr), 0);
  EXPECT_EQ(XMLGetNodeContentBool(nullptr), 0);
  EXPECT_EQ(XMLGetNodeType(nullptr), 0);
}

TEST(OpenXmlFile, RootAndFirstChild) {
  TempDir dir;
  const std::string path =
      dir.write("prefs.xml", "<preferences version=\"100\"><item/></preferences>");
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  ASSERT_EQ(openXMLFile(path.c_str(), "preferences", &doc, &node, 0), 1);
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(node->name), "preferences");
  closeXMLFile(doc);

  // The last argument chooses the node handed back: 0 gives the root, 1 its first child. The
  // document still has to be closed through doc, never through the node.
  ASSERT_EQ(openXMLFile(path.c_str(), "preferences", &doc, &node, 1), 1);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(node->name), "item");
  closeXMLFile(doc);
  closeXMLFile(nullptr);
}

TEST(OpenXmlFile, RootMismatchNamesBoth) {
  TempDir dir;
  const std::string path = dir.write("prefs.xml", "<settings version=\"100\"/>");
  xmlDoc* doc = nullptr;
  xmlNode* node = reinterpret_cast<xmlNode*>(&doc);  // must be reset
  testing::internal::CaptureStdout();
  EXPECT_EQ(openXMLFile(path.c_str(), "preferences", &doc, &node, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "-- qnt: error: XML root node is NOT 'preferences' in '" + path + "'\n");
  // The file did parse here, yet both outputs are null after the mismatch, so a caller has nothing
  // to close when the result is 0.
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(doc, nullptr);
}

TEST(OpenXmlFile, UnparsableAndMissingFiles) {
  TempDir dir;
  // The end tag of r does not match the open element, which makes this a parse error. The empty
  // file and the missing one print the same message, so the text alone does not tell the three
  // apart.
  const std::string broken = dir.write("broken.xml", "<r><unclosed></r>");
  const std::string empty = dir.write("empty.xml", "");
  const std::string missing = dir.file("missing.xml");
  for (const std::string& path : {broken, empty, missing}) {
    xmlDoc* doc = nullptr;
    xmlNode* node = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(openXMLFile(path.c_str(), "r", &doc, &node, 0), 0) << path;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "-- qnt: error: XML not parsed successfully '" + path + "'\n");
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(node, nullptr);
  }
}

TEST(OpenXmlFile, NullArgumentsFail) {
  TempDir dir;
  const std::string path = dir.write("a.xml", "<r/>");
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  EXPECT_EQ(openXMLFile(nullptr, "r", &doc, &node, 0), 0);
  EXPECT_EQ(openXMLFile(path.c_str(), nullptr, &doc, &node, 0), 0);
  EXPECT_EQ(openXMLFile(path.c_str(), "r", nullptr, &node, 0), 0);
  EXPECT_EQ(openXMLFile(path.c_str(), "r", &doc, nullptr, 0), 0);
}

// The program writes no document type: a file with one is not read, and nothing it names is.
TEST(OpenXmlFile, RefusesADocumentTypeAndLoadsNothingItNames) {
  TempDir dir;
  const std::string secret = dir.write("secret.txt", "SECRET");
  // Were this file loaded, r would gain an attribute it does not have in the document; were the
  // entity expanded, v would hold the text of the other file.
  dir.write("defaults.dtd", "<!ATTLIST r injected CDATA \"from-dtd\">");
  const std::string path =
      dir.write("doc.xml",
                "<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"defaults.dtd\" [\n"
                "<!ENTITY x SYSTEM \"file://" +
                    secret + "\">\n]>\n<r><v>&x;</v></r>");
  xmlDoc* doc = nullptr;
  xmlNode* root = nullptr;
  int opened = -1;
  const std::string printed = kova::test::StdoutOf([&] { opened = openXMLFile(path.c_str(), "r", &doc, &root, 0); });
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(doc, nullptr);
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(printed, "-- qnt: error: XML not parsed successfully '" + path + "'\n");
  closeXMLFile(doc);
}

TEST(EscapeForXml, ReplacesMarkupCharacters) {
  char src[] = "a<b & \"c\"";
  // The longest replacements, such as &quot; and &#x09;, take six bytes for one, so six times the
  // length plus the terminator is enough for whatever the source holds. The caller has to provide
  // that room, as the function is given no size.
  char dst[6 * sizeof(src) + 1];
  EscapeStrForXML(src, dst);
  EXPECT_STREQ(dst, "a&lt;b &amp; &quot;c&quot;");
}

TEST(EscapeForXml, FullTable) {
  struct Case {
    const char* src;
    const char* expected;
  };
  const Case cases[] = {
      {"\t", "&#x09;"},
      {"\n", "&#x0A;"},
      {"\r", "&#x0D;"},
      {"\"", "&quot;"},
      {"&", "&amp;"},
      {"'", "&#39;"},
      {"<", "&lt;"},
      {">", "&gt;"},
      {"\x01\x1F\x7F", "  \x7F"},      // control bytes become spaces; DEL stays
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},  // UTF-8 sequences pass unchanged
      {"", ""},
  };
  for (const Case& c : cases) {
    // The buffer form takes a writable source and may change it, so the literal is copied first.
    // The string form on the last line works on the literal itself.
    std::vector<char> src(c.src, c.src + strlen(c.src) + 1);
    // Filling the target with '#' makes a missing terminator show up as extra characters in the
    // comparison. For the empty source the buffer is one byte, just enough for the terminator.
    std::vector<char> dst(6 * strlen(c.src) + 1, '#');
    EscapeStrForXML(src.data(), dst.data());
    EXPECT_STREQ(dst.data(), c.expected);
    EXPECT_EQ(EscapeStrForXML(c.src), c.expected);
  }
}

TEST(EscapeForXml, BlanksControlBytesInSourceToo) {
  char src[] = "\x01x\x09";
  char dst[6 * 3 + 1];
  EscapeStrForXML(src, dst);
  EXPECT_STREQ(dst, " x&#x09;");
  // The control byte was overwritten with a space in the source as well, while the tab was escaped
  // in the output alone. A caller must not pass this form text it still needs unchanged.
  EXPECT_STREQ(src, " x\t");
}

TEST(EscapeForXml, WorstCaseFitsSixTimesPlusOne) {
  const std::string quotes(50, '"');
  std::vector<char> src(quotes.begin(), quotes.end());
  src.push_back('\0');
  // Fifty quotes become 50 * 6 = 300 bytes, and the terminator fills the last of the 301, so
  // nothing is left over to hide a write past the end.
  std::vector<char> dst(6 * quotes.size() + 1);  // heap, so an overrun is caught
  EscapeStrForXML(src.data(), dst.data());
  std::string expected;
  for (size_t i = 0; i < quotes.size(); ++i) expected += "&quot;";
  EXPECT_EQ(std::string(dst.data()), expected);
}

TEST(EscapeForXml, StringFormsLeaveSourceAlone) {
  const char src[] = "\x02<\xE2\x82\xAC";
  EXPECT_EQ(EscapeStrForXML(src), " &lt;\xE2\x82\xAC");
  EXPECT_EQ(src[0], '\x02');
  EXPECT_EQ(EscapeStrForXML(W("\xC3\xA9'\n")), "\xC3\xA9&#39;&#x0A;");
  // A null pointer gives an empty string, so this form can be used on optional text without a
  // check.
  EXPECT_EQ(EscapeStrForXML(static_cast<const char*>(nullptr)), "");
}

TEST(XmlHeader, ExactBytesAndNumberFormat) {
  TempDir dir;
  const std::string path = dir.file("out.xml");
  std::ofstream file;
  ASSERT_EQ(writeXmlHeaderUTF8(file, path.c_str()), 1);
  file << "<preferences version=\"100\">\n";
  // The header call also sets the stream's number format, which lasts for what is written
  // afterwards: four decimals for floating-point values, so 0.12345 comes out as 0.1235, while the
  // integer 42 is left alone.
  file << "<f a=\"" << 2.5f << "\" b=\"" << 1.0 << "\" c=\"" << 0.12345 << "\" d=\"" << -3.0f
       << "\" i=\"" << 42 << "\"/>\n";
  file << "</preferences>\n";
  file.close();
  const std::string bytes = ReadFileBytes(path);
  const unsigned char start[] = {0xEF, 0xBB, 0xBF, 0x3C, 0x3F, 0x78, 0x6D, 0x6C};
  ASSERT_GE(bytes.size(), sizeof(start));
  EXPECT_EQ(bytes.substr(0, sizeof(start)),
            std::string(reinterpret_cast<const char*>(start), sizeof(start)));
  EXPECT_EQ(bytes,
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
            "<preferences version=\"100\">\n"
            "<f a=\"2.5000\" b=\"1.0000\" c=\"0.1235\" d=\"-3.0000\" i=\"42\"/>\n"
            "</preferences>\n");

  // What was written reads back through the opener.
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  ASSERT_EQ(openXMLFile(path.c_str(), "preferences", &doc, &node, 1), 1);
  // The opener gave the root's first child, which here is the line feed after the start tag, so
  // the loop moves on to the first element.
  xmlNode* f = node;
  while (f && f->type != XML_ELEMENT_NODE) f = f->next;
  ASSERT_NE(f, nullptr);
  EXPECT_FLOAT_EQ(decodeFloatNode(f, "a", nullptr), 2.5f);
  EXPECT_EQ(decodeIntNode(f, "i", nullptr), 42);
  closeXMLFile(doc);
}

TEST(XmlHeader, ReplacesExistingFileAndTakesUnicodePath) {
  TempDir dir;
  // The old content is longer than the header, so bytes left behind by a file that was not emptied
  // would show in the comparison.
  const std::string path = dir.write("Caf\xC3\xA9.xml", std::string(500, 'z'));
  std::ofstream file;
  ASSERT_EQ(writeXmlHeaderUTF8(file, W(path)), 1);
  file.close();
  EXPECT_EQ(ReadFileBytes(path),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n");
}

namespace {
// Swaps the decimal point for a comma, as many regional settings do. A stream that took the global
// locale would write 2,5000, which the readers could not take as the same number.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};
}  // namespace

TEST(XmlHeader, DecimalPointWhateverTheGlobalLocale) {
  TempDir dir;
  // The new locale owns the facet and deletes it, so the test does not. The former global locale
  // is kept so that it can be put back.
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  std::ofstream file;
  const int result = writeXmlHeaderUTF8(file, dir.file("x.xml").c_str());
  file << 2.5;
  file.close();
  // Restored before the first ASSERT, because a failing ASSERT leaves the test at once and would
  // pass the comma on to the tests that run after it.
  std::locale::global(previous);
  ASSERT_EQ(result, 1);
  const std::string bytes = ReadFileBytes(dir.file("x.xml"));
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "2.5000");
}

TEST(XmlHeader, UnopenableFileGivesZero) {
  TempDir dir;
  std::ofstream file;
  // A missing folder, an empty name and a null pointer each give 0 instead of an exception, so
  // callers have to check the result before they write.
  EXPECT_EQ(writeXmlHeaderUTF8(file, dir.file("no/such/folder/x.xml").c_str()), 0);
  EXPECT_EQ(writeXmlHeaderUTF8(file, W(dir.file("no/such/folder/y.xml"))), 0);
  EXPECT_EQ(writeXmlHeaderUTF8(file, wxString()), 0);
  EXPECT_EQ(writeXmlHeaderUTF8(file, static_cast<const char*>(nullptr)), 0);
}

// A damaged document gives the root's children that came whole before the first error;
// an element cut in its attributes, and anything after the damage, is left out.
TEST(ReadUpToDamage, KeepsTheElementsBeforeTheFirstError) {
  struct Case {
    const char* what;
    std::string text;
    bool damaged;
    std::vector<std::string> names;  // the "n" attributes of the root's elements
    bool root;
  };
  // A missing end tag of the root counts as damage, though the elements before it are kept. In the
  // garbage case the third element is well formed, but it comes after the error, so "1" is all
  // that remains.
  const std::vector<Case> cases = {
      {"whole", "<r><e n=\"1\"/><e n=\"2\"/></r>", false, {"1", "2"}, true},
      {"cut in an attribute value",
       "<r>\n<e n=\"1\"/>\n<e n=\"2\"/>\n<e n=\"3",
       true,
       {"1", "2"},
       true},
      {"cut after an attribute name", "<r><e n=\"1\"/><e n", true, {"1"}, true},
      {"cut after a whole element", "<r><e n=\"1\"/><e n=\"2\"/>", true, {"1", "2"}, true},
      {"garbage between elements",
       "<r><e n=\"1\"/><e\x01 n=\"2\"/><e n=\"3\"/></r>",
       true,
       {"1"},
       true},
      {"cut in the root", "<r a=\"", true, {}, false},
      {"no XML at all", "just text", true, {}, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("doc.xml", c.text);
    // Starts as the opposite of the expected answer, so the check fails if the call leaves the
    // flag untouched.
    bool damaged = !c.damaged;
    xmlDoc* doc = readXMLFileUpToDamage(path.c_str(), &damaged);
    EXPECT_EQ(damaged, c.damaged);
    // A cut inside the root's own start tag leaves no root, and there may be no document at all,
    // so both are checked before the children are read.
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    EXPECT_EQ(root != nullptr, c.root);
    std::vector<std::string> names;
    for (xmlNode* e = root ? root->children : nullptr; e; e = e->next) {
      if (e->type != XML_ELEMENT_NODE) continue;
      int found = 0;
      names.push_back(decodeStrNode2(e, "n", &found).utf8_string());
      EXPECT_EQ(found, 1);
    }
    EXPECT_EQ(names, c.names);
    closeXMLFile(doc);
  }
}

// ---- Names of files in attributes ---------------------------------------------------------------

namespace {

// The bytes of a name as the file system gives them to the program.
struct NameCase {
  const char* what;
  std::string bytes;
};

// File names are bytes and need not be valid UTF-8 or characters that XML allows, and these cover
// both kinds of trouble. The literal "A\x01" "B.mp3" is in two parts because B is a hex digit and
// would otherwise be read as part of the escape.
const NameCase kNames[] = {
    {"an encoded high surrogate", "Song \xED\xA0\x80.wav"},
    {"an encoded low surrogate", "\xED\xB0\x80"},
    {"a surrogate pair in separate sequences", "a\xED\xA0\xBC\xED\xBE\xB5z"},
    {"a control character", "A\x01" "B.mp3"},
    {"the highest control character", "x\x1F"},
    {"vertical tab and form feed", "\x0B\x0C"},
    {"escape", "\x1B[0m"},
    {"tab, line feed and return", "a\tb\nc\rd"},
    {"a lone byte that is not UTF-8", "Caf\xE9.wav"},
    {"a cut-off sequence", "x\xF0\x9F\x8E"},
    {"0xFF", "\xFF"},
    {"a noncharacter", "n\xEF\xBF\xBE\xEF\xBF\xBF"},
    {"a surrogate next to a lone byte and a control", "\xED\xA0\x80\xE9\x02\xC3\xA9"},
    {"ordinary UTF-8", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5.flac"},
    {"characters that need escaping", "<a> & \"b\" 'c'"},
    {"a space", " "},
};

// One attribute written as the list files write it, parsed by libxml2 and read back.
class NameAttribute : public testing::Test {
 protected:
  ~NameAttribute() override { closeXMLFile(doc_); }
  // The value read back; `parsed` is false when libxml2 rejects the document.
  wxString RoundTrip(const wxString& name, bool& parsed) {
    // The text is put together by hand with the same header that writeXmlHeaderUTF8 gives. It is
    // kept in a member so that a failing test can print the document that went wrong.
    text_ = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
            "<list version=\"100\" >\n<song fnam=\"" +
            EscapeStrForXML(name) + "\" />\n</list>\n";
    // A test may call this in a loop, so the previous round's document is released first, and the
    // pointer is cleared so that it cannot be closed twice.
    closeXMLFile(doc_);
    doc_ = nullptr;
    xmlNode* root = nullptr;
    const std::string path = dir_.write("names.twl", text_);
    parsed = openXMLFile(path.c_str(), "list", &doc_, &root, 0) == 1;
    if (!parsed) return wxString();
    return decodeStrNode2(Child(root, "song"), "fnam", nullptr);
  }
  std::string text_;
  TempDir dir_;
  xmlDoc* doc_ = nullptr;
};

}  // namespace

TEST_F(NameAttribute, EveryNameIsWellFormedAndReadsBackUnchanged) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.what);
    const wxString name = PathFromFileSystemBytes(c.bytes);
    ASSERT_FALSE(name.empty());
    // The way from bytes to name and back is checked before any XML is involved, so a later
    // failure points at the escaping or the reading.
    ASSERT_EQ(FileSystemBytes(name), c.bytes) << "the name names its file";
    bool parsed = false;
    const wxString back = RoundTrip(name, parsed);
    ASSERT_TRUE(parsed) << text_;
    EXPECT_EQ(back, name) << text_;
    EXPECT_EQ(FileSystemBytes(back), c.bytes) << "the name read back names the same file";
  }
}

TEST_F(NameAttribute, OrdinaryNamesAndLoneBytesAreStoredAsBefore) {
  // Files written before keep reading the same: only characters XML cannot hold change form.
  EXPECT_EQ(EscapeStrForXML(W("Caf\xC3\xA9 <1>")), "Caf\xC3\xA9 &lt;1&gt;");
  // The byte E9 is held as U+100000 + E9 = U+1000E9, whose UTF-8 form is F4 80 83 A9.
  EXPECT_EQ(EscapeStrForXML(PathFromFileSystemBytes("Caf\xE9")), "Caf\xF4\x80\x83\xA9");
  EXPECT_EQ(EscapeStrForXML(W("a\tb")), "a&#x09;b");
  // A control character and a surrogate are held as the private-use characters of their
  // bytes (U+100001; U+1000ED U+1000A0 U+100080).
  EXPECT_EQ(EscapeStrForXML(PathFromFileSystemBytes("A\x01")), "A\xF4\x80\x80\x81");
  // The three bytes of the encoded surrogate are held one by one, so they grow into three
  // characters of four bytes each.
  EXPECT_EQ(EscapeStrForXML(PathFromFileSystemBytes("\xED\xA0\x80")),
            "\xF4\x80\x83\xAD\xF4\x80\x82\xA0\xF4\x80\x82\x80");
  // A file written by an older version: the lone byte comes back as it was.
  bool parsed = false;
  EXPECT_EQ(RoundTrip(PathFromFileSystemBytes("\xE9\xE8"), parsed),
            PathFromFileSystemBytes("\xE9\xE8"));
  EXPECT_TRUE(parsed);
}

// ---- Files damaged on purpose ---------------------------------------------------------------------

namespace {

// Tells the case generator the root's name and how to write one record around a value, so the same
// damage can be applied to different kinds of store.
const kova::test::XmlStoreShape kElements{
    "r", [](const std::string& value) { return "<e n=\"" + value + "\"/>"; }};

// What a reader can get from the tree: every attribute value (entities expanded as xmlGetProp
// gives them) and every text, summed until more than limit bytes; seen says whether any of it
// holds the text the files outside the document hold.
size_t TextBytesIn(xmlNode* node, size_t limit, bool* seen) {
  size_t bytes = 0;
  // Takes ownership of a string from libxml2: it is counted, searched for the marker text and
  // freed. Null, which stands for no value, adds nothing.
  auto take = [&](xmlChar* text) {
    if (!text) return;
    const std::string s(reinterpret_cast<const char*>(text));
    bytes += s.size();
    if (s.find("SECRET") != std::string::npos) *seen = true;
    xmlFree(text);
  };
  for (xmlNode* n = node; n && bytes <= limit; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) {
      for (xmlAttr* a = n->properties; a && bytes <= limit; a = a->next) {
        take(xmlGetProp(n, a->name));
      }
      // The attributes may already have passed the limit, and the subtraction is unsigned. With a
      // limit of 100 and 130 bytes counted, min gives 100 and the remainder is 0, where 100 - 130
      // would wrap to a huge number.
      bytes += TextBytesIn(n->children, limit - std::min(bytes, limit), seen);
    } else if (n->type == XML_TEXT_NODE || n->type == XML_ENTITY_REF_NODE) {
      // An entity reference is asked for its content, which gives the expanded text, so an entity
      // that a reader could expand counts at its full size.
      take(xmlNodeGetContent(n));
    }
  }
  return bytes;
}

std::vector<std::string> RecordValues(xmlNode* root) {
  std::vector<std::string> values;
  for (xmlNode* e = root ? root->children : nullptr; e; e = e->next) {
    if (e->type == XML_ELEMENT_NODE) values.push_back(decodeStrNode2(e, "n", nullptr).utf8_string());
  }
  return values;
}

}  // namespace

// Document types, entities of every kind and cut files: each is damaged, gives at most the
// records that came whole before the damage, never more text than the file holds, nothing of
// the files it names, and (under the sanitizers) touches no memory the parse has let go.
TEST(HostileXml, ReadUpToDamageKeepsOnlyWholeRecordsAndExpandsNothing) {
  TempDir dir;
  for (const kova::test::HostileXmlCase& c : kova::test::HostileXmlCases(kElements, dir.path())) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("doc.xml", c.text);
    bool damaged = false;
    xmlDoc* doc = readXMLFileUpToDamage(path.c_str(), &damaged);
    EXPECT_TRUE(damaged);
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    std::vector<std::string> whole;
    // Records are numbered from 1, so two whole records are expected to read back as "1" and "2",
    // in that order.
    for (int n = 1; n <= c.wholeRecords; ++n) whole.push_back(std::to_string(n));
    EXPECT_EQ(RecordValues(root), whole);
    bool seen = false;
    // Nested entities can make a short file expand to far more text than it holds, so the file's
    // own size is the bound. The same number stops the walk early if expansion does happen.
    EXPECT_LE(TextBytesIn(root, c.text.size(), &seen), c.text.size());
    EXPECT_FALSE(seen);
    closeXMLFile(doc);
  }
}

TEST(HostileXml, OpenRefusesEveryDamagedFile) {
  TempDir dir;
  for (const kova::test::HostileXmlCase& c : kova::test::HostileXmlCases(kElements, dir.path())) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("doc.xml", c.text);
    xmlDoc* doc = nullptr;
    xmlNode* root = nullptr;
    int opened = -1;
    kova::test::StdoutOf([&] { opened = openXMLFile(path.c_str(), "r", &doc, &root, 0); });
    EXPECT_EQ(opened, 0);
    // Reached when a file is accepted against the expectation above, which does not stop the test;
    // it then also reports whether outside text came through.
    if (opened == 1) {
      bool seen = false;
      EXPECT_LE(TextBytesIn(root, c.text.size(), &seen), c.text.size());
      EXPECT_FALSE(seen);
    }
    closeXMLFile(doc);
  }
}

// ---- A property list's document type ---------------------------------------------------------------

namespace {

const char kPlistDocumentType[] =
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// The body goes in unescaped, so a case can pass "&e;" and have it read as an entity reference.
std::string PlistFile(const std::string& documentType, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + documentType +
         "<plist version=\"1.0\">\n<dict><key>Name</key><string>" + body +
         "</string></dict>\n</plist>\n";
}

// The text of the plist's one string, or "refused" when the file did not read.
std::string ReadPlistString(const std::string& path, XmlDocumentType documentType) {
  xmlDoc* doc = readWholeXMLFile(path.c_str(), documentType);
  if (!doc) return "refused";
  std::string text;
  xmlNode* root = xmlDocGetRootElement(doc);
  xmlNode* dict = Child(root, "dict");
  // A missing dict or string leaves the text empty, which differs from "refused", so a file that
  // read but lost its content is not mistaken for a rejected one.
  if (xmlNode* s = Child(dict, "string")) {
    xmlChar* content = xmlNodeGetContent(s);
    if (content) text = reinterpret_cast<const char*>(content);
    xmlFree(content);
  }
  // An accepted declaration gives no attribute either.
  if (xmlHasProp(root, BAD_CAST "injected")) text += " +injected";
  closeXMLFile(doc);
  return text;
}

}  // namespace

// The music program's libraries name the property list's external document type: that rule
// accepts the name alone, and only that; everything else about document types stays damage.
TEST(PropertyListDocumentType, OnlyTheExternalNameIsAcceptedAndNothingIsLoaded) {
  TempDir dir;
  // The file declares both a default attribute and an entity. Loading it would show as "
  // +injected" after the text or as SECRET within it, so a plain "Intro" proves that neither was
  // taken.
  const std::string dtd = dir.write(
      "plist.dtd", "<!ATTLIST plist injected CDATA \"SECRET\">\n<!ENTITY e \"SECRET\">\n");
  const std::string localType = "<!DOCTYPE plist SYSTEM \"file://" + dtd + "\">\n";
  const struct {
    const char* what;
    std::string text;
    std::string asPlist;  // read under the property-list rule
  } cases[] = {
      {"the music program's own line", PlistFile(kPlistDocumentType, "Intro"), "Intro"},
      {"a public name without a system one",
       PlistFile("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"\">\n", "Intro"),
       "Intro"},
      {"a local file as the system name, not loaded", PlistFile(localType, "Intro"), "Intro"},
      {"an entity of the file the name points at", PlistFile(localType, "&e;"), "refused"},
      {"no document type", PlistFile("", "Intro"), "Intro"},
      {"a subset after the external name",
       PlistFile("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\" [<!ENTITY e \"SECRET\">]>\n",
                 "&e;"),
       "refused"},
      {"an empty subset after the external name",
       PlistFile("<!DOCTYPE plist SYSTEM \"x.dtd\" []>\n", "Intro"), "refused"},
      {"a subset without an external name",
       PlistFile("<!DOCTYPE plist [<!ENTITY e \"SECRET\">]>\n", "&e;"), "refused"},
      {"a document type without any name", PlistFile("<!DOCTYPE plist>\n", "Intro"), "refused"},
      {"another root's document type",
       PlistFile("<!DOCTYPE list PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x.dtd\">\n", "Intro"),
       "refused"},
      {"an undeclared entity", PlistFile(kPlistDocumentType, "&nbsp;"), "refused"},
      {"a second document type",
       PlistFile(std::string(kPlistDocumentType) + kPlistDocumentType, "Intro"), "refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("Library.xml", c.text);
    EXPECT_EQ(ReadPlistString(path, XmlDocumentType::kPropertyListExternalOnly), c.asPlist);
    // The stores' rule takes no document type at all.
    const bool hasType = c.text.find("<!DOCTYPE") != std::string::npos;
    // A case without a document type must give the same answer under both rules; the others must
    // be refused here even where the property-list rule accepts them.
    EXPECT_EQ(ReadPlistString(path, XmlDocumentType::kNone), hasType ? "refused" : c.asPlist);
    xmlDoc* doc = nullptr;
    xmlNode* root = nullptr;
    int opened = -1;
    kova::test::StdoutOf([&] {
      opened = openXMLFile(path.c_str(), "plist", &doc, &root, 0,
                           XmlDocumentType::kPropertyListExternalOnly);
    });
    // openXMLFile has to agree with readWholeXMLFile under the same rule, so success is expected
    // exactly where the string could be read.
    EXPECT_EQ(opened, c.asPlist == "refused" ? 0 : 1);
    closeXMLFile(doc);
  }
}

// The damaged files of the stores are damaged under the property-list rule too: each one is
// refused whole, and nothing of the files it names is read.
TEST(PropertyListDocumentType, EveryHostileFileIsRefused) {
  TempDir dir;
  // Wraps each record in a dict of its own, so the generated damage lands in a document with a
  // property list's root and elements.
  const kova::test::XmlStoreShape plist{
      "plist", [](const std::string& value) {
        return "<dict><key>Name</key><string>" + value + "</string></dict>";
      }};
  for (const kova::test::HostileXmlCase& c : kova::test::HostileXmlCases(plist, dir.path())) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("Library.xml", c.text);
    xmlDoc* doc = readWholeXMLFile(path.c_str(), XmlDocumentType::kPropertyListExternalOnly);
    EXPECT_EQ(doc, nullptr);
    closeXMLFile(doc);
  }
}
