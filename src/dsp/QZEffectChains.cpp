#include "dsp/QZEffectChains.h"

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

#include "common/QZCommonUtils.h"
#include "common/QZPointerList.h"
#include "common/QZXmlUtils.h"
#include "dsp/CEffect.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZMixerChannel.h"

namespace {

bool NameIs(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && node->name &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// A plug-in refused for its channel layout stays refused: kept in the file, it would be
// refused again, with its message, at every start.
bool KeptInFile(CEffect* effect) {
  const auto* vst = dynamic_cast<const CVSTEffect*>(effect);
  return !vst || !vst->WasRefused();
}

int Clamp(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

void WriteEffect(std::ostream& out, CEffect* effect, int id) {
  int x = 0;
  int y = 0;
  effect->geteditorposition(x, y);
  const long mix = std::lrint(effect->getdrywetmix() * 1000.0f);
  out << "<effect id=\"" << id << "\" enabled=\"" << (effect->running.load() ? "yes" : "no")
      << "\" drywetmix=\"" << mix << "\" editorvisible=\""
      << (effect->geteditorvisible() ? "yes" : "no") << "\" x=\"" << x << "\" y=\"" << y
      << "\" type=\"" << effect->type << "\" componentid=\"" << effect->componentId
      << "\" name=\"" << EscapeStrForXML(effect->name) << "\" filename=\""
      << EscapeStrForXML(effect->filename) << "\" >\n";
  const int params = effect->getparams();
  for (int i = 0; i < params; ++i) {
    char name[kEffectTextSize] = {};
    char value[kEffectTextSize] = {};
    char unit[kEffectTextSize] = {};
    effect->getparamdetails(i, name, value, unit);
    out << "<param id=\"" << i << "\" val=\"" << effect->getparam(i) << "\" name=\""
        << EscapeStrForXML(name) << "\" value=\"" << EscapeStrForXML(value) << "\" unit=\""
        << EscapeStrForXML(unit) << "\" />\n";
  }
  out << "</effect>\n";
}

void LoadParameters(xmlNode* effectNode, CEffect* effect) {
  for (xmlNode* p = effectNode->children; p; p = p->next) {
    if (!NameIs(p, "param")) continue;
    int hasId = 0;
    int hasVal = 0;
    const int id = decodeIntNode(p, "id", &hasId);
    int val = decodeIntNode(p, "val", &hasVal);
    if (!hasId || !hasVal || id < 0 || id >= effect->getparams()) {
      printdebugstring("effect chain: parameter %d of '%s' skipped", id,
                       effect->name.utf8_str().data());
      continue;
    }
    val = Clamp(val, 0, 1000);
    effect->setparam(id, val);
    // Every saved parameter is set, even those the panel has no slider for; the panel
    // shows those it has.
    if (effect->automateCallback) effect->automateCallback(effect, id, val);
  }
}

}  // namespace

int CQZMixerChannel::SaveEffectsAndParameters(wxString path) {
  const wxScopedCharBuffer utf8 = path.utf8_str();
  if (!utf8.data() || utf8.length() == 0) return 0;
  // A file this channel never opened is looked at first: one that is there was not read.
  chainFile.OpenForSave(utf8.data());
  CQZPointerList* chain = GetExternalEffects();
  return chainFile.Save([chain](std::ostream& out) {
    out << "<effects version=\"100\">\n";
    void* ptr;
    int a, b;
    int id = 0;
    chain->StartEnum(1);
    while (chain->GetNextElement(ptr, a, b, 1)) {
      if (!ptr || !KeptInFile(static_cast<CEffect*>(ptr))) continue;
      WriteEffect(out, static_cast<CEffect*>(ptr), id++);
    }
    chain->EndEnum(1);
    out << "</effects>\n\n";
  }) ? 1 : 0;
}

int CQZMixerChannel::LoadEffectsAndParameters(wxString path) {
  const wxScopedCharBuffer utf8 = path.utf8_str();
  if (!utf8.data() || utf8.length() == 0 || !chainFile.Open(utf8.data())) return 0;
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  if (!openXMLFile(utf8.data(), "effects", &doc, &node, 1)) {
    chainFile.MarkDamaged();
    return 0;
  }
  chainFile.MarkRead();
  for (; node; node = node->next) {
    if (!NameIs(node, "effect")) continue;
    const int type = decodeIntNode(node, "type", nullptr);
    const int componentId = decodeIntNode(node, "componentid", nullptr);
    const int enabled = decodeBooleanNode(node, "enabled", nullptr);
    const int editorVisible = decodeBooleanNode(node, "editorvisible", nullptr);
    const int mix = decodeIntNode(node, "drywetmix", nullptr);
    const float drywet = mix >= 0 ? static_cast<float>(Clamp(mix, 0, 1000)) / 1000.0f : 1.0f;
    const int x = decodeIntNode(node, "x", nullptr);
    const int y = decodeIntNode(node, "y", nullptr);
    const wxString name = decodeStrNode2(node, "name", nullptr);
    const wxString filename = decodeStrNode2(node, "filename", nullptr);
    CEffect* effect = nullptr;
    if (!AddExternalEffect(type, -1, name, filename, componentId, enabled, drywet, editorVisible, x,
                           y, &effect) ||
        !effect) {
      printdebugstring("effect chain: '%s' is not a known plug-in, skipped",
                       name.utf8_str().data());
      continue;
    }
    LoadParameters(node, effect);
  }
  closeXMLFile(doc);
  return 1;
}

void CQZMixerChannel::EffectsGuiIdleCall() {
  CQZPointerList* chain = GetExternalEffects();
  void* ptr;
  int a, b;
  chain->StartEnum(1);
  while (chain->GetNextElement(ptr, a, b, 1)) {
    if (ptr) static_cast<CEffect*>(ptr)->callEditorRefreshFromIdle();
  }
  chain->EndEnum(1);
}

void MixerEffectsGuiIdleCall() {
  if (!MixerChannelsList) return;
  void* ptr;
  int a, b;
  MixerChannelsList->StartEnum(0);
  while (MixerChannelsList->GetNextElement(ptr, a, b, 0)) {
    if (ptr) static_cast<CQZMixerChannel*>(ptr)->EffectsGuiIdleCall();
  }
  MixerChannelsList->EndEnum(0);
}
