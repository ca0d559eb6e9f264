#include "dsp/QZEffectChains.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <ostream>
#include <set>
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

// Why an effect of a chain file that does not run its plug-in waits.
QZWaitingEntries::Reason WhyItWaits(CEffect* effect) {
  const auto* vst = dynamic_cast<const CVSTEffect*>(effect);
  return vst && vst->WasRefused() ? QZWaitingEntries::Reason::kPluginRefused
                                  : QZWaitingEntries::Reason::kPluginNotLoading;
}

// A plug-in path the system cannot open whatever it holds (the file's attribute may have been
// cut to what a chain reads of it, which is longer still).
bool PluginPathTooLong(const TChainEffect& entry) {
  return entry.type == kEffectTypeVST && std::strlen(entry.filename.utf8_str().data()) >= PATH_MAX;
}

QZWaitingEntries::Place PlaceOf(const CEffect* effect) { return QZWaitingEntries::PlaceOf(effect); }

// The chain's effect at place, when it is still in the chain.
CEffect* EffectAt(CQZPointerList* chain, QZWaitingEntries::Place place) {
  void* effect = reinterpret_cast<void*>(place);
  return chain->FindElementNumber(effect) >= 0 ? static_cast<CEffect*>(effect) : nullptr;
}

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

std::vector<TChainEffect::Param> ReadParameters(xmlNode* effectNode) {
  std::vector<TChainEffect::Param> params;
  for (xmlNode* p = effectNode->children; p; p = p->next) {
    if (!NameIs(p, "param")) continue;
    int hasId = 0;
    int hasVal = 0;
    TChainEffect::Param param{};
    param.id = decodeIntNode(p, "id", &hasId);
    const int val = decodeIntNode(p, "val", &hasVal);
    param.hasVal = hasVal != 0;
    param.val = Clamp(val, 0, 1000);
    param.hasExact = ReadExactValue(p, &param.exact);
    if (!hasId || !(param.hasVal || param.hasExact) || param.id < 0) {
      printdebugstring("effect chain: parameter %d skipped", param.id);
      continue;
    }
    params.push_back(param);
  }
  return params;
}

TChainEffect ReadChainEffect(xmlNode* node) {
  TChainEffect entry;
  entry.type = decodeIntNode(node, "type", nullptr);
  entry.componentId = decodeIntNode(node, "componentid", nullptr);
  entry.enabled = decodeBooleanNode(node, "enabled", nullptr);
  entry.editorVisible = decodeBooleanNode(node, "editorvisible", nullptr);
  const int mix = decodeIntNode(node, "drywetmix", nullptr);
  entry.drywet = mix >= 0 ? static_cast<float>(Clamp(mix, 0, 1000)) / 1000.0f : 1.0f;
  entry.x = decodeIntNode(node, "x", nullptr);
  entry.y = decodeIntNode(node, "y", nullptr);
  entry.name = decodeStrNode2(node, "name", nullptr);
  entry.filename = decodeStrNode2(node, "filename", nullptr);
  entry.params = ReadParameters(node);
  return entry;
}

