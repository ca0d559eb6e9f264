/*
 * Loads a VST 2 plug-in's library, gets its effect record from the entry point, and then drives it
 * through the record's dispatcher, parameter and process functions. The constructor runs the whole
 * start-up sequence and sets loaded_ last; audio processing and parameter access do nothing before
 * that, and the destructor undoes the sequence in reverse. Calls from the plug-in arrive in the
 * static audioMaster, which finds its effect through a pointer kept in the record's resvd1 field.
 * What such a call asks for later, parameter changes and idle time, is queued or flagged there and
 * carried out by callEditorRefreshFromIdle. The editor is opened once and after that only shown
 * and hidden, until it is closed with the effect or its window has been replaced.
 */
#include "dsp/CVSTEffect.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/QZCommonUtils.h"
#include "dsp/CAudioSignalSource.h"
#include "dsp/CEffectEditorDialog.h"
#include "platform/UiHooks.h"
#include "platform/VstAbi.h"

using kova::platform::vst::AEffect;
using kova::platform::vst::EntryPoint;
using kova::platform::vst::ERect;
using kova::platform::vst::PluginLibrary;
namespace vst = kova::platform::vst;

wxWindow* VSTmainframe = nullptr;
int gVSTID = 1;

void VSTSetMainFrame(wxWindow* mainFrame) {
  VSTmainframe = mainFrame;
}

namespace {

// Plug-ins write their texts into buffers the host gives; the published limits are
// far below this, and what a plug-in writes past them still lands in our memory.
constexpr int kScratchSize = 1024;
// An editor larger than this on either side is taken for a broken answer.
constexpr int kLargestEditor = 8192;

const char kRefusal[] = "VST plugins must have mono/stereo input and stereo output to be loaded ok";

// The constructor can store the effect in resvd1 only after the entry point has returned a record,
// so a callback made during that call may come with no record, and audioMaster must be able to
// answer without an effect.
CVSTEffect* EffectOf(AEffect* record) {
  return record ? reinterpret_cast<CVSTEffect*>(record->resvd1) : nullptr;
}

// Copies the terminator too. The callback is not told how large the plug-in's buffer is, so the
// texts passed here must stay short.
void CopyLiteral(void* ptr, const char* text) {
  if (ptr) std::memcpy(ptr, text, std::strlen(text) + 1);
}

// A plug-in's value is 0..1 both ways; an answer or a file's value outside (or not a
// number) is held to the range.
float HeldToLinear(float value) {
  // Written as a negated comparison because every comparison with not-a-number is false: such a
  // value lands here and becomes 0 instead of passing through.
  if (!(value > 0.0f)) return 0.0f;
  return value < 1.0f ? value : 1.0f;
}

}  // namespace

// Example: "/fx/Echo.VST/" loses its trailing slash, then its folders, then the ending in any
// case, and gives "Echo". A null path gives an empty name.
void GetVstNameFromFilenameOrBundle(const char* path, char* name, int nameSize) {
  if (!name || nameSize <= 0) return;
  std::string last = path ? path : "";
  while (last.size() > 1 && last.back() == '/') last.pop_back();
  const size_t slash = last.rfind('/');
  if (slash != std::string::npos) last = last.substr(slash + 1);
  if (path && std::strlen(path) >= 5 && last.size() >= 4) {
    std::string tail = last.substr(last.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".vst") last.resize(last.size() - 4);
  }
  CopyUtf8Bounded(name, static_cast<size_t>(nameSize), last.c_str());
}

