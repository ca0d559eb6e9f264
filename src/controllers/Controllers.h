#pragma once
// The controller host and its script engine: up to 16 controller slots, each bound to one
// MIDI input (with its output) or one HID device and to at most one controller script;
// the scripts run in one SpiderMonkey context, each in a rooted global of its own realm.
//
// Threads: everything runs on the main thread except MIDIControllerCallback and
// MIDIControllerCallbackSysEx, which run on the MIDI reader thread: they only check,
// queue and post (theMIDIqueue), reading nothing but a slot's constant fields and the
// loaded scripts' constant description. The script engine is entered from the main thread
// only; the watchdog thread only asks it to stop.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/HidDevices.h"

class CQZMidiIn;
class CQZMidiOut;

namespace kova::controllers {

// Time for the host and the scripts. Tests install a TestClock.
class ControllerClock {
 public:
  virtual ~ControllerClock() = default;
  virtual double NowMs() = 0;      // monotonic milliseconds
  virtual long Seconds() = 0;      // wall-clock whole seconds
  virtual void SleepMs(int ms) = 0;
};
ControllerClock& GetControllerClock();
// Installs a clock (not owned); null returns to the system clock. Answers the previous one.
ControllerClock* SetControllerClock(ControllerClock* clock);

// How long one script call or evaluation may run, sleep included.
constexpr double kScriptCallLimitMs = 2000.0;
// Script files above this size are refused.
constexpr long kMaxScriptFileBytes = 65535;

// Sleeps for a script ("sleep"): nothing for 0 or less; the sleep ends at the running
// call's time limit, and the call is then ended. Main thread.
void ScriptSleep(int ms);

}  // namespace kova::controllers

// One loaded controller script. The description fields are written while loading and never
// change afterwards, so the MIDI thread may read them while slots exist.
struct TControllerJScript {
  int fileVersion = 0;
  char friendlyName[128] = "none";
  char sysExId1[64] = "none";
  char sysExId2[64] = "none";
  char inputName1[128] = "none";
  char inputName2[128] = "none";
  char outputName1[128] = "none";
  char outputName2[128] = "none";
  char hidDeviceName[128] = "none";
  int hidVendorId = 0;
  int hidProductId = 0;
  int kind = -1;  // -1 not stated, 0 MIDI, 1 HID
  char path[1024] = "";
  // Main thread: the script's global; released when the script is stopped or freed.
  struct Global;
  Global* global = nullptr;
  // Set when a call ran over its time or out of memory: the script is not called again.
  bool stopped = false;
};

constexpr int kMaxControllerScripts = 128;
extern TControllerJScript* controllerJScripts[kMaxControllerScripts];
extern int totalScripts;

void initControllerJScripts();
int scanFolderForControllerJScripts(const char* folder);
TControllerJScript* iniTControllerJScript(const char* path);
void deinitControllerJScripts();
// Run the named function of the script with integer arguments; 1 when it ran and gave a
// usable value, else 0 with the default stored.
int getJSFunctionResultAsInt(TControllerJScript* script, const char* function, int argCount,
                             const int* args, int& out, int defaultValue);
int getJSFunctionResultAsString(TControllerJScript* script, const char* function, int argCount,
                                const int* args, char* out, size_t outSize,
                                const char* defaultValue);

// The skin script: replaced by every skin load; its handlers called by skin buttons.
int initSkinJScript(const char* text);
int callSkinCallbackFunction(const char* function, int a, int b, int c);

constexpr int kMaxHidControllers = 32;
struct THidControllerInfo {
  char productName[128];
  uint32_t vendorId;
  uint32_t productId;
  char path[1024];
  int interfaceNumber;
  uint32_t usagePage;
  uint32_t usage;
};
extern THidControllerInfo hidControllers[kMaxHidControllers];
extern int hidControllersTotal;

constexpr int kMaxControllerSlots = 16;
constexpr int kHidPageBytes = 512;
constexpr int kHidPages = 4;
constexpr int kHidReportMax = 257;

class CQZHardwareController {
 public:
  static CQZHardwareController* Create(int midiInIndex, int hidIndex, int* slotOut);
  static void DestroyWithMidiInIndex(int midiInIndex);
  static void DestroyAll(int which);
  static void SendNotificationToAll(const char* name, int deck, int value, double dvalue,
                                    const char* text);
  static void SendTickToAll();
  // The slot's controller when it exists and still has this generation, else null.
  static CQZHardwareController* FindLive(int slot, uint32_t generation);
  static CQZHardwareController* Slot(int slot);

  CQZHardwareController(int selfId, int midiInIndex, int hidIndex);
  ~CQZHardwareController();
  CQZHardwareController(const CQZHardwareController&) = delete;
  CQZHardwareController& operator=(const CQZHardwareController&) = delete;

  void PostCreate();
  void SendNotification(const char* name, int deck, int value, double dvalue, const char* text);
  void SendTick();
  void SendHID(const uint8_t* data, int size, int copyToOutput);
  int GetHidData(int page, int dataType, int dataOffset, int dataSize, int returnValueAnyway);
  void SetHidData(int page, int dataType, int dataOffset, int data, int dataSize, int sendNow);
  void MIDICallbackGuiThread(int status, int channel, int data1, int data2, int time);
  // MIDI thread: checks an identity reply and queues its outcome for the main thread.
  void MIDICallbackSysExDriverThread(const uint8_t* data, int size);
  // Main thread: the outcome of an identity reply (the matched script, -1 for none).
  void IdentityReplyGuiThread(int matchedScript);
  // Sends bytes to the slot's MIDI output (main thread).
  void SendMidi(uint8_t status, uint8_t data1, uint8_t data2);

  // Constant from construction (read by the MIDI thread).
  const int FSelfId;
  const uint32_t generation;

  int midiInIndex = -1;
  int midiOutIndex = -1;
  int hidIndex = -1;
  int identified = 0;
  int scriptIndex = -1;
  long identityRequestTime = 0;
  CQZMidiIn* midiIn = nullptr;
  CQZMidiOut* midiOut = nullptr;
  std::unique_ptr<kova::platform::HidDevice> hidDevice;
  int havePreviousReport = 0;
  int reportSize = kHidPageBytes;
  uint8_t inputBank[kHidPages][kHidPageBytes] = {};
  uint8_t previousBank[kHidPages][kHidPageBytes] = {};
  uint8_t outputBank[kHidPages][kHidPageBytes] = {};
  // Set when the slot was destroyed while a script call was running; it is deleted when
  // the call returns and gets nothing meanwhile.
  bool closing = false;

  static CQZHardwareController* instances[kMaxControllerSlots];
  static int tickNo;

 private:
  void BindByInputName(const char* how);
  void Bind(int script, const char* how);
  TControllerJScript* BoundScript() const;
};

void MIDIControllerCallback(void* controller, int status, int channel, int data1, int data2,
                            int time);
void MIDIControllerCallbackSysEx(void* controller, const uint8_t* data, int size);

void scanHIDControllers();
void initControllers();
void deinitControllers();
void ReInitializeMIDI();
// True when text holds a, or (given) b, c or d, whatever their ASCII case; the needles end at
// the first absent one.
bool findString(const char* text, const char* a, const char* b = nullptr, const char* c = nullptr,
                const char* d = nullptr);
