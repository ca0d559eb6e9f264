/*
 * Renders one audio channel block by block and edits the chain of plug-in effects hosted on it,
 * together with the row of panels that shows that chain. Audio passes from the source through the
 * filled built-in slots, the cut-off filter and the hosted chain, all in the same buffer. The
 * setters reach the audio side through atomics, through the effects' own parameters, or through
 * the chain list, which the render loop enumerates with cursor 0. Adding, removing or moving a
 * hosted effect ends in a new layout, which first brings the panels of the waiting entries up to
 * date. The channel list and the panel hooks are globals that have to be set up before channels
 * use them.
 */
#include "dsp/QZMixerChannel.h"

#include <wx/window.h>

#include <algorithm>
#include <cmath>

#include "common/QZPointerList.h"
#include "dsp/CAUEffect.h"
#include "dsp/CEffect.h"
#include "dsp/CEffectAmplitudes.h"
#include "dsp/CEffectBitCrusher.h"
#include "dsp/CEffectEqualizerIIR.h"
#include "dsp/CEffectFlangers.h"
#include "dsp/CEffectPhaser.h"
#include "dsp/CEffectReverbs.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZIIRFilters.h"
#include "platform/RealtimeCheck.h"

CQZPointerList* MixerChannelsList = nullptr;

// A second call keeps the existing list, so channels already registered are not lost.
void InitializeMixerChannels() {
  if (!MixerChannelsList) MixerChannelsList = new CQZPointerList(1);
}

void DeinitializeMixerChannels() {
  delete MixerChannelsList;
  // With the pointer null, a channel made or destroyed later skips its registration, and a new
  // InitializeMixerChannels can build a fresh list.
  MixerChannelsList = nullptr;
}

// A plug-in that fails to load still gives an effect: it passes the block dry and
// the host has said why in a debug line.
CEffect* CreateHostedEffect(int type, int index, void* panel, CAudioSignalSource* source) {
  if (type == kEffectTypeVST) return new CVSTEffect(panel, index, source);
  if (type == kEffectTypeAU) return new CAUEffect(panel, index, source);
  return nullptr;
}

TEffectPanelHooks EffectPanelHooks;

CEffectParamsGui* CreateEffectParamsGui(CQZMixerChannel* channel, CEffect* effect) {
  if (!channel || !effect) return nullptr;
  // The hook is called without a test for an empty pointer, so the hooks must be filled before the
  // first hosted effect is added.
  return EffectPanelHooks.create(channel, effect);
}

void DestroyEffectParamsGui(CEffectParamsGui* gui) {
  if (gui) EffectPanelHooks.destroy(gui);
}

namespace {
bool Refused(CEffect* effect) {
  // For an effect that is not a CVSTEffect the cast gives null, so it never counts as refused.
  const auto* vst = dynamic_cast<const CVSTEffect*>(effect);
  return vst && vst->WasRefused();
}

// Gaps of the panels' layout on a channel's page, in pixels.
constexpr int kPanelsLeft = 10;
constexpr int kPanelsTop = 10;
constexpr int kPanelsBottomMargin = 5;
constexpr int kSizeBetweenPlugins = 20;
}  // namespace