void LoadParameters(const TChainEffect& entry, CEffect* effect) {
  for (const TChainEffect::Param& p : entry.params) {
    if (p.id >= effect->getparams()) {
      printdebugstring("effect chain: parameter %d of '%s' skipped", p.id,
                       effect->name.utf8_str().data());
      continue;
    }
    // The effect's own value comes back as it was. A file of an older build has only val,
    // and a val changed by a reader that knows only it no longer matches the exact value:
    // val then holds.
    int val = p.val;
    if (p.hasExact) {
      effect->setparamexact(p.id, p.exact);
      if (!p.hasVal) val = effect->getparam(p.id);
    }
    if (!p.hasExact || effect->getparam(p.id) != val) effect->setparam(p.id, val);
    // Every saved parameter is set, even those the panel has no slider for; the panel
    // shows those it has.
    if (effect->automateCallback) effect->automateCallback(effect, p.id, val);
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

CEffect* CQZMixerChannel::AddChainEffect(const TChainEffect& entry, int position) {
  CEffect* effect = nullptr;
  if (!AddExternalEffectAt(position, entry.type, -1, entry.name, entry.filename,
                           entry.componentId, entry.enabled, entry.drywet, entry.editorVisible,
                           entry.x, entry.y, &effect)) {
    return nullptr;
  }
  if (effect && RunsItsPlugin(effect)) LoadParameters(entry, effect);
  return effect;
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
  effectsThatWait_.clear();
  // Where the next entry that waits goes: after the last effect taken (or already held).
  QZWaitingEntries::Place previous = PlaceOf(LastEffect(GetExternalEffects()));
  for (xmlNode* node = file.Root()->children; node; node = node->next) {
    if (!NameIs(node, "effect")) continue;
    const TChainEffect entry = ReadChainEffect(node);
    const wxString& shown = entry.name.empty() ? entry.filename : entry.name;
    const std::string shownName(shown.utf8_str().data());
    if (PluginPathTooLong(entry)) {
      printdebugstring("effect chain: the plug-in path of '%s' is too long; kept in the file",
                       shownName.c_str());
      waitingEntries.KeepAfter(previous, file.ElementBytes(node), shownName,
                               QZWaitingEntries::Reason::kPluginPathTooLong);
      continue;
    }
    CEffect* effect = AddChainEffect(entry, -1);
    if (!effect) {
      printdebugstring("effect chain: '%s' is not a known plug-in; kept in the file",
                       shownName.c_str());
      effectsThatWait_[waitingEntries.KeepAfter(previous, file.ElementBytes(node), shownName,
                                                QZWaitingEntries::Reason::kPluginNotListed)] =
          entry;
      continue;
    }
    previous = PlaceOf(effect);
    if (!RunsItsPlugin(effect)) {
      printdebugstring("effect chain: '%s' did not load; kept in the file", shownName.c_str());
      effectsThatWait_[waitingEntries.KeepInsteadOf(previous, file.ElementBytes(node), shownName,
                                                    WhyItWaits(effect))] = entry;
      // The rack shows the entry that waits in its place, not an effect with nothing to set.
      DestroyEffectParamsGui(effect->paramsGui);
      effect->paramsGui = nullptr;
    }
  }
  RearrangeEffectsGuis();
  return 1;
}

int CQZMixerChannel::LoadEffectsThatWait(const std::vector<wxString>& files) {
  CQZPointerList* chain = GetExternalEffects();
  int loaded = 0;
  // Each load moves the places of the entries after it: the entries are looked at afresh
  // after each, and each is tried once.
  std::set<QZWaitingEntries::Id> tried;
  for (bool again = true; again;) {
    again = false;
    for (const QZWaitingEntries::Shown& shown : waitingEntries.Entries()) {
      const auto it = effectsThatWait_.find(shown.id);
      if (it == effectsThatWait_.end() || !tried.insert(shown.id).second) continue;
      const TChainEffect& entry = it->second;
      if (entry.type != kEffectTypeVST ||
          std::find(files.begin(), files.end(), entry.filename) == files.end()) {
        continue;
      }
      CEffect* standIn = shown.insteadOf ? EffectAt(chain, shown.place) : nullptr;
      if (shown.insteadOf && !standIn) continue;
      int position = 0;
      if (standIn) {
        position = chain->FindElementNumber(standIn) + 1;
      } else if (shown.place != QZWaitingEntries::kStart) {
        CEffect* before = EffectAt(chain, shown.place);
        if (!before) continue;
        position = chain->FindElementNumber(before) + 1;
      }
      CEffect* effect = AddChainEffect(entry, position);
      if (!effect) continue;
      if (!RunsItsPlugin(effect)) {
        // It waits on as it was; what was added for it goes again.
        RemoveExternalEffect(effect, -1);
        continue;
      }
      waitingEntries.Loaded(shown.id, PlaceOf(effect));
      effectsThatWait_.erase(it);
      // What stood in for it has nothing left of its own to write.
      if (standIn) RemoveExternalEffect(standIn, -1);
      ++loaded;
      again = true;
      break;
    }
  }
  if (loaded) RearrangeEffectsGuis();
  return loaded;
}

int CQZMixerChannel::RemoveWaitingEntry(QZWaitingEntries::Id id) {
  for (const QZWaitingEntries::Shown& shown : waitingEntries.Entries()) {
    if (shown.id != id) continue;
    effectsThatWait_.erase(id);
    CEffect* standIn = shown.insteadOf ? EffectAt(GetExternalEffects(), shown.place) : nullptr;
    if (standIn) return RemoveExternalEffect(standIn, -1);
    waitingEntries.Remove(id);
    RearrangeEffectsGuis();
    return 1;
  }
  return 0;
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

int MixerLoadEffectsThatWait(const std::vector<wxString>& files) {
  if (!MixerChannelsList || files.empty()) return 0;
  // The channels are taken first: loading plug-ins holds no list's lock.
  std::vector<CQZMixerChannel*> channels;
  void* ptr;
  int a, b;
  MixerChannelsList->StartEnum(0);
  while (MixerChannelsList->GetNextElement(ptr, a, b, 0)) {
    if (ptr) channels.push_back(static_cast<CQZMixerChannel*>(ptr));
  }
  MixerChannelsList->EndEnum(0);
  int loaded = 0;
  for (CQZMixerChannel* channel : channels) loaded += channel->LoadEffectsThatWait(files);
  return loaded;
}
