// A mixer channel: a source wrapped in the fixed bank of built-in effects, the
// cut-off filter and the user-ordered chain of hosted plug-in effects. The mixer
// pulls it like any other source; the master-effects channel has no source and no
// built-ins and runs in place on the master bus.
//
// Threads: GetSamples and BeforeGetSamples run on the audio thread, every setter on
// the main thread. Only the hosted chain is locked: the audio thread holds the
// list's lock (cursor 0) for the whole chain walk, and insertion, removal and
// swapping take the same lock, so a hosted effect is never deleted mid-block. The
// source pointers and the equaliser values are atomics; the slot effects carry
// their own atomic state.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <map>
#include <vector>

#include "common/QZStore.h"
#include "common/QZWaitingEntries.h"
#include "dsp/CAudioSignalSource.h"
#include "dsp/QZEffectChains.h"

class CEffect;
class CEffectParamsGui;
class CIIRFilter;
class CQZPointerList;
class wxWindow;

class CQZMixerChannel : public CAudioSignalSource {
 public:
  static constexpr int kSlots = 32;
  static constexpr int kEqualizerSlot = 11;
  // Gain sent to a killed equaliser band, and what GetEq reports for it.
  static constexpr int kKillGainDb = -40;
  static constexpr float kKilledBandDb = -90.0f;

  // source: not owned, may be null. panel: parent of the hosted effects' panels and
  // editors, handed to every effect. noBuiltIns: 1 for the master-effects channel
  // (no slots, no cut-off filter).
  CQZMixerChannel(CAudioSignalSource* source, wxWindow* panel, int noBuiltIns);
  ~CQZMixerChannel() override;
  CQZMixerChannel(const CQZMixerChannel&) = delete;
  CQZMixerChannel& operator=(const CQZMixerChannel&) = delete;

  // Renders the source (or works on the buffer as given, without a source) through
  // the built-in slots, the cut-off filter and the hosted chain.
  void GetSamples(float* buffer, int frames) override;
  void GetSamplesShort(short* buffer, int frames) override;
  void BeforeGetSamples(int phase) override;
  float GetCurrentBPM() override;
  int GetCurrentPos() override;
  // The source's length, -1 without a source.
  int GetLength() override;
  // The swap happens at the start of the next block on the audio thread; null
  // changes nothing.
  virtual void ChangeSource(CAudioSignalSource* source);

  // Equaliser bands 1 (low), 2 (mid), 3 (high), gains in dB.
  void SetEq(int band, float dB);
  void SetEqKill(int band, int kill);
  float GetEq(int band);
  // Frequency in Hz (-1.0 turns the filter into a pass-through); type non-zero is a
  // low-pass, 0 a high-pass.
  void SetCutoff(float frequency, int type);

  // Built-in slots 0..31; a call on an empty slot does nothing, a getter answers 0.
  void EnableFx(int slot, int on, int fade);
  void SetFxDryWet(int slot, float mix);
  float GetFxDryWet(int slot);
  void SetFxParam1(int slot, float value);
  float GetFxParam1(int slot);
  void SetFxParam2(int slot, float value);
  float GetFxParam2(int slot);

  // Hosted chain. type: kEffectTypeVST or kEffectTypeAU; index: entry of the
  // found-plug-in table of that type, or -1 (or a non-empty name) to look the entry
  // up by name and file name (VST) or component id (Audio Unit). 1 on success.
  int AddExternalEffect(int type, int index, wxString name, wxString filename, int componentId,
                        int enabled, float drywet, int editorVisible, int x, int y, CEffect** out);
  // position -1 looks the effect up in the chain.
  int RemoveExternalEffect(CEffect* effect, int position);
  int MoveExternalEffect(CEffect* effect, int position, int towardsFront);
  // Lays out the parameter panels of the chain, each waiting entry of the chain's file in its
  // place among them, in one row. A row wider than the page scrolls sideways: the page shows
  // it from the place scrolled to (kept within the row), with a scroll bar along its foot
  // (EffectPanelHooks.scroll), and the panel of an effect just added by AddExternalEffect is
  // scrolled into view.
  void RearrangeEffectsGuis();
  // The page shows the row of panels from x (pixels from the row's left edge) on, as far as
  // the row reaches.
  void ScrollPanelsTo(int x);
  // Where the page shows the row from.
  int GetPanelsScroll() const { return scrollX_; }

  // The chain's file (UTF-8 path), kept by the store rule (QZStore.h): 1 when written, 0
  // (old file kept, the file named as not saved) when not. A file this channel did not
  // read is never written over.
  int SaveEffectsAndParameters(wxString path);
  // Adds the effects of a chain file to the chain: 1 when read; 0 when missing, not
  // XML or not an effect chain (such a file is kept aside and the DJ told). An effect whose
  // plug-in is not listed, does not load, is refused or whose path is too long is kept in
  // waitingEntries for the file, and its panel in the rack says that it waits.
  int LoadEffectsAndParameters(wxString path);
  // The waiting entries whose plug-in is one of files (a scan took it) and is listed now load
  // in their places with their saved values: each becomes an effect of the chain like any
  // other, and its panel a normal one. The number that loaded.
  int LoadEffectsThatWait(const std::vector<wxString>& files);
  // The DJ removed the waiting entry id with its panel's remove button: it is written no more
  // (the effect that did not load and stood for it in the chain goes with it), and the panels
  // after it close up. 0 when no entry has that id.
  int RemoveWaitingEntry(QZWaitingEntries::Id id);
  // Main thread, at idle: every hosted effect's editor and idle work.
  void EffectsGuiIdleCall();

