// The base of every audio effect (built-in or hosted plug-in) and the table of
// plug-ins that can be hosted, kept in "fx_scanned.xml".
//
// An effect works in place on a block of interleaved stereo float frames at
// 44100 Hz, at most kEffectMaxFrames frames per call. The mixer calls
// processDryWet (or process, for effects that refuse dry/wet mixing) on the
// audio thread; the interface thread changes the mix, the parameters and the
// running state between blocks.
#pragma once

#include <wx/string.h>

#include <atomic>

#include "dsp/QZEngineFormat.h"

class CAudioSignalSource;
class CEffect;
class CEffectParamsGui;
class CQZMixerChannel;

// Largest block an effect takes: the wet buffer holds this many stereo frames.
constexpr int kEffectMaxFrames = kEngineMaxBlockFrames;
constexpr int kEffectSampleRate = kEngineSampleRate;
// Size of the text buffers that geteffectname and getparamdetails fill (terminator
// included); hosted effects cut longer texts at a UTF-8 character boundary.
constexpr int kEffectTextSize = 256;

// Kinds of hosted plug-ins (effect type and found-plug-in table type).
constexpr int kEffectTypeVST = 110;
constexpr int kEffectTypeAU = 120;

// Called by a hosted plug-in when it changes one of its own parameters
// (value 0..1000).
typedef void (*TEffectAutomateCallback)(CEffect* effect, int parameter, int value);

class CEffect {
 public:
  // parent: the window object the effect belongs to, kept for the hosts.
  // source: asked for the tempo; may be null.
  CEffect(void* parent, CAudioSignalSource* source);
  virtual ~CEffect();
  CEffect(const CEffect&) = delete;
  CEffect& operator=(const CEffect&) = delete;

  // Copies the display name into buffer; the base leaves it unchanged.
  virtual void geteffectname(char* buffer);
  virtual int haseditor();
  virtual int geteditorvisible();
  virtual void geteditorposition(int& x, int& y);
  virtual void seteditorposition(int x, int y);
  // Shows or hides a hosted effect's editor; nothing for built-ins.
  virtual void edit();
  // Built-ins clear their history first; the base only sets the running flag.
  virtual void start();
  virtual void stop();
  // Clears the effect's history (delay lines, envelopes); nothing in the base.
  virtual void clear();
  virtual void setdrywetmix(float mix);
  virtual float getdrywetmix();
  // 1 when the mixer should go through processDryWet, 0 when it calls process
  // directly.
  virtual int allowdrywetmix();
  // Runs process on the block under the dry/wet mix: 0.025 or less stops and
  // clears the effect and leaves the block dry, above 0.975 processes in place,
  // in between blends dry and wet. A block outside 1..kEffectMaxFrames frames
  // passes unchanged.
  virtual void processDryWet(float block[][2], int frames, float bpm);
  // Processes the block in place; bpm is the channel's current tempo.
  virtual void process(float block[][2], int frames, float bpm) = 0;
  // Number of parameters on the generic path.
  virtual int getparams();
  // Name, value and unit texts of parameter n; 0 and the buffers unchanged in
  // the base.
  virtual int getparamdetails(int n, char* name, char* value, char* unit);
  virtual int getparam(int n);
  virtual void setparam(int n, int value);
  // Parameter n as the effect itself holds it, where the generic 0..1000 value is coarser:
  // a chain file keeps it so that the value comes back bit for bit. The base answers the
  // generic value and sets the nearest whole number.
  virtual float getparamexact(int n);
  virtual void setparamexact(int n, float value);
  virtual void callEditorRefreshFromIdle();
  virtual void callEditorSendMouse(int x, int y);
  virtual void callEditorRefreshRedrawAll();

  // Installed by the effect's parameter panel; null when none.
  TEffectAutomateCallback automateCallback;
  // Set by the mixer channel for hosted effects; null for built-ins.
  CQZMixerChannel* ownerChannel;
  CEffectParamsGui* paramsGui;
  // The plug-in asked for idle calls. Set from any of the plug-in's threads, taken by the
  // main thread with an exchange so that a request made while idle runs is not lost.
  std::atomic<int> needIdle;
  // Control-table index of the button that shows the editor, 0 for none.
  int editorButton;
  // kEffectTypeVST, kEffectTypeAU, or 0 for a built-in effect.
  int type;
  // Display name and bundle path of a hosted effect.
  wxString name;
  wxString filename;
  // Audio Unit component reference; -1 for a VST, 0 for a built-in.
  int componentId;
  // The window object given at construction; kept, not used by the effects.
  void* parent;
  // 0 stopped, 1 running.
  std::atomic<int> running;
  // 0..1, 1.0 at construction.
  std::atomic<float> drywetmix;
  // kEffectMaxFrames stereo frames for the wet half of the blend.
  float* wetBuffer;
  CAudioSignalSource* source;

 protected:
  // The source's tempo, or 120 without a source.
  float sourceTempo() const;
};

// The generic 0..1000 value of a plug-in's 0..1: times 1000, the fraction dropped, held to
// 0..1000 (not a number gives 0). A value set from the generic path (v / 1000) comes back as
// a float a hair below v / 1000 at times; a margin far below a thousandth lets it read v.
int ParamFromLinear(float linear);

// Note lengths in beats for a parameter 0..1 (the integer parameter / 1000).
// p > 0.666: 2, p > 0.333: 1, else 0.5.
float mapParamToBeats1_2__2(float p);
// p > 0.8: 16, > 0.6: 8, > 0.4: 4, > 0.2: 2, else 1.
float mapParamToBeats1__16(float p);
// p > 0.857: 16, > 0.714: 8, > 0.571: 4, > 0.428: 2, > 0.285: 1, > 0.142: 0.5,
// else 0.25.
float mapParamToBeats1_4__16(float p);

// ---- Found-plug-in table -------------------------------------------------------

constexpr int kMaxExternalEffects = 300;

struct TExternalEffect {
  int type;           // kEffectTypeVST or kEffectTypeAU
  int subType;        // kept and written back
  int componentId;    // Audio Unit component reference
  wxString filename;  // VST bundle path
  wxString name;      // display name; the mixer channel finds entries by it
};

// The table, filled once at start-up on the interface thread.
extern TExternalEffect ExternalEffect[kMaxExternalEffects];
extern int ExternalEffects;

// Number of entries of that type; -1 counts every entry.
int GetTotalFoundPlugins(int type);
// type -1: the entry at absolute index n; otherwise the n-th entry of that type
// (from 0). Null when there is no such entry.
TExternalEffect* GetFoundPlugin(int n, int type);
// Appends an entry: 1, or 0 when the table already holds kMaxExternalEffects.
int AddPlugin(int type, int subType, int componentId, const wxString& filename,
              const wxString& name);
// Appends the entries of the list file at path (the application passes the
// Settings folder followed by "fx_scanned.xml"). 1 on success; 0 when the file
// is missing, broken or has another root (the table is then left empty, with a
// debug line, and a file that did not read is kept aside and told), or when the
// table filled up (the entries read so far stay).
int LoadPluginsList(const wxString& path);
// Writes the table to path by the store rule (QZStore.h): 1 on success, 0 (old
// file kept, named as not saved) when it cannot or may not be written.
int SavePluginsList(const wxString& path);