// Static, because the plug-in knows the host only as a plain function pointer. An opcode not
// handled here is answered with 0.
intptr_t CVSTEffect::audioMaster(AEffect* record, int32_t opcode, int32_t index, intptr_t value,
                                 void* ptr, float opt) {
  CVSTEffect* effect = EffectOf(record);
  switch (opcode) {
    case vst::audioMasterAutomate:
      // May come from any of the plug-in's threads: only the queue is touched here,
      // and the main thread hands the change on at idle.
      if (effect) {
        // getparams() is 0 until loading is complete, so a change the plug-in announces while the
        // constructor is still running is posted with a parameter count of 0.
        effect->automation_.Post(index, ParamFromLinear(opt), effect->getparams());
      }
      return 0;
    case vst::audioMasterVersion:
      return kHostVersion;
    case vst::audioMasterCurrentId:
      return gVSTID;
    case vst::audioMasterTempoAt:
      if (effect && effect->source) {
        // The tempo is passed in ten-thousandths of a beat per minute: 128.5 BPM becomes 1285000.
        // Without a source the answer below stands for 120 BPM.
        return static_cast<intptr_t>(std::lrint(effect->source->GetCurrentBPM() * 10000.0));
      }
      return 1200000;
    case vst::audioMasterGetNumAutomatableParameters:
      return 128;
    case vst::audioMasterNeedIdle:
      // Only raises the flag; callEditorRefreshFromIdle makes the effIdle call later.
      if (effect) effect->needIdle.store(1);
      return 0;
    case vst::audioMasterGetAutomationState:
      return 4;
    case vst::audioMasterGetVendorString:
      CopyLiteral(ptr, "ONDREL");
      return 0;
    case vst::audioMasterGetProductString:
      CopyLiteral(ptr, "Tarnvale");
      return 0;
    case vst::audioMasterGetVendorVersion:
      return 1000;
    default:
      return 0;
  }
}

// Every early return leaves loaded_ at 0. The split buffers are allocated before anything can
// fail, and the destructor frees them whichever way loading ended.
CVSTEffect::CVSTEffect(void* parent, int n, CAudioSignalSource* source) : CEffect(parent, source) {
  for (int c = 0; c < 2; ++c) {
    inputs_[c] = new float[kChannelBufferFrames]();
    outputs_[c] = new float[kChannelBufferFrames]();
  }
  const TExternalEffect* entry = GetFoundPlugin(n, kEffectTypeVST);
  if (!entry) return;
  const std::string path(entry->filename.utf8_str().data());

  bool alreadyLoaded = false;
  library_ = PluginLibrary::Load(path, &alreadyLoaded);
  if (!library_) {
    printdebugstring("VST plug-in not loaded, the channel stays dry: '%s'", path.c_str());
    return;
  }

  EntryPoint entryPoint = nullptr;
  for (const char* name : vst::kEntryPointNames) {
    entryPoint = reinterpret_cast<EntryPoint>(library_->Symbol(name));
    if (entryPoint) break;
  }
  if (!entryPoint) {
    std::printf("can not load mainEntryPoint function\n");
    std::fflush(stdout);
    printdebugstring("VST plug-in has no entry point, the channel stays dry: '%s'", path.c_str());
    delete library_;
    library_ = nullptr;
    return;
  }

  AEffect* record = nullptr;
  // An exception thrown by the plug-in's start-up code is treated like a missing record, so the
  // library is still released below.
  try {
    record = entryPoint(&CVSTEffect::audioMaster);
  } catch (...) {
    record = nullptr;
  }
  if (!record || record->magic != vst::kEffectMagic) {
    printdebugstring("VST plug-in gave no effect record, the channel stays dry: '%s'",
                     path.c_str());
    delete library_;
    library_ = nullptr;
    return;
  }

  // Must be set before the first Dispatch, which does nothing while record_ is null.
  record_ = record;
  // The file name is the fallback title; a plug-in of version 2 or later replaces it below if its
  // own name has at least two bytes.
  GetVstNameFromFilenameOrBundle(path.c_str(), displayName_, sizeof(displayName_));
  record_->resvd1 = reinterpret_cast<intptr_t>(this);
  record_->resvd2 = 0;

  version_ = static_cast<int>(Dispatch(vst::effGetVstVersion));
  if (version_ >= 2) {
    char answer[kEffectTextSize];
    AskText(vst::effGetEffectName, 0, answer, sizeof(answer));
    if (std::strlen(answer) >= 2) CopyUtf8Bounded(displayName_, sizeof(displayName_), answer);
    AskText(vst::effGetVendorString, 0, answer, sizeof(answer));
    AskText(vst::effGetProductString, 0, answer, sizeof(answer));
    Dispatch(vst::effGetVendorVersion);
  }

  editor_ = new CEffectEditorDialog(VSTmainframe, this, 1, -1, -1);
  editor_->SetTitle(displayName_);

  // Sample rate and block size are given before effOpen and again after it, so they hold even if
  // opening resets them.
  Dispatch(vst::effIdentify);
  Dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(kEffectSampleRate));
  Dispatch(vst::effSetBlockSize, 0, kChannelBufferFrames);
  Dispatch(vst::effOpen);
  Dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(kEffectSampleRate));
  Dispatch(vst::effSetBlockSize, 0, kChannelBufferFrames);

  // process always hands over two input and two output buffers. A plug-in with one input reads
  // just the first, the left channel.
  const bool inputsOk = record_->numInputs == 1 || record_->numInputs == 2;
  if (!inputsOk || record_->numOutputs != 2) {
    Refuse(entry->name);
    return;
  }

  // A negative count is taken as 0. The loop selects each program in turn, so program 0 has to be
  // selected again afterwards.
  const int programs = record_->numPrograms > 0 ? record_->numPrograms : 0;
  char answer[kEffectTextSize];
  for (int i = 0; i < programs; ++i) {
    Dispatch(vst::effSetProgram, 0, i);
    AskText(vst::effGetProgramName, 0, answer, sizeof(answer));
  }
  Dispatch(vst::effSetProgram, 0, 0);
  // Read from the record directly, because getparams() still answers 0 at this point.
  const int params = record_->numParams > 0 ? record_->numParams : 0;
  for (int i = 0; i < params; ++i) {
    AskText(vst::effGetParamName, i, answer, sizeof(answer));
    AskText(vst::effGetParamDisplay, i, answer, sizeof(answer));
    AskText(vst::effGetParamLabel, i, answer, sizeof(answer));
  }

  hasEditor_ = (record_->flags & vst::kFlagsHasEditor) ? 1 : 0;

  if (version_ >= 2) Dispatch(vst::effSetBypass, 0, 0);
  Dispatch(vst::effMainsChanged, 0, 1);
  if (version_ >= 2300) Dispatch(vst::effStartProcess);
  Dispatch(vst::effMainsChanged, 0, 1);

  ++gVSTID;
  // Opens the editor straight away; for a plug-in without one this returns at once.
  edit();
  // Set after all start-up calls: process, getparams and the destructor's shutdown calls depend on
  // it.
  loaded_ = 1;
  needIdle.store(1);
}