void CQZMixerChannel::RearrangeEffectsGuis() {
  if (!panel_) return;
  // Runs before the layout so that new waiting entries already have panels to place and vanished
  // ones no longer take room.
  MatchWaitingPanels();
  panel_->Freeze();
  const int pageWidth = panel_->GetClientSize().GetWidth();
  const int fullHeight = panel_->GetSize().GetHeight() - kPanelsBottomMargin - kPanelsTop;
  // The bar takes its height from the panels' own, and lower panels may grow wider: the
  // layout is made again until the bar, the panels and the place scrolled to agree. A bar
  // that shows stays shown (lower panels are never narrower), so this settles by the third.
  int barHeight = 0;
  bool settled = false;
  for (int pass = 0; pass < 4 && !settled; ++pass) {
    const int width = LayOutPanels(fullHeight - barHeight);
    int wanted = scrollX_;
    // Left and right are equal, both 0, when there is no target or the target has no panel; the
    // scroll place is then only clamped. Example: page 800 wide, target from 900 to 1200 in the
    // row, scroll 0: 1200 + 10 - 800 gives 410, which shows the panel's right edge and its margin.
    if (intoViewRight_ > intoViewLeft_) {
      if (intoViewRight_ + kPanelsLeft > wanted + pageWidth) {
        wanted = intoViewRight_ + kPanelsLeft - pageWidth;
      }
      // Tested after the right edge, so a panel wider than the page shows its left edge.
      if (intoViewLeft_ - kPanelsLeft < wanted) wanted = intoViewLeft_ - kPanelsLeft;
    }
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. It also
    // pulls the row back after it shrinks: with a page of 800 and a row now 1210 wide, a scroll of
    // 700 becomes 410.
    wanted = std::clamp(wanted, 0, std::max(0, width - pageWidth));
    const int bar = EffectPanelHooks.scroll(this, width, wanted);
    // Settled means that the layout just made already used this scroll place and this bar height;
    // otherwise the panels stand where the old values put them.
    settled = wanted == scrollX_ && bar == barHeight;
    scrollX_ = wanted;
    barHeight = bar;
  }
  // The last pass may have changed the values after placing the panels, so they are placed once
  // more with the final ones.
  if (!settled) LayOutPanels(fullHeight - barHeight);
  // The request holds for one layout only; later layouts leave the page where the user scrolled
  // it.
  intoView_ = nullptr;
  intoViewLeft_ = intoViewRight_ = 0;
  panel_->Thaw();
  panel_->Update();
}

void CQZMixerChannel::ScrollPanelsTo(int x) {
  // Any value may be given, since the layout clamps it to the row.
  scrollX_ = x;
  RearrangeEffectsGuis();
}

int CQZMixerChannel::LayOutPanels(int height) {
  // Panels are placed in page coordinates, so scrolling moves the whole row to the left: a scroll
  // of 410 starts it at -400.
  const int left = kPanelsLeft - scrollX_;
  layoutX = left;
  layoutY = kPanelsTop;
  // In the order of the chain's file: what waits before the first effect, then each effect
  // (or what stands in for it) followed by what waits after it.
  ArrangeWaitingPanels(QZWaitingEntries::kStart, false, kPanelsTop, height);
  void* ptr;
  int a, b;
  externalEffects_->StartEnum(1);
  while (externalEffects_->GetNextElement(ptr, a, b, 1)) {
    CEffect* effect = static_cast<CEffect*>(ptr);
    if (!effect) continue;
    const QZWaitingEntries::Place place = QZWaitingEntries::PlaceOf(effect);
    // When a waiting entry stands in for the effect, the entry's panel takes the place and the
    // effect's own panel is not arranged.
    if (waitingEntries.StandsInFor(place)) {
      ArrangeWaitingPanels(place, true, kPanelsTop, height);
    } else if (effect->paramsGui) {
      const int width = EffectPanelHooks.arrange(effect->paramsGui, layoutX, kPanelsTop, height);
      if (effect == intoView_) {
        // Adding the scroll turns the page coordinate into one counted from the row's left edge,
        // which stays the same when a later pass scrolls elsewhere.
        intoViewLeft_ = layoutX + scrollX_;
        intoViewRight_ = intoViewLeft_ + width;
      }
      layoutX += width + kSizeBetweenPlugins;
    }
    ArrangeWaitingPanels(place, false, kPanelsTop, height);
  }
  externalEffects_->EndEnum(1);
  // The margin after the last panel is the one before the first.
  return std::max(0, layoutX - left - kSizeBetweenPlugins + 2 * kPanelsLeft);
}