  // The slot's effect, null for an empty slot or a slot out of range.
  CEffect* GetSlot(int slot) const;
  // The hosted chain (entries' pointers are CEffect*), for the chain files and
  // the panels.
  CQZPointerList* GetExternalEffects() const { return externalEffects_; }
  CIIRFilter* GetCutoffFilter() const { return cutoffFilter_; }
  wxWindow* GetPanel() const { return panel_; }
  CAudioSignalSource* GetSource() const { return source_.load(std::memory_order_acquire); }

  // Where the next parameter panel goes while the panels are laid out.
  int layoutX = 0;
  int layoutY = 0;
  // The chain's file (main thread).
  QZStore chainFile;
  // The entries of the chain's file whose plug-in is not listed or does not load, kept in
  // their places for the file (main thread). Their places are the chain's effects (as
  // Place): an effect that did not load is written as the entry it was read from.
  QZWaitingEntries waitingEntries;

 private:
  struct WaitingPanel {
    QZWaitingEntries::Id id;
    CEffectParamsGui* gui;
  };
  // AddExternalEffect that puts the effect at chain position (-1 or beyond the last: the end).
  int AddExternalEffectAt(int position, int type, int index, wxString name, wxString filename,
                          int componentId, int enabled, float drywet, int editorVisible, int x,
                          int y, CEffect** out);
  // One panel for each waiting entry, none for one no longer there.
  void MatchWaitingPanels();
  // Places every panel in the row within height, scrolled by scrollX_; the row's width with
  // its margins.
  int LayOutPanels(int height);
  // Lays out the panels of the waiting entries at place (that stand in for it, or follow it).
  void ArrangeWaitingPanels(QZWaitingEntries::Place place, bool insteadOf, int top, int height);
  // Adds the effect of a chain file at position, with its values once it runs its plug-in;
  // null when its plug-in is not listed.
  CEffect* AddChainEffect(const TChainEffect& entry, int position);

  // The waiting entries that may load once their plug-in is back, as read (main thread).
  std::map<QZWaitingEntries::Id, TChainEffect> effectsThatWait_;
  // The rack's panels of the waiting entries (main thread).
  std::vector<WaitingPanel> waitingPanels_;
  // How far the row of panels is scrolled sideways, in pixels (main thread).
  int scrollX_ = 0;
  // The effect whose panel the next layout scrolls into view, and where in the row the
  // layout found it (main thread).
  CEffect* intoView_ = nullptr;
  int intoViewLeft_ = 0;
  int intoViewRight_ = 0;
  CEffect* slots_[kSlots] = {};
  CQZPointerList* externalEffects_ = nullptr;
  int noBuiltIns_;
  std::atomic<CAudioSignalSource*> pendingSource_{nullptr};
  std::atomic<CAudioSignalSource*> source_{nullptr};
  CIIRFilter* cutoffFilter_ = nullptr;
  std::atomic<int> eqKill_[3];
  std::atomic<float> eqGain_[3];
  wxWindow* panel_;
};

// The list of every channel, created at start-up before the first channel and
// deleted at shut-down after the last; channels add and remove themselves.
extern CQZPointerList* MixerChannelsList;
void InitializeMixerChannels();
void DeinitializeMixerChannels();

// Seams to the plug-in hosts and the effect parameter panels, which the channel
// calls while editing its hosted chain.
// Builds the hosted effect of the found-plug-in table entry (type and index within
// the type); null when it cannot be made.
CEffect* CreateHostedEffect(int type, int index, void* panel, CAudioSignalSource* source);

// The parameter panels are skinned controls of the interface layer above: the application
// fills these hooks in one place as it starts (main thread), and the test build's start-up
// check stops a start that left one empty. An empty hook is a wiring fault, never "no panel":
// the filled create hook itself answers null for an effect without a panel.
struct TEffectPanelHooks {
  // The panel of a hosted effect on the channel's panel; null for none.
  CEffectParamsGui* (*create)(CQZMixerChannel* channel, CEffect* effect) = nullptr;
  // Destroys the panel's controls and deletes it.
  void (*destroy)(CEffectParamsGui* gui) = nullptr;
  // Places and shows the panel with its top left at (x, y) within maxHeight; its width.
  int (*arrange)(CEffectParamsGui* gui, int x, int y, int maxHeight) = nullptr;
  // The panel of a waiting entry of the chain's file on the channel's panel: its name, that it
  // waits, and the remove button; null for none.
  CEffectParamsGui* (*createWaiting)(CQZMixerChannel* channel,
                                     const QZWaitingEntries::Shown& entry) = nullptr;
  // The channel's page shows its row of panels, contentWidth wide, from scrollX on: a scroll
  // bar along the page's foot when the row is wider than the page, none otherwise. The height
  // the bar takes from the page (0 without one).
  int (*scroll)(CQZMixerChannel* channel, int contentWidth, int scrollX) = nullptr;
};
extern TEffectPanelHooks EffectPanelHooks;

// The parameter panel of a hosted effect on the channel's panel; null for none.
CEffectParamsGui* CreateEffectParamsGui(CQZMixerChannel* channel, CEffect* effect);
// Destroys the panel's controls and deletes it; null is allowed.
void DestroyEffectParamsGui(CEffectParamsGui* gui);
