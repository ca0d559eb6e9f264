/*
 * Blends an effect's output with the dry signal, supplies default behaviour for effects that
 * override little, and keeps the table of hostable plug-ins. On the audio thread processDryWet
 * reads the atomic mix, moves the running flag through start and stop, and hands the block, or a
 * copy of it, to the derived class's process. The plug-in table is a fixed array with a count:
 * loading appends entries parsed from XML, lookups scan it by type, and saving writes it back.
 * Loading and saving share one store object, which is told whether the file could be read.
 */
#include "dsp/CEffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "common/QZCommonUtils.h"
#include "common/QZStore.h"
#include "common/QZXmlUtils.h"
#include "dsp/CAudioSignalSource.h"
#include "platform/RealtimeCheck.h"

// The running flag starts at 0, so the first block processed with a mix above 0.025 goes through
// start(). The wet buffer is zero-filled and sized for two floats per frame.
CEffect::CEffect(void* parent, CAudioSignalSource* source)
    : automateCallback(nullptr),
      ownerChannel(nullptr),
      paramsGui(nullptr),
      needIdle(0),
      editorButton(0),
      type(0),
      componentId(0),
      parent(parent),
      running(0),
      drywetmix(1.0f),
      wetBuffer(new float[2 * kEffectMaxFrames]()),
      source(source) {}

// Only the wet buffer is owned here; parent, source, ownerChannel and paramsGui are left to
// whoever supplied them.
CEffect::~CEffect() {
  delete[] wetBuffer;
}

void CEffect::geteffectname(char*) {}
int CEffect::haseditor() {
  return 0;
}
int CEffect::geteditorvisible() {
  return 0;
}
void CEffect::geteditorposition(int& x, int& y) {
  x = 0;
  y = 0;
}
void CEffect::seteditorposition(int, int) {}
void CEffect::edit() {}
void CEffect::start() {
  running.store(1, std::memory_order_relaxed);
}
void CEffect::stop() {
  running.store(0, std::memory_order_relaxed);
}
void CEffect::clear() {}
void CEffect::setdrywetmix(float mix) {
  drywetmix.store(mix, std::memory_order_relaxed);
}
float CEffect::getdrywetmix() {
  return drywetmix.load(std::memory_order_relaxed);
}
int CEffect::allowdrywetmix() {
  return 1;
}

void CEffect::processDryWet(float block[][2], int frames, float bpm) {
  KOVA_AUDIO_THREAD_CODE();
  // The wet buffer holds kEffectMaxFrames frames; a longer block is left dry
  // rather than blended from memory beyond it.
  if (!block || frames <= 0 || frames > kEffectMaxFrames) return;
  // Float limits: a mix of exactly 0.025 (as a float) is still "off" and one of
  // exactly 0.975 still blends.
  const float mix = drywetmix.load(std::memory_order_relaxed);
  if (mix <= 0.025f) {
    // Testing the flag makes stop() and clear() run once when the mix drops, not again for each
    // silent-effect block that follows.
    if (running.load(std::memory_order_relaxed)) {
      stop();
      clear();
    }
    return;
  }
  // Raising the mix is enough to restart the effect, since the next block calls start() before
  // process.
  if (!running.load(std::memory_order_relaxed)) start();
  if (mix > 0.975f) {
    process(block, frames, bpm);
    return;
  }
  const int count = 2 * frames;
  float* dry = &block[0][0];
  // The effect works in place, so it gets a copy and the dry samples survive for the blend.
  std::memcpy(wetBuffer, dry, sizeof(float) * count);
  process(reinterpret_cast<float(*)[2]>(wetBuffer), frames, bpm);
  const float dryGain = 1.0f - mix;
  // With a mix of 0.25, a dry sample of 0.8 and a wet one of 0.4 give 0.8 * 0.75 + 0.4 * 0.25 =
  // 0.7.
  for (int i = 0; i < count; ++i) dry[i] = dry[i] * dryGain + wetBuffer[i] * mix;
}

