#include "dsp/QZEffectChains.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <system_error>

#include "common/QZCommonUtils.h"
#include "common/QZPointerList.h"
#include "common/QZWaitingEntries.h"
#include "common/QZXmlUtils.h"
#include "dsp/CAUEffect.h"
#include "dsp/CEffect.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZMixerChannel.h"

namespace {

bool NameIs(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && node->name &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// A plug-in refused for its channel layout when the DJ chose it in this run stays refused:
// kept in the file, it would be refused again, with its message, at every start. One read from
// the file waits there as it was read (waitingEntries).
bool KeptInFile(CEffect* effect) {
  const auto* vst = dynamic_cast<const CVSTEffect*>(effect);
  return !vst || !vst->WasRefused();
}

// An effect whose plug-in did not load, or was refused, passes the block dry and has no
// parameters to keep.
bool RunsItsPlugin(CEffect* effect) {
  if (const auto* vst = dynamic_cast<const CVSTEffect*>(effect)) return vst->IsLoaded() != 0;
  if (const auto* au = dynamic_cast<const CAUEffect*>(effect)) return au->GetUnit() != nullptr;
  return true;
}

QZWaitingEntries::Place PlaceOf(const CEffect* effect) { return QZWaitingEntries::PlaceOf(effect); }

CEffect* LastEffect(CQZPointerList* chain) {
  void* last = nullptr;
  int a, b;
  const int count = chain->GetCount();
  if (count > 0) chain->GetElement(count - 1, last, a, b);
  return static_cast<CEffect*>(last);
}

int Clamp(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// A parameter's own value as the shortest text that reads back to the same float, in no
// locale's format; the generic val beside it stays for readers that know only it.
std::string ExactValueText(float value) {
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof(text), value);
  return written.ec == std::errc() ? std::string(text, written.ptr) : std::string("0");
}

// The "exact" attribute when all of it is one finite number.
bool ReadExactValue(xmlNode* node, float* value) {
  xmlChar* raw = decodeStrNode1(node, "exact");
  if (!raw) return false;
  const char* text = reinterpret_cast<const char*>(raw);
  const char* end = text + std::strlen(text);
  float parsed = 0.0f;
  const std::from_chars_result read = std::from_chars(text, end, parsed);
  const bool ok = read.ec == std::errc() && read.ptr == end && std::isfinite(parsed);
  xmlFree(raw);
  if (ok) *value = parsed;
  return ok;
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
        << EscapeStrForXML(unit) << "\" exact=\"" << ExactValueText(effect->getparamexact(i))
        << "\" />\n";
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
    float exact = 0.0f;
    const bool hasExact = ReadExactValue(p, &exact);
    if (!hasId || !(hasVal || hasExact) || id < 0 || id >= effect->getparams()) {
      printdebugstring("effect chain: parameter %d of '%s' skipped", id,
                       effect->name.utf8_str().data());
      continue;
    }
    // The effect's own value comes back as it was. A file of an older build has only val,
    // and a val changed by a reader that knows only it no longer matches the exact value:
    // val then holds.
    if (hasVal) val = Clamp(val, 0, 1000);
    if (hasExact) {
      effect->setparamexact(id, exact);
      if (!hasVal) val = effect->getparam(id);
    }
    if (!hasExact || effect->getparam(id) != val) effect->setparam(id, val);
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
  const QZWaitingEntries& waiting = waitingEntries;
  return chainFile.Save([chain, &waiting](std::ostream& out) {
    out << "<effects version=\"100\">\n";
    waiting.WriteAfter(out, QZWaitingEntries::kStart);
    void* ptr;
    int a, b;
    int id = 0;
    chain->StartEnum(1);
    while (chain->GetNextElement(ptr, a, b, 1)) {
      auto* effect = static_cast<CEffect*>(ptr);
      if (!effect) continue;
      if (waiting.StandsInFor(PlaceOf(effect))) {
        waiting.WriteInsteadOf(out, PlaceOf(effect));
        ++id;
      } else if (KeptInFile(effect)) {
        WriteEffect(out, effect, id++);
      }
      waiting.WriteAfter(out, PlaceOf(effect));
    }
    chain->EndEnum(1);
    out << "</effects>\n\n";
  }) ? 1 : 0;
}

int CQZMixerChannel::LoadEffectsAndParameters(wxString path) {
  const wxScopedCharBuffer utf8 = path.utf8_str();
  if (!utf8.data() || utf8.length() == 0 || !chainFile.Open(utf8.data())) return 0;
  const XmlFileElements file(utf8.data(), "effects");
  if (!file.Root()) {
    chainFile.MarkDamaged();
    return 0;
  }
  chainFile.MarkRead();
  waitingEntries.Clear();
  // Where the next entry that waits goes: after the last effect taken (or already held).
  QZWaitingEntries::Place previous = PlaceOf(LastEffect(GetExternalEffects()));
  for (xmlNode* node = file.Root()->children; node; node = node->next) {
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
    const std::string shownName((name.empty() ? filename : name).utf8_str().data());
    CEffect* effect = nullptr;
    if (!AddExternalEffect(type, -1, name, filename, componentId, enabled, drywet, editorVisible, x,
                           y, &effect) ||
        !effect) {
      printdebugstring("effect chain: '%s' is not a known plug-in; kept in the file",
                       shownName.c_str());
      waitingEntries.KeepAfter(previous, file.ElementBytes(node), shownName,
                               QZWaitingEntries::Reason::kPluginNotListed);
      continue;
    }
    previous = PlaceOf(effect);
    if (!RunsItsPlugin(effect)) {
      printdebugstring("effect chain: '%s' did not load; kept in the file", shownName.c_str());
      waitingEntries.KeepInsteadOf(previous, file.ElementBytes(node), shownName,
                                   QZWaitingEntries::Reason::kPluginNotLoading);
      continue;
    }
    LoadParameters(node, effect);
  }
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
