// Our own declaration of the binary interface between a VST 2 host and a plug-in
// on x86_64 Linux: the plug-in's effect record, the dispatcher opcodes the host
// sends, the host callback's opcodes and the library loading the host needs.
// Pointer-sized values (dispatcher value and result, host callback value and
// result) are intptr_t; every other integer is 32 bits.
//
// Threads: the declarations hold no state. The loader functions are called on
// the interface thread.
#pragma once

#include <cstdint>
#include <string>

namespace kova::platform::vst {

struct AEffect;

// dispatcher(effect, opcode, index, value, pointer, opt)
typedef intptr_t (*DispatcherProc)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                   void* ptr, float opt);
// Accumulating process and processReplacing: inputs[channel][frame] into
// outputs[channel][frame].
typedef void (*ProcessProc)(AEffect* effect, float** inputs, float** outputs, int32_t frames);
typedef void (*ProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs,
                                  int32_t frames);
typedef void (*SetParameterProc)(AEffect* effect, int32_t index, float value);
typedef float (*GetParameterProc)(AEffect* effect, int32_t index);
// The host callback handed to the entry point; same argument list as the dispatcher.
typedef intptr_t (*HostCallback)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                 void* ptr, float opt);
// The plug-in's entry point: builds its effect record, or answers null.
typedef AEffect* (*EntryPoint)(HostCallback host);

// 'VstP' read as a big-endian four-character code.
constexpr int32_t kEffectMagic = 0x56737450;

// The effect record the plug-in owns; the host reads the functions and counts and
// writes its two host fields.
struct AEffect {
  int32_t magic;
  DispatcherProc dispatcher;
  ProcessProc process;  // accumulating; old plug-ins only
  SetParameterProc setParameter;
  GetParameterProc getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t flags;
  intptr_t resvd1;  // the host's: its effect object
  intptr_t resvd2;  // the host's: 0
  int32_t initialDelay;
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  void* object;
  void* user;
  int32_t uniqueID;
  int32_t version;
  ProcessProc processReplacing;
  ProcessDoubleProc processDoubleReplacing;
  char future[56];
};

static_assert(sizeof(AEffect) == 192, "the effect record's x86_64 layout");

// Effect record flags.
constexpr int32_t kFlagsHasEditor = 1;
constexpr int32_t kFlagsCanReplacing = 1 << 4;

// The editor's rectangle, answered through effEditGetRect as a pointer to it.
struct ERect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// Dispatcher opcodes (host to plug-in).
enum : int32_t {
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditDraw = 16,
  effEditMouse = 17,
  effEditIdle = 19,
  effEditTop = 20,
  effEditSleep = 21,
  effIdentify = 22,
  effSetBypass = 44,
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effIdle = 53,
  effGetVstVersion = 58,
  effStartProcess = 71,
  effStopProcess = 72,
};

// Host callback opcodes (plug-in to host).
enum : int32_t {
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterCurrentId = 2,
  audioMasterIdle = 3,
  audioMasterGetTime = 7,
  audioMasterTempoAt = 10,
  audioMasterGetNumAutomatableParameters = 11,
  audioMasterNeedIdle = 14,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetAutomationState = 24,
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterCanDo = 37,
};

// Entry point names, in the order a host looks for them.
constexpr const char* kEntryPointNames[] = {"main_macho", "main", "main_plugin", "VSTPluginMain"};

// A loaded plug-in library. Loading goes by absolute path only.
class PluginLibrary {
 public:
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // path: a bundle folder "Name.vst" (its library is Contents/x86_64-linux/Name.so),
  // or a bare ".so". Null when the path is relative, the bundle has no "Contents"
  // folder, the library file or a library it brings that the process does not hold yet
  // cannot be mapped whole (LibraryNeedsCheck.h: a copy cut short is refused before the
  // loader sees it), or the library does not load (with a debug line naming the file and
  // saying why).
  // alreadyLoaded, when given, is set to whether this process held the library
  // before the call.
  static PluginLibrary* Load(const std::string& path, bool* alreadyLoaded);
  // The library file a path names: the bundle's library or the path itself.
  // Empty when a bundle path has no "Contents" folder.
  static std::string LibraryFileOf(const std::string& path);

  // The exported symbol, or null.
  void* Symbol(const char* name) const;
  const std::string& file() const { return file_; }

 private:
  PluginLibrary(void* handle, std::string file) : handle_(handle), file_(std::move(file)) {}
  void* handle_;
  std::string file_;
};

}  // namespace kova::platform::vst