int CEffect::getparams() {
  return 0;
}
int CEffect::getparamdetails(int, char*, char*, char*) {
  return 0;
}
int CEffect::getparam(int) {
  return 0;
}
void CEffect::setparam(int, int) {}
// Goes through the virtual getparam, so an effect with whole-number parameters needs to override
// only that one.
float CEffect::getparamexact(int n) {
  return static_cast<float>(getparam(n));
}
// The upper bound is written as minus the smallest int, 2147483648, because the largest int has no
// exact float form. The comparison is negated so that not-a-number fails it too.
void CEffect::setparamexact(int n, float value) {
  // Not a number, or beyond what a generic value can be, sets nothing.
  if (!(value >= static_cast<float>(std::numeric_limits<int>::min()) &&
        value < -static_cast<float>(std::numeric_limits<int>::min()))) {
    return;
  }
  setparam(n, static_cast<int>(std::lrint(value)));
}
void CEffect::callEditorRefreshFromIdle() {}
void CEffect::callEditorSendMouse(int, int) {}
void CEffect::callEditorRefreshRedrawAll() {}

float CEffect::sourceTempo() const {
  return source ? source->GetCurrentBPM() : 120.0f;
}

int ParamFromLinear(float linear) {
  // In thousandths. The float nearest v / 1000 lies within 3e-5 of v, and an Audio Unit's
  // value taken to its own range and back within 9e-5 (a float step or two below 1): the
  // margin covers both and is far too small to lift a value of the plug-in's own, such as
  // 0.4999, to the next thousandth.
  constexpr double kMargin = 1e-4;
  // The negated test also catches not-a-number, which must not reach the cast to int.
  if (!(linear > 0.0f)) return 0;
  if (linear >= 1.0f) return 1000;
  // 0.29 as a float is about 0.28999999, giving 289.99999; the margin lifts it to 290.00009 and
  // floor yields 290 instead of 289.
  const int value = static_cast<int>(std::floor(static_cast<double>(linear) * 1000.0 + kMargin));
  return value < 1000 ? value : 1000;
}

// Limits are strict: 0.333 still gives half a beat, while 0.334 gives one.
float mapParamToBeats1_2__2(float p) {
  if (p > 0.666f) return 2.0f;
  if (p > 0.333f) return 1.0f;
  return 0.5f;
}

float mapParamToBeats1__16(float p) {
  if (p > 0.8f) return 16.0f;
  if (p > 0.6f) return 8.0f;
  if (p > 0.4f) return 4.0f;
  if (p > 0.2f) return 2.0f;
  return 1.0f;
}

// Seven steps of roughly a seventh each, tested from the top down; 0.5 fails the first three
// limits and passes 0.428, giving 2 beats.
float mapParamToBeats1_4__16(float p) {
  if (p > 0.857f) return 16.0f;
  if (p > 0.714f) return 8.0f;
  if (p > 0.571f) return 4.0f;
  if (p > 0.428f) return 2.0f;
  if (p > 0.285f) return 1.0f;
  if (p > 0.142f) return 0.5f;
  return 0.25f;
}

// ---- Found-plug-in table -------------------------------------------------------

TExternalEffect ExternalEffect[kMaxExternalEffects];
int ExternalEffects = 0;