// The order matters: the editor closes first, then processing stops, then the record is closed,
// and only then does the library holding the plug-in's code go. A refused plug-in has no record
// left here, so just the buffers and the editor window remain to be freed.
CVSTEffect::~CVSTEffect() {
  if (record_ && loaded_) {
    CloseEditor();
    if (version_ >= 2300) Dispatch(vst::effStopProcess);
    Dispatch(vst::effMainsChanged, 0, 0);
    ReleaseRecord();
  }
  delete library_;
  library_ = nullptr;
  for (int c = 0; c < 2; ++c) {
    delete[] inputs_[c];
    delete[] outputs_[c];
  }
  delete editor_;
}

// A hidden editor still counts as opened, since edit() hides it without effEditClose, so it is
// closed here as well.
void CVSTEffect::CloseEditor() {
  if (!hasEditor_ || !editorOpened_) return;
  // Some plug-ins draw their editor from a thread of their own until the host's first
  // editor idle call takes the drawing over; that call ends the thread, so nothing draws
  // while the editor closes (an editor hidden since it opened has had no such call).
  if (editor_) editor_->SetWindowPortAsCurrent(0);
  Dispatch(vst::effEditIdle);
  Dispatch(vst::effEditClose);
  editorOpened_ = 0;
  if (editor_) {
    // What the plug-in's closing left queued for the window is handled while the plug-in
    // and its library are still there; only then does the window go.
    editor_->SettleWindowEvents();
    editor_->Show(0);
    editor_->Close(1);
    editor_->SettleWindowEvents();
  }
}

// effClose makes the plug-in free its own record, so the pointer is dropped even if the call
// throws; later Dispatch calls then return 0.
void CVSTEffect::ReleaseRecord() {
  try {
    Dispatch(vst::effClose);
  } catch (...) {
  }
  record_ = nullptr;
}

void CVSTEffect::Refuse(const wxString& name) {
  refused_ = 1;
  // Named, so that the user knows which of the plug-ins to take out.
  kova::platform::UiMessageBox("\"" + name + "\": " + kRefusal, "Message", wxOK);
  // Caught so that the record and the library are released even if the plug-in throws while
  // switching off.
  try {
    Dispatch(vst::effMainsChanged, 0, 0);
  } catch (...) {
  }
  ReleaseRecord();
  delete library_;
  library_ = nullptr;
  printdebugstring("VST plug-in refused for its channel layout, the channel stays dry");
}

