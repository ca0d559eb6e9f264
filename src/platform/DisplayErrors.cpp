#include "platform/DisplayErrors.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/ToolkitFunctions.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <X11/Xlib.h>

namespace kova::platform {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
// The toolkit's own handler, which every other error goes to.
ErrorHandler toolkits = nullptr;

// The errors about a window, a pixmap, a drawable (either) or a graphics context that is not
// there: the toolkit lets go of what it drew a destroyed window with while its drawing of that
// window may still be on its way.
constexpr int kKindCount = 4;
constexpr int kKinds[kKindCount] = {BadWindow, BadPixmap, BadDrawable, BadGC};

bool AboutSomethingGone(const XErrorEvent* error) {
  for (int kind : kKinds) {
    if (error->error_code == kind) return true;
  }
  return false;
}

void Report(const XErrorEvent* error) {
  std::fprintf(stderr, "display: request %d of %lu on 0x%lx, which is not there (error %d)\n",
               error->request_code, error->serial, error->resourceid, error->error_code);
}

// ---- The toolkit's error traps ------------------------------------------------------------------
//
// A toolkit call that must learn whether a request worked (a message sent to a window that may
// have gone) traps the errors of the requests it makes: GDK notes the request the trap starts
// at, and its handler, which it puts in place of any other while a trap is set, gives the error
// of a request from there on to the trap. An error of an earlier request that arrives meanwhile
// (the server answers in order, so it comes first) is one no trap took, and GDK ends the process
// on it. So the errors about gone windows are sorted on the toolkit's connection before any
// handler sees them, by the toolkit's own traps: a trap's start and end, as GDK keeps them on
// its display object, in a list whose place there is found once by pushing a trap and seeing
// where it went.

// GDK's record of one trap (GdkErrorTrap) and GLib's list cell (GSList).
struct ToolkitTrap {
  unsigned long start;  // the first request it takes
  unsigned long end;    // the first request it no longer takes; 0 while it is set
  int code;
};
struct ListCell {
  void* data;
  ListCell* next;
};

// The toolkit's connection, and where on its display object the list of its traps is kept.
Display* toolkitConnection = nullptr;
ListCell* const* trapList = nullptr;

// The request numbers wrap; compared as the toolkit compares them.
bool NotAfter(unsigned long a, unsigned long b) { return static_cast<long>(a - b) <= 0; }

bool TakenByATrap(unsigned long serial) {
  for (const ListCell* cell = *trapList; cell; cell = cell->next) {
    const auto* trap = static_cast<const ToolkitTrap*>(cell->data);
    if (trap && NotAfter(trap->start, serial) && (trap->end == 0 || !NotAfter(trap->end, serial))) {
      return true;
    }
  }
  return false;
}

// Every error of these kinds on the toolkit's connection, before any handler: one a trap takes
// goes on to the handler in place (the toolkit's, while the trap is set), one no trap takes is
// written to standard error and goes no further.
using WireToError = int (*)(Display*, XErrorEvent*, void* wire);
// What turned each kind's errors into events before, which still does first.
WireToError before[kKindCount] = {};

int SortError(Display* display, XErrorEvent* error, void* wire) {
  for (int i = 0; i < kKindCount; ++i) {
    if (kKinds[i] != error->error_code) continue;
    if (before[i] && !before[i](display, error, wire)) return False;
  }
  if (display != toolkitConnection || TakenByATrap(error->serial)) return True;
  Report(error);
  return False;
}

// The toolkit's display object as the words it is made of (the type system knows its size).
std::vector<uintptr_t> Words(void* object) {
  struct TypeQuery {
    unsigned long type;
    const char* name;
    unsigned classSize;
    unsigned instanceSize;
  };
  using QueryFn = void (*)(unsigned long type, TypeQuery* query);
  static const auto query = ToolkitFunction<QueryFn>("g_type_query");
  if (!query) return {};
  // An object begins with its class, which begins with its type.
  const unsigned long type = **static_cast<unsigned long* const*>(object);
  TypeQuery answer{};
  query(type, &answer);
  std::vector<uintptr_t> words(answer.instanceSize / sizeof(uintptr_t));
  std::memcpy(words.data(), object, words.size() * sizeof(uintptr_t));
  return words;
}

// Finds where the toolkit keeps its traps: the one word of its display object a trap's push
// changes, which must then lead to a trap that starts at the next request. Nothing is found when
// the toolkit keeps them otherwise; its traps then see only the errors that come while one is
// set, as before.
void FindTheToolkitsTraps() {
  using DefaultFn = void* (*)();
  using XDisplayFn = Display* (*)(void*);
  using TypeNameFn = const char* (*)(void*);
  using TrapFn = void (*)(void*);
  using NextRequestFn = unsigned long (*)(Display*);
  using SetWireToErrorFn = WireToError (*)(Display*, int, WireToError);
  const auto defaultDisplay = ToolkitFunction<DefaultFn>("gdk_display_get_default");
  const auto typeName = ToolkitFunction<TypeNameFn>("g_type_name_from_instance");
  const auto xdisplay = ToolkitFunction<XDisplayFn>("gdk_x11_display_get_xdisplay");
  const auto push = ToolkitFunction<TrapFn>("gdk_x11_display_error_trap_push");
  // Not the pop that waits for the trap's errors: one of an earlier request could come then.
  const auto pop = ToolkitFunction<TrapFn>("gdk_x11_display_error_trap_pop_ignored");
  const auto nextRequest = ToolkitFunction<NextRequestFn>("XNextRequest");
  const auto setWireToError = ToolkitFunction<SetWireToErrorFn>("XESetWireToError");
  if (!defaultDisplay || !typeName || !xdisplay || !push || !pop || !nextRequest ||
      !setWireToError) {
    return;
  }
  void* display = defaultDisplay();
  const char* kind = display ? typeName(display) : nullptr;
  if (!kind || std::strcmp(kind, "GdkX11Display") != 0) return;
  Display* connection = xdisplay(display);

  const std::vector<uintptr_t> unset = Words(display);
  const unsigned long next = nextRequest(connection);
  push(display);
  const std::vector<uintptr_t> set = Words(display);
  long found = -1;
  int changed = 0;
  for (size_t i = 1; i < set.size() && i < unset.size(); ++i) {
    if (set[i] == unset[i]) continue;
    ++changed;
    found = static_cast<long>(i);
  }
  bool isTheList = false;
  if (changed == 1) {
    const auto* cell = reinterpret_cast<const ListCell*>(set[found]);
    const auto* trap = cell ? static_cast<const ToolkitTrap*>(cell->data) : nullptr;
    isTheList = trap && trap->start == next && trap->end == 0 && trap->code == 0;
  }
  pop(display);
  if (!isTheList) return;

  trapList = reinterpret_cast<ListCell* const*>(static_cast<uintptr_t*>(display) + found);
  toolkitConnection = connection;
  for (int i = 0; i < kKindCount; ++i) before[i] = setWireToError(connection, kKinds[i], &SortError);
}

// Errors of every connection the process holds; on the toolkit's, those about something gone
// come here only once a trap of the toolkit's took them.
int OnDisplayError(Display* display, XErrorEvent* error) {
  if (AboutSomethingGone(error) && (display != toolkitConnection || !trapList)) {
    Report(error);
    return 0;
  }
  return toolkits ? toolkits(display, error) : 0;
}

}  // namespace