// Compares by id in two steps: panels whose entry is gone are destroyed, then entries without a
// panel get one. Panels that still match are kept, so repeated layouts do not rebuild them.
void CQZMixerChannel::MatchWaitingPanels() {
  const std::vector<QZWaitingEntries::Shown> entries = waitingEntries.Entries();
  auto waits = [&entries](QZWaitingEntries::Id id) {
    for (const QZWaitingEntries::Shown& entry : entries) {
      if (entry.id == id) return true;
    }
    return false;
  };
  for (auto it = waitingPanels_.begin(); it != waitingPanels_.end();) {
    if (waits(it->id)) {
      ++it;
      continue;
    }
    DestroyEffectParamsGui(it->gui);
    it = waitingPanels_.erase(it);
  }
  for (const QZWaitingEntries::Shown& entry : entries) {
    const bool shown = std::any_of(waitingPanels_.begin(), waitingPanels_.end(),
                                   [&entry](const WaitingPanel& p) { return p.id == entry.id; });
    // A hook that gives no panel is not asked again for the same entry.
    if (!shown) waitingPanels_.push_back({entry.id, EffectPanelHooks.createWaiting(this, entry)});
  }
}

void CQZMixerChannel::ArrangeWaitingPanels(QZWaitingEntries::Place place, bool insteadOf, int top,
                                           int height) {
  for (const QZWaitingEntries::Shown& entry : waitingEntries.Entries()) {
    if (entry.place != place || entry.insteadOf != insteadOf) continue;
    for (const WaitingPanel& panel : waitingPanels_) {
      // An entry whose hook gave no panel takes no room, not even a gap.
      if (panel.id != entry.id || !panel.gui) continue;
      layoutX += EffectPanelHooks.arrange(panel.gui, layoutX, top, height) + kSizeBetweenPlugins;
    }
  }
}

namespace {

// Anti-denormal offset added to every sample before the effects.
constexpr float kAntiDenormal = 1e-25f;

// Turns a knob value into the whole thousandths that effects take as parameters: 0.5 becomes 500,
// and the getters divide by 1000 to get 0.5 back. Rounding keeps a product just under a whole
// number from losing a step.
int ToParam(float value) {
  return static_cast<int>(std::lrint(value * 1000.0f));
}

// Guards the band - 1 index into the three-element arrays, so bands 0 and 4 are turned away before
// any access.
bool IsBand(int band) {
  return band >= 1 && band <= 3;
}

}  // namespace

CQZMixerChannel::CQZMixerChannel(CAudioSignalSource* source, wxWindow* panel, int noBuiltIns)
    : noBuiltIns_(noBuiltIns), panel_(panel) {
  source_.store(source);
  // The header gives these arrays no initial values, so they are set here before any reader can
  // load them.
  for (int i = 0; i < 3; ++i) {
    eqKill_[i].store(0);
    eqGain_[i].store(0.0f);
  }
  externalEffects_ = new CQZPointerList(1);
  // Slots 12 to 14 and 17 to 31 stay null, and without built-ins all 32 do, so every walk over the
  // slots must test for null.
  if (!noBuiltIns_) {
    void* parent = panel_;
    auto amplitudes = [&](int variant) {
      CEffect* e = new CEffectAmplitudes(parent, source);
      e->setparam(0, variant);
      return e;
    };
    auto flangers = [&](int variant) {
      CEffect* e = new CEffectFlangers(parent, source);
      e->setparam(0, variant);
      return e;
    };
    auto reverbs = [&](int variant) {
      CEffect* e = new CEffectReverbs(parent, source);
      e->setparam(0, variant);
      return e;
    };
    slots_[0] = amplitudes(0);
    slots_[1] = amplitudes(1);
    slots_[2] = flangers(5);
    slots_[3] = flangers(0);
    slots_[4] = flangers(1);
    slots_[5] = flangers(2);
    slots_[6] = flangers(3);
    slots_[7] = flangers(4);
    slots_[8] = reverbs(0);
    slots_[9] = reverbs(1);
    slots_[10] = new CEffectPhaser(parent, source);
    slots_[kEqualizerSlot] = new CEffectEqualizerIIR(parent, source);
    slots_[kEqualizerSlot]->start();
    slots_[15] = new CEffectBitCrusher(parent, source);
    slots_[16] = new CEffectBeatSplice(parent, source);
    cutoffFilter_ = new CIIRFilter();
    for (int i = 0; i < kSlots; ++i) {
      // The equaliser is left out and runs from the start; the other filled slots begin with a mix
      // of 0 until EnableFx with fade or SetFxDryWet raises it.
      if (i != kEqualizerSlot && slots_[i]) slots_[i]->setdrywetmix(0.0f);
    }
  }
  // Registration comes last, so whoever walks the list finds a channel whose slots and chain are
  // already built.
  if (MixerChannelsList) MixerChannelsList->InsertElement(this, 0, 0, -1);
}