// Without a record or dispatcher the answer is 0, the same as from a plug-in that does not handle
// the opcode.
intptr_t CVSTEffect::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (!record_ || !record_->dispatcher) return 0;
  return record_->dispatcher(record_, opcode, index, value, ptr, opt);
}

// The scratch buffer is zeroed first, so a plug-in that writes nothing yields an empty text, and
// its last byte is forced to zero in case the plug-in filled it all.
void CVSTEffect::AskText(int32_t opcode, int32_t index, char* dst, int dstSize) {
  char scratch[kScratchSize];
  std::memset(scratch, 0, sizeof(scratch));
  Dispatch(opcode, index, 0, scratch);
  scratch[kScratchSize - 1] = '\0';
  CopyUtf8Bounded(dst, static_cast<size_t>(dstSize), scratch);
}

// The buffer must hold kEffectTextSize bytes.
void CVSTEffect::geteffectname(char* buffer) {
  if (buffer) CopyUtf8Bounded(buffer, kEffectTextSize, displayName_);
}

int CVSTEffect::haseditor() {
  return hasEditor_;
}

int CVSTEffect::geteditorvisible() {
  if (!hasEditor_ || !editorOpened_ || !editor_) return 0;
  return editor_->IsShown();
}

void CVSTEffect::geteditorposition(int& x, int& y) {
  if (!hasEditor_ || !editorOpened_ || !editor_) {
    x = 0;
    y = 0;
    return;
  }
  editor_->GetWindowPosition(x, y);
}

void CVSTEffect::seteditorposition(int x, int y) {
  if (hasEditor_ && editorOpened_ && editor_) editor_->SetWindowPosition(x, y);
}

// The rectangle belongs to the plug-in. Without one, width and height keep the caller's values;
// with one they are written even when the size is then rejected, so callers use them only on true.
// rectOut receives the plug-in's pointer in either case, for effEditDraw.
bool CVSTEffect::EditorRect(int& width, int& height, void** rectOut) {
  ERect* rect = nullptr;
  Dispatch(vst::effEditGetRect, 0, 0, &rect);
  if (rectOut) *rectOut = rect;
  if (!rect) return false;
  width = rect->right - rect->left;
  height = rect->bottom - rect->top;
  return width >= CEffectEditorDialog::kMinimumSize && height >= CEffectEditorDialog::kMinimumSize &&
         width <= kLargestEditor && height <= kLargestEditor;
}

void CVSTEffect::SwitchEditorButton(int on) {
  if (editorButton) EffectEditorButtonSwitch(editorButton, on);
}

// Works as a toggle: the first call opens the editor, later calls hide it when shown and show it
// when hidden.
void CVSTEffect::edit() {
  if (!hasEditor_ || !record_ || !editor_) return;
  if (editorOpened_ && editor_->TakeWindowMadeAgain()) {
    // Another program destroyed the window the editor was opened into, and the editor's own
    // window inside it: the plug-in closes that editor and opens one into the new window.
    Dispatch(vst::effEditClose);
    editorOpened_ = 0;
  }
  if (!editorOpened_) {
    // An editor needs a window of ours to live in; without the toolkit there is none.
    const uintptr_t window = editor_->GetNativeWindowId();
    if (!window) {
      printdebugstring("VST editor of '%s' not opened: no window to hold it", displayName_);
      return;
    }
    editor_->SetWindowPortAsCurrent(1);
    int width = 0;
    int height = 0;
    EditorRect(width, height, nullptr);
    Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(window));
    // Asked again because a plug-in may settle its size only while opening; the answer from before
    // effEditOpen is not used for the window.
    if (EditorRect(width, height, nullptr)) editor_->SetClientSize(width, height);
    // editorOpened_ is still 0, so this pass delivers queued parameter changes and a requested
    // effIdle but no effEditIdle.
    callEditorRefreshFromIdle();
    editor_->Show(1);
    editor_->SetWindowPortAsCurrent(0);
    void* rect = nullptr;
    EditorRect(width, height, &rect);
    if (rect) Dispatch(vst::effEditDraw, 0, 0, rect);
    Dispatch(vst::effEditTop);
    SwitchEditorButton(1);
    editorOpened_ = 1;
    return;
  }
  if (editor_->IsShown()) {
    Dispatch(vst::effEditSleep);
    editor_->Show(0);
    SwitchEditorButton(0);
  } else {
    SwitchEditorButton(1);
    editor_->Show(1);
    Dispatch(vst::effEditTop);
  }
}