namespace {

// The plug-in list file (main thread).
QZStore thePluginsListFile;

// Empties every slot, not just those in use, so no old strings linger beyond the count.
void ClearPluginTable() {
  for (int i = 0; i < kMaxExternalEffects; ++i) {
    ExternalEffect[i].type = 0;
    ExternalEffect[i].subType = 0;
    ExternalEffect[i].componentId = 0;
    ExternalEffect[i].filename.clear();
    ExternalEffect[i].name.clear();
  }
  ExternalEffects = 0;
}

bool NameIs(const xmlNode* node, const char* name) {
  return node->name && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

}  // namespace

int GetTotalFoundPlugins(int type) {
  if (type == -1) return ExternalEffects;
  int total = 0;
  for (int i = 0; i < ExternalEffects; ++i) {
    if (ExternalEffect[i].type == type) ++total;
  }
  return total;
}

// With types 110, 120, 110 in the table, n = 1 and type 110 gives index 2, while type -1 gives
// index 1. The pointer refers to the table's own slot, whose contents change when the table is
// cleared or refilled.
TExternalEffect* GetFoundPlugin(int n, int type) {
  if (n < 0) return nullptr;
  if (type == -1) return n < ExternalEffects ? &ExternalEffect[n] : nullptr;
  int seen = 0;
  for (int i = 0; i < ExternalEffects; ++i) {
    if (ExternalEffect[i].type != type) continue;
    if (seen == n) return &ExternalEffect[i];
    ++seen;
  }
  return nullptr;
}

int AddPlugin(int type, int subType, int componentId, const wxString& filename,
              const wxString& name) {
  // A negative count would index before the array.
  if (ExternalEffects < 0) ExternalEffects = 0;
  if (ExternalEffects >= kMaxExternalEffects) return 0;
  TExternalEffect& entry = ExternalEffect[ExternalEffects];
  entry.type = type;
  entry.subType = subType;
  entry.componentId = componentId;
  entry.filename = filename;
  entry.name = name;
  ++ExternalEffects;
  return 1;
}

// A successful read does not empty the table first, so entries land behind those already present
// and loading twice lists them twice.
int LoadPluginsList(const wxString& path) {
  const wxScopedCharBuffer utf8 = path.utf8_str();
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  const bool there = utf8.data() && thePluginsListFile.Open(utf8.data());
  if (!there || !openXMLFile(utf8.data(), "exteffects", &doc, &node, 1)) {
    // Whatever the table held, the system now offers no plug-ins rather than a
    // half-known list; a list that is there but unreadable is kept for the DJ.
    ClearPluginTable();
    // Only a file that was opened is marked damaged; a missing one has nothing to keep.
    if (there) thePluginsListFile.MarkDamaged();
    printdebugstring("plug-in list not read, no plug-ins offered: '%s'",
                     utf8.data() ? utf8.data() : "");
    return 0;
  }
  thePluginsListFile.MarkRead();
  int result = 1;
  for (; node; node = node->next) {
    // Sibling nodes include the whitespace text between elements, which is skipped along with
    // elements of other names.
    if (node->type != XML_ELEMENT_NODE || !NameIs(node, "exteffect")) continue;
    const int type = decodeIntNode(node, "type", nullptr);
    const int subType = decodeIntNode(node, "subType", nullptr);
    const int componentId = decodeIntNode(node, "componentId", nullptr);
    const wxString name = decodeStrNode2(node, "name", nullptr);
    const wxString filename = decodeStrNode2(node, "filename", nullptr);
    if (!AddPlugin(type, subType, componentId, filename, name)) {
      result = 0;
      // Leaves the loop rather than the function, so the document is still closed below.
      break;
    }
  }
  closeXMLFile(doc);
  return result;
}

int SavePluginsList(const wxString& path) {
  const wxScopedCharBuffer utf8 = path.utf8_str();
  if (!utf8.data() || utf8.length() == 0) return 0;
  thePluginsListFile.OpenForSave(utf8.data());
  return thePluginsListFile.Save([](std::ostream& out) {
    out << "<exteffects version=\"100\">\n";
    const int count =
        ExternalEffects < kMaxExternalEffects ? ExternalEffects : kMaxExternalEffects;
    for (int i = 0; i < count; ++i) {
      const TExternalEffect& e = ExternalEffect[i];
      // Names and paths are free text, so they are escaped to keep quotes or ampersands from
      // breaking the attributes.
      out << "<exteffect type=\"" << e.type << "\" subType=\"" << e.subType
          << "\" componentId=\"" << e.componentId << "\" name=\"" << EscapeStrForXML(e.name)
          << "\" filename=\"" << EscapeStrForXML(e.filename) << "\" />\n";
    }
    out << "</exteffects>\n";
  }) ? 1 : 0;
}