void OutliveWindowsDestroyedFromOutside() {
  using SetHandlerFn = ErrorHandler (*)(ErrorHandler);
  static const auto setHandler = ToolkitFunction<SetHandlerFn>("XSetErrorHandler");
  if (!setHandler) return;
  const ErrorHandler was = setHandler(&OnDisplayError);
  if (was != &OnDisplayError) toolkits = was;
  static const bool sorted = [] {
    FindTheToolkitsTraps();
    return true;
  }();
  (void)sorted;
}

// ---- The end of the connection ------------------------------------------------------------
//
// The display library calls its handler of a connection's end on the thread that found it, then
// the connection's exit handler, which ends the process unless it returns (libX11 1.8). The
// toolkit's handler ends the process at once; this one closes first. From the connection's end
// on, every request on it is dropped by the library, so a toolkit call that slips through harms
// nothing; the close still makes none on purpose.

namespace {

DisplayGoneClose* closer = nullptr;
pthread_t mainThread;
std::atomic<bool> gone{false};
// Whether the close without the display has begun; it runs once.
std::atomic<bool> closing{false};
// When the step of the close under way is out of time, on the monotonic clock (ms); 0 while no
// close runs.
std::atomic<int64_t> stepDeadlineMs{0};

int64_t NowMs() { return static_cast<int64_t>(MonotonicMilliseconds()); }

void RestartTheStepsTime() {
  stepDeadlineMs.store(NowMs() + kDisplayGoneStepSeconds * 1000, std::memory_order_release);
}

// Ends the process once a step of the close is out of time: what it waits for (a hung file
// system) may never come, and a logout does not wait for it.
void WatchTheCloseSteps() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (NowMs() < stepDeadlineMs.load(std::memory_order_acquire)) continue;
    std::fprintf(stderr,
                 "display: a step of the close took more than %d s; the program ends without "
                 "the rest\n",
                 kDisplayGoneStepSeconds);
    std::fflush(nullptr);
    _exit(1);
  }
}