CQZMixerChannel::~CQZMixerChannel() {
  // The channel leaves the list before anything is freed, so the list never leads to a
  // half-destroyed channel.
  if (MixerChannelsList) {
    const int index = MixerChannelsList->FindElementNumber(this);
    if (index >= 0) MixerChannelsList->RemoveElement(index);
  }
  delete cutoffFilter_;
  cutoffFilter_ = nullptr;
  for (int i = 0; i < kSlots; ++i) {
    delete slots_[i];
    slots_[i] = nullptr;
  }
  for (const WaitingPanel& panel : waitingPanels_) DestroyEffectParamsGui(panel.gui);
  waitingPanels_.clear();
  // The audio device has stopped by now, so the chain may be walked with cursor 0.
  void* ptr;
  int a, b;
  externalEffects_->StartEnum(0);
  while (externalEffects_->GetNextElement(ptr, a, b, 0)) {
    CEffect* effect = static_cast<CEffect*>(ptr);
    if (!effect) continue;
    // The panel goes before its effect, as in RemoveExternalEffect, so no panel outlives the
    // effect it was made for.
    DestroyEffectParamsGui(effect->paramsGui);
    effect->paramsGui = nullptr;
    delete effect;
  }
  externalEffects_->EndEnum(0);
  // The entries still hold the deleted effects' addresses, so the list must go right after the
  // walk, with no further use.
  delete externalEffects_;
  externalEffects_ = nullptr;
}

void CQZMixerChannel::GetSamples(float* buffer, int frames) {
  KOVA_AUDIO_THREAD_CODE();
  // The exchange takes the pending source and clears it in one step. If ChangeSource was called
  // twice since the last block, only the later source is used. This happens before the buffer
  // test, so even an empty call makes the swap.
  if (CAudioSignalSource* pending = pendingSource_.exchange(nullptr, std::memory_order_acq_rel)) {
    source_.store(pending, std::memory_order_release);
  }
  if (!buffer || frames <= 0) return;
  CAudioSignalSource* source = source_.load(std::memory_order_relaxed);
  // Without a source the buffer keeps what the caller put in it, and the effects work on that.
  if (source) source->GetSamples(buffer, frames);
  const float bpm = GetCurrentBPM();

  // Samples are interleaved stereo, so 512 frames are 1024 floats.
  const int count = 2 * frames;
  for (int i = 0; i < count; ++i) buffer[i] += kAntiDenormal;

  float(*block)[2] = reinterpret_cast<float(*)[2]>(buffer);
  for (int i = 0; i < kSlots; ++i) {
    CEffect* effect = slots_[i];
    if (!effect) continue;
    // Effects that do not support a dry/wet mix process the block directly.
    if (effect->allowdrywetmix()) {
      effect->processDryWet(block, frames, bpm);
    } else {
      effect->process(block, frames, bpm);
    }
  }

  if (cutoffFilter_) cutoffFilter_->process_CutOff_Filter(buffer, frames * 4);

  void* ptr;
  int a, b;
  externalEffects_->StartEnum(0);
  while (externalEffects_->GetNextElement(ptr, a, b, 0)) {
    if (ptr) static_cast<CEffect*>(ptr)->processDryWet(block, frames, bpm);
  }
  // The walk must reach this call: cursor 0 holds the list's lock, and leaving the loop early
  // without it would block changes to the chain.
  externalEffects_->EndEnum(0);
}

