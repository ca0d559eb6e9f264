// An effect that hosts one VST 2 plug-in of the found-plug-in table.
//
// Threads: construction, destruction, parameters and the editor run on the main
// thread; process runs on the audio thread and reads only what construction set
// (the record, the version, the loaded flag) and the atomic running flag. The
// plug-in may call the host back from any thread: the callback reads the effect's
// fixed fields and the channel source's tempo, and hands parameter changes to the
// main thread through the automation queue.
#pragma once

#include <cstdint>

#include "dsp/CEffect.h"
#include "dsp/CEffectAutomation.h"

class CEffectEditorDialog;
class wxWindow;

namespace kova::platform::vst {
struct AEffect;
class PluginLibrary;
}  // namespace kova::platform::vst

class CVSTEffect : public CEffect {
 public:
  // Frames per channel of the split buffers: twice the largest block, as the
  // plug-in is told through effSetBlockSize.
  static constexpr int kChannelBufferFrames = 2 * kEffectMaxFrames;
  static constexpr int kHostVersion = 2300;

  // Hosts the n-th VST entry (type 110) of the found-plug-in table. A plug-in that
  // cannot be loaded leaves an unloaded effect that passes audio unchanged.
  CVSTEffect(void* parent, int n, CAudioSignalSource* source);
  ~CVSTEffect() override;

  void geteffectname(char* buffer) override;
  int haseditor() override;
  int geteditorvisible() override;
  void geteditorposition(int& x, int& y) override;
  void seteditorposition(int x, int y) override;
  void edit() override;
  void clear() override {}
  void process(float block[][2], int frames, float bpm) override;
  int getparams() override;
  int getparamdetails(int n, char* name, char* value, char* unit) override;
  int getparam(int n) override;
  void setparam(int n, int value) override;
  // The plug-in's own 0..1, as getParameter answers and setParameter takes it.
  float getparamexact(int n) override;
  void setparamexact(int n, float value) override;
  void callEditorRefreshFromIdle() override;
  void callEditorSendMouse(int x, int y) override;
  void callEditorRefreshRedrawAll() override;

  int IsLoaded() const { return loaded_; }
  // 1 when the plug-in's channel layout was refused: it never loads, so a chain does not
  // keep it.
  int WasRefused() const { return refused_; }
  int GetPluginVersion() const { return version_; }
  CEffectEditorDialog* GetEditorWindow() const { return editor_; }
  kova::platform::vst::AEffect* GetRecord() const { return record_; }

  // The host callback handed to every plug-in's entry point.
  static intptr_t audioMaster(kova::platform::vst::AEffect* effect, int32_t opcode, int32_t index,
                              intptr_t value, void* ptr, float opt);

 private:
  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f);
  // Asks the plug-in for a text into a zeroed scratch buffer and copies what it
  // wrote, cut to fit dstSize.
  void AskText(int32_t opcode, int32_t index, char* dst, int dstSize);
  // The plug-in's editor rectangle size, or false when it gave none that makes sense.
  bool EditorRect(int& width, int& height, void** rect);
  // Tells the user that the plug-in called name cannot be hosted and lets it go.
  void Refuse(const wxString& name);
  void SwitchEditorButton(int on);
  // Closes an open or hidden editor on the main thread before the plug-in goes.
  void CloseEditor();
  void ReleaseRecord();

  int version_ = 0;
  kova::platform::vst::PluginLibrary* library_ = nullptr;
  kova::platform::vst::AEffect* record_ = nullptr;
  char displayName_[kEffectTextSize] = {};
  int hasEditor_ = 0;
  int idleGuard_ = 0;
  int loaded_ = 0;
  int refused_ = 0;
  int editorOpened_ = 0;
  float* inputs_[2] = {};
  float* outputs_[2] = {};
  CEffectEditorDialog* editor_ = nullptr;
  CEffectAutomationQueue automation_;
};

// The main window: parent of every VST editor window. Null until start-up sets it.
void VSTSetMainFrame(wxWindow* mainFrame);
extern wxWindow* VSTmainframe;
// 1 at start, one more after each plug-in that loads completely.
extern int gVSTID;

// The last component of path without a trailing ".vst" (any case; only for paths of
// five or more characters), into name (nameSize bytes, cut at a UTF-8 boundary).
void GetVstNameFromFilenameOrBundle(const char* path, char* name, int nameSize);