void StartWatchingTheClose() {
  static std::atomic<bool> watching{false};
  RestartTheStepsTime();
  if (!watching.exchange(true)) std::thread(&WatchTheCloseSteps).detach();
}

// Main thread. Returns only when the close already runs (a toolkit call inside it found the
// end again): the close goes on.
void CloseAndEnd() {
  if (closing.exchange(true)) return;
  std::fprintf(stderr, "display: the connection to the display server ended; closing\n");
  StartWatchingTheClose();
  if (closer) closer->CloseWithoutTheDisplay();
  std::fflush(nullptr);
  _exit(0);
}

int CloseFromTheMainLoop(void*) {
  CloseAndEnd();
  return 0;  // G_SOURCE_REMOVE
}

int OnConnectionEnded(Display*) {
  gone.store(true);
  if (pthread_equal(pthread_self(), mainThread)) {
    CloseAndEnd();
    return 0;
  }
  // Another thread found it: the library now drops the main thread's requests without a word,
  // so the main loop is asked to close. This thread waits for the end.
  using IdleAddFn = unsigned (*)(int (*)(void*), void*);
  static const auto idleAdd = ToolkitFunction<IdleAddFn>("g_idle_add");
  StartWatchingTheClose();
  if (idleAdd) idleAdd(&CloseFromTheMainLoop, nullptr);
  for (;;) pause();
}

// Called by the library after the handler above returned, which it only does from inside the
// close.
void OnConnectionEndedExit(Display*, void*) {
  if (closing.load()) return;
  std::fflush(nullptr);
  _exit(1);
}

}  // namespace

void CloseWhenTheDisplayGoes(DisplayGoneClose& close) {
  closer = &close;
  mainThread = pthread_self();
  using IoHandler = int (*)(Display*);
  using SetIoHandlerFn = IoHandler (*)(IoHandler);
  using ExitHandler = void (*)(Display*, void*);
  using SetExitHandlerFn = void (*)(Display*, ExitHandler, void*);
  using DefaultFn = void* (*)();
  using TypeNameFn = const char* (*)(void*);
  using XDisplayFn = Display* (*)(void*);
  static const auto setIoHandler = ToolkitFunction<SetIoHandlerFn>("XSetIOErrorHandler");
  static const auto setExitHandler = ToolkitFunction<SetExitHandlerFn>("XSetIOErrorExitHandler");
  static const auto defaultDisplay = ToolkitFunction<DefaultFn>("gdk_display_get_default");
  static const auto typeName = ToolkitFunction<TypeNameFn>("g_type_name_from_instance");
  static const auto xdisplay = ToolkitFunction<XDisplayFn>("gdk_x11_display_get_xdisplay");
  if (!setIoHandler) return;
  setIoHandler(&OnConnectionEnded);
  if (!setExitHandler || !defaultDisplay || !typeName || !xdisplay) return;
  void* display = defaultDisplay();
  const char* kind = display ? typeName(display) : nullptr;
  if (kind && std::strcmp(kind, "GdkX11Display") == 0) {
    setExitHandler(xdisplay(display), &OnConnectionEndedExit, nullptr);
  }
}

bool DisplayGone() { return gone.load(); }

void DisplayGoneCloseStepDone() {
  if (closing.load()) RestartTheStepsTime();
}

}  // namespace kova::platform