// Does nothing and leaves the buffer untouched; the channel renders in float only.
void CQZMixerChannel::GetSamplesShort(short* /*buffer*/, int /*frames*/) {}

void CQZMixerChannel::BeforeGetSamples(int phase) {
  KOVA_AUDIO_THREAD_CODE();
  // Uses the source now in place; one handed to ChangeSource gets no such call until GetSamples
  // has taken it over.
  if (CAudioSignalSource* source = source_.load(std::memory_order_acquire)) {
    source->BeforeGetSamples(phase);
  }
}

// Without a source the tempo is 0, and GetSamples hands that value to the effects.
float CQZMixerChannel::GetCurrentBPM() {
  CAudioSignalSource* source = source_.load(std::memory_order_acquire);
  return source ? source->GetCurrentBPM() : 0.0f;
}

int CQZMixerChannel::GetCurrentPos() {
  CAudioSignalSource* source = source_.load(std::memory_order_acquire);
  return source ? source->GetCurrentPos() : 0;
}

int CQZMixerChannel::GetLength() {
  CAudioSignalSource* source = source_.load(std::memory_order_acquire);
  return source ? source->GetLength() : -1;
}

void CQZMixerChannel::ChangeSource(CAudioSignalSource* source) {
  // The old source stays in use until the next GetSamples call, so it must outlive this one. Null
  // is ignored, so a channel cannot be emptied this way.
  if (source) pendingSource_.store(source, std::memory_order_release);
}

// ---- Equaliser and filter ------------------------------------------------------

void CQZMixerChannel::SetEq(int band, float dB) {
  CEffect* eq = slots_[kEqualizerSlot];
  if (!eq || !IsBand(band)) return;
  if (!eq->running.load()) eq->start();
  // The gain is remembered even while the band is killed, but sent only when it is not. Example:
  // with band 1 killed, SetEq(1, 6) just stores 6, and SetEqKill(1, 0) then sends it. The effect
  // gets whole decibels, so 2.6 goes out as 3 while GetEq still answers 2.6.
  eqGain_[band - 1].store(dB);
  if (!eqKill_[band - 1].load()) eq->setparam(band, static_cast<int>(std::lrint(dB)));
}

void CQZMixerChannel::SetEqKill(int band, int kill) {
  CEffect* eq = slots_[kEqualizerSlot];
  if (!eq || !IsBand(band)) return;
  if (!eq->running.load()) eq->start();
  eqKill_[band - 1].store(kill);
  if (kill) {
    eq->setparam(band, kKillGainDb);
  } else {
    eq->setparam(band, static_cast<int>(std::lrint(eqGain_[band - 1].load())));
  }
}

float CQZMixerChannel::GetEq(int band) {
  if (!slots_[kEqualizerSlot] || !IsBand(band)) return 0.0f;
  if (eqKill_[band - 1].load()) return kKilledBandDb;
  return eqGain_[band - 1].load();
}

void CQZMixerChannel::SetCutoff(float frequency, int type) {
  if (cutoffFilter_) cutoffFilter_->change_frequency(frequency, type);
}

// ---- Built-in slots --------------------------------------------------------------

CEffect* CQZMixerChannel::GetSlot(int slot) const {
  if (slot < 0 || slot >= kSlots) return nullptr;
  return slots_[slot];
}

void CQZMixerChannel::EnableFx(int slot, int on, int fade) {
  CEffect* effect = GetSlot(slot);
  if (!effect) return;
  // With fade only the mix changes, and the effect is neither started nor stopped. Without fade,
  // or for an effect without a mix, it is the other way round: the mix stays as it was.
  if (fade && effect->allowdrywetmix()) {
    effect->setdrywetmix(on ? 1.0f : 0.0f);
  } else if (on) {
    effect->start();
  } else {
    effect->stop();
  }
}

