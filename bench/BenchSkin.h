// What the window benches share: the toolkit started once without a window of its own, and
// the default skin's elements read as the skin loader would hand them to a control.
// Main thread only.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

#include "BenchToolkit.h"
#include "common/QZPointerList.h"

namespace kova::bench {

// The default skin at the largest screen size, without its extension.
inline const std::string kDefaultSkin = KOVA_BINARY_DIR "/Resources/kova_sornet_1440x900";

// The default skin's element for action and deck as a parameter list.
inline bool SkinElement(const char* action, int deck, CQZParameterList& params) {
  xmlDoc* doc = xmlReadFile((kDefaultSkin + ".xml").c_str(), nullptr, XML_PARSE_NONET);
  if (!doc) return false;
  bool found = false;
  const std::string wantedDeck = std::to_string(deck);
  for (xmlNode* n = xmlDocGetRootElement(doc)->children; n && !found; n = n->next) {
    for (xmlNode* e = n->type == XML_ELEMENT_NODE ? n->children : nullptr; e && !found;
         e = e->next) {
      if (e->type != XML_ELEMENT_NODE) continue;
      xmlChar* a = xmlGetProp(e, reinterpret_cast<const xmlChar*>("action"));
      xmlChar* d = xmlGetProp(e, reinterpret_cast<const xmlChar*>("deck"));
      found = a && d && std::string(reinterpret_cast<char*>(a)) == action &&
              wantedDeck == reinterpret_cast<char*>(d);
      if (found) {
        for (xmlAttr* p = e->properties; p; p = p->next) {
          xmlChar* v = xmlGetProp(e, p->name);
          params.SetStr(reinterpret_cast<const char*>(p->name), reinterpret_cast<char*>(v));
          xmlFree(v);
        }
      }
      xmlFree(a);
      xmlFree(d);
    }
  }
  xmlFreeDoc(doc);
  return found;
}

}  // namespace kova::bench