// On every early return the block is left as it came, so the audio passes unchanged.
void CVSTEffect::process(float block[][2], int frames, float bpm) {
  if (!loaded_ || !record_ || !running.load(std::memory_order_relaxed)) return;
  if (!block || frames <= 0 || frames > kEffectMaxFrames) return;
  float* left = inputs_[0];
  float* right = inputs_[1];
  for (int i = 0; i < frames; ++i) {
    left[i] = block[i][0];
    right[i] = block[i][1];
  }
  // The older process function adds its result to the output buffers instead of overwriting them,
  // so they must start at zero or the previous block would be heard again.
  std::memset(outputs_[0], 0, sizeof(float) * frames);
  std::memset(outputs_[1], 0, sizeof(float) * frames);
  vst::ProcessProc proc = version_ >= 2400 ? record_->processReplacing : record_->process;
  // A plug-in without the function its version calls for plays nothing rather than silence.
  if (!proc) return;
  proc(record_, inputs_, outputs_, frames);
  for (int i = 0; i < frames; ++i) {
    block[i][0] = outputs_[0][i];
    block[i][1] = outputs_[1][i];
  }
}

// Also serves as the guard for the parameter methods: with no plug-in loaded it returns 0, every
// index is out of range, and record_ is not touched.
int CVSTEffect::getparams() {
  if (!loaded_ || !record_) return 0;
  return record_->numParams > 0 ? record_->numParams : 0;
}

int CVSTEffect::getparamdetails(int n, char* name, char* value, char* unit) {
  if (n < 0 || n >= getparams()) return 0;
  if (name) AskText(vst::effGetParamName, n, name, kEffectTextSize);
  if (value) AskText(vst::effGetParamDisplay, n, value, kEffectTextSize);
  if (unit) AskText(vst::effGetParamLabel, n, unit, kEffectTextSize);
  return 1;
}

int CVSTEffect::getparam(int n) {
  return ParamFromLinear(getparamexact(n));
}

// Takes thousandths: 250 is sent to the plug-in as 0.25.
void CVSTEffect::setparam(int n, int value) {
  if (n < 0 || n >= getparams() || !record_->setParameter) return;
  record_->setParameter(record_, n, static_cast<float>(value) / 1000.0f);
}

float CVSTEffect::getparamexact(int n) {
  if (n < 0 || n >= getparams() || !record_->getParameter) return 0.0f;
  return HeldToLinear(record_->getParameter(record_, n));
}

void CVSTEffect::setparamexact(int n, float value) {
  if (n < 0 || n >= getparams() || !record_->setParameter) return;
  record_->setParameter(record_, n, HeldToLinear(value));
}

// The guard stops a second pass from starting if the plug-in's idle code leads back here; queued
// parameter changes are delivered even then.
void CVSTEffect::callEditorRefreshFromIdle() {
  automation_.Deliver(this);
  if (!record_ || idleGuard_) return;
  idleGuard_ = 1;
  const bool shown = hasEditor_ && editorOpened_ && editor_ && editor_->IsShown();
  // The flag is cleared before the call, so a request made during effIdle is kept for the next
  // pass. A nonzero answer means the plug-in wants more idle time and sets the flag again.
  if (needIdle.exchange(0)) {
    if (shown) editor_->SetWindowPortAsCurrent(0);
    if (Dispatch(vst::effIdle)) needIdle.store(1);
  }
  if (shown) {
    editor_->SetWindowPortAsCurrent(0);
    Dispatch(vst::effEditIdle);
  }
  idleGuard_ = 0;
}

// The x coordinate travels in the index argument and y in the value argument.
void CVSTEffect::callEditorSendMouse(int x, int y) {
  if (record_) Dispatch(vst::effEditMouse, x, y);
}

void CVSTEffect::callEditorRefreshRedrawAll() {
  // A window being taken down may still be asked to redraw; a closed editor draws nothing.
  if (!record_ || !editor_ || !editorOpened_) return;
  editor_->SetWindowPortAsCurrent(0);
  void* rect = nullptr;
  int width = 0;
  int height = 0;
  EditorRect(width, height, &rect);
  if (rect) Dispatch(vst::effEditDraw, 0, 0, rect);
}