void CQZMixerChannel::SetFxDryWet(int slot, float mix) {
  CEffect* effect = GetSlot(slot);
  if (!effect) return;
  if (effect->allowdrywetmix()) {
    effect->setdrywetmix(mix);
  } else {
    // An effect without a mix takes the amount as its parameter 0 in thousandths, so 0.25 is sent
    // as 250; GetFxDryWet reads it back from the same place.
    effect->setparam(0, ToParam(mix));
  }
}

float CQZMixerChannel::GetFxDryWet(int slot) {
  CEffect* effect = GetSlot(slot);
  if (!effect) return 0.0f;
  if (effect->allowdrywetmix()) return effect->getdrywetmix();
  return static_cast<float>(effect->getparam(0)) / 1000.0f;
}

namespace {

// The generic parameter that the first knob of a slot drives, -1 for none.
int Param1Of(int slot) {
  switch (slot) {
    case 0:
    case 1:
    case 4:
    case 7:
    case 8:
    case 9:
      return 1;
    case 10:
      return 0;
    default:
      return -1;
  }
}

// Each slot named here also has a first knob in Param1Of, on parameter 1, so the two knobs never
// drive the same parameter.
int Param2Of(int slot) {
  return (slot == 4 || slot == 8 || slot == 9) ? 2 : -1;
}

}  // namespace

void CQZMixerChannel::SetFxParam1(int slot, float value) {
  CEffect* effect = GetSlot(slot);
  const int n = Param1Of(slot);
  if (effect && n >= 0) effect->setparam(n, ToParam(value));
}

float CQZMixerChannel::GetFxParam1(int slot) {
  CEffect* effect = GetSlot(slot);
  const int n = Param1Of(slot);
  if (!effect || n < 0) return 0.0f;
  return static_cast<float>(effect->getparam(n)) / 1000.0f;
}

void CQZMixerChannel::SetFxParam2(int slot, float value) {
  CEffect* effect = GetSlot(slot);
  const int n = Param2Of(slot);
  if (effect && n >= 0) effect->setparam(n, ToParam(value));
}

float CQZMixerChannel::GetFxParam2(int slot) {
  CEffect* effect = GetSlot(slot);
  const int n = Param2Of(slot);
  if (!effect || n < 0) return 0.0f;
  return static_cast<float>(effect->getparam(n)) / 1000.0f;
}

// ---- Hosted chain ------------------------------------------------------------------

int CQZMixerChannel::AddExternalEffect(int type, int index, wxString name, wxString filename,
                                       int componentId, int enabled, float drywet,
                                       int editorVisible, int x, int y, CEffect** out) {
  CEffect* added = nullptr;
  if (!AddExternalEffectAt(-1, type, index, name, filename, componentId, enabled, drywet,
                           editorVisible, x, y, &added)) {
    if (out) *out = nullptr;
    return 0;
  }
  // The DJ goes on with the effect just added: its panel is scrolled into view.
  intoView_ = added;
  // AddExternalEffectAt has already laid the row out without a target; this second layout is the
  // one that scrolls. An effect without a panel leaves the scroll place alone.
  RearrangeEffectsGuis();
  if (out) *out = added;
  return 1;
}

int CQZMixerChannel::AddExternalEffectAt(int position, int type, int index, wxString name,
                                         wxString filename, int componentId, int enabled,
                                         float drywet, int editorVisible, int x, int y,
                                         CEffect** out) {
  // Cleared first, so every failing return below leaves the caller with null.
  if (out) *out = nullptr;
  if (type != kEffectTypeAU && type != kEffectTypeVST) return 0;
  // A name overrides the index: index 5 with a name whose entry stands at 2 gives 2. If no entry
  // matches both the name and the file name or component id, the index stays -1 and the call
  // fails, even if the given index was valid.
  if (index < 0 || !name.empty()) {
    index = -1;
    const int total = GetTotalFoundPlugins(type);
    for (int i = 0; i < total; ++i) {
      TExternalEffect* entry = GetFoundPlugin(i, type);
      if (!entry || entry->name != name) continue;
      if (type == kEffectTypeAU ? entry->componentId == componentId : entry->filename == filename) {
        index = i;
        break;
      }
    }
  }
  if (index < 0) return 0;
  // The entry names the effect; an index beyond the table fails like a failed search.
  TExternalEffect* entry = GetFoundPlugin(index, type);
  if (!entry) return 0;
  name = entry->name;
  if (type == kEffectTypeAU) {
    filename = wxString();
    componentId = entry->componentId;
  } else {
    filename = entry->filename;
    componentId = -1;
  }

  CEffect* effect = CreateHostedEffect(type, index, panel_, source_.load());
  if (!effect) return 0;
  // Set before the panel is made, so the create hook already finds the owner in the effect.
  effect->ownerChannel = this;
  // A plug-in refused for its channels has nothing to set: it gets no panel in the rack.
  effect->paramsGui = Refused(effect) ? nullptr : CreateEffectParamsGui(this, effect);
  effect->type = type;
  effect->name = name;
  effect->filename = filename;
  effect->componentId = componentId;
  if (enabled) effect->start();
  effect->seteditorposition(x, y);
  if (!editorVisible) effect->edit();
  effect->setdrywetmix(drywet);
  // The effect is fully set up before it enters the list, because the audio thread may run it as
  // soon as it is there.
  const int count = externalEffects_->GetCount();
  if (position < 0 || position >= count) {
    externalEffects_->InsertElement(effect, 0, 0, -1);
  } else if (position > 0) {
    // The list inserts after the given entry: for position 2 in A B C D the new effect goes after
    // entry 1, giving A B new C D.
    externalEffects_->InsertElement(effect, 0, 0, position - 1);
  } else {
    // The list puts an entry after another only: in front of the first, the new one goes
    // after it and the two change places, so for one block the new one may run second.
    externalEffects_->InsertElement(effect, 0, 0, 0);
    externalEffects_->SwapElements(0, 1);
  }
  RearrangeEffectsGuis();
  if (out) *out = effect;
  return 1;
}

int CQZMixerChannel::RemoveExternalEffect(CEffect* effect, int position) {
  // Only -1 searches for the effect; with any other position the entry found there is removed,
  // whatever effect was passed.
  if (position == -1) position = externalEffects_->FindElementNumber(effect);
  if (position < 0) return 0;
  void* ptr;
  int a, b;
  if (!externalEffects_->GetElement(position, ptr, a, b) || !ptr) return 0;
  // The neighbour in front is read before the removal and stays null when the first effect goes;
  // the waiting entries need both places.
  void* previous = nullptr;
  if (position > 0) externalEffects_->GetElement(position - 1, previous, a, b);
  // Removal takes the same lock as the audio walk, so once it returns no block is still using the
  // effect and it can be deleted below.
  const int removed = externalEffects_->RemoveElement(position);
  if (!removed) return 0;
  CEffect* victim = static_cast<CEffect*>(ptr);
  // The DJ removed it: an entry of the chain's file it stood for goes with it.
  waitingEntries.Removed(QZWaitingEntries::PlaceOf(victim), QZWaitingEntries::PlaceOf(previous));
  DestroyEffectParamsGui(victim->paramsGui);
  victim->paramsGui = nullptr;
  delete victim;
  RearrangeEffectsGuis();
  return removed;
}

// Moves the effect one step per call. At the end of the chain it cannot go further and nothing
// changes, yet the answer is still 1; 0 means fewer than two effects or a position not in the
// chain.
int CQZMixerChannel::MoveExternalEffect(CEffect* effect, int position, int towardsFront) {
  const int count = externalEffects_->GetCount();
  if (count < 2) return 0;
  if (position == -1) position = externalEffects_->FindElementNumber(effect);
  if (position < 0 || position >= count) return 0;
  if (towardsFront) {
    if (position >= 1) externalEffects_->SwapElements(position, position - 1);
  } else if (position < count - 1) {
    externalEffects_->SwapElements(position, position + 1);
  }
  RearrangeEffectsGuis();
  return 1;
}
