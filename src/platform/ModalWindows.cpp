#include "platform/ModalWindows.h"

#include "platform/ToolkitFunctions.h"

namespace kova::platform {

namespace {

// The toolkit's calls this rule makes (GTK, GDK, GLib).
using TypeFn = unsigned long (*)();
using IsAFn = int (*)(void* instance, unsigned long type);
using SignalLookupFn = unsigned (*)(const char* name, unsigned long type);
using EmissionHook = int (*)(void* hint, unsigned count, const void* values, void* data);
using AddEmissionHookFn = unsigned long (*)(unsigned signal, unsigned detail, EmissionHook hook,
                                            void* data, void (*destroy)(void*));
using ValueObjectFn = void* (*)(const void* value);
using WindowFn = int (*)(void* window);
using WidgetWindowFn = void* (*)(void* widget);
using StateFn = unsigned (*)(void* screenWindow);
using DeiconifyFn = void (*)(void* window);
using IdleAddFn = unsigned (*)(int priority, int (*run)(void*), void* data,
                               void (*destroy)(void*));
using RefFn = void* (*)(void* object);
using UnrefFn = void (*)(void* object);

constexpr unsigned kIconified = 1u << 1;  // GDK_WINDOW_STATE_ICONIFIED
constexpr int kIdlePriority = 200;        // G_PRIORITY_DEFAULT_IDLE

struct Toolkit {
  TypeFn windowType = ToolkitFunction<TypeFn>("gtk_window_get_type");
  IsAFn isA = ToolkitFunction<IsAFn>("g_type_check_instance_is_a");
  ValueObjectFn valueObject = ToolkitFunction<ValueObjectFn>("g_value_get_object");
  WindowFn modal = ToolkitFunction<WindowFn>("gtk_window_get_modal");
  WindowFn visible = ToolkitFunction<WindowFn>("gtk_widget_get_visible");
  WidgetWindowFn widgetWindow = ToolkitFunction<WidgetWindowFn>("gtk_widget_get_window");
  StateFn state = ToolkitFunction<StateFn>("gdk_window_get_state");
  DeiconifyFn deiconify = ToolkitFunction<DeiconifyFn>("gtk_window_deiconify");
  IdleAddFn idleAdd = ToolkitFunction<IdleAddFn>("g_idle_add_full");
  RefFn ref = ToolkitFunction<RefFn>("g_object_ref");
  UnrefFn unref = ToolkitFunction<UnrefFn>("g_object_unref");

  bool complete() const {
    return windowType && isA && valueObject && modal && visible && widgetWindow && state &&
           deiconify && idleAdd && ref && unref;
  }
  // Whether widget is a modal window that shows and that the window manager has minimised.
  bool MinimisedModal(void* widget) const {
    if (!widget || !isA(widget, windowType()) || !modal(widget) || !visible(widget)) return false;
    void* screenWindow = widgetWindow(widget);
    return screenWindow && (state(screenWindow) & kIconified) != 0;
  }
};

const Toolkit& Calls() {
  static const Toolkit toolkit;
  return toolkit;
}

int ShowAgain(void* window) {
  if (Calls().MinimisedModal(window)) Calls().deiconify(window);
  return 0;  // once
}

void LetGo(void* window) { Calls().unref(window); }

// Every window's report of a new state (minimised, maximised, focused, ...). The first value
// is the window the report is about.
int OnWindowState(void* /*hint*/, unsigned count, const void* values, void* /*data*/) {
  const Toolkit& toolkit = Calls();
  void* window = count > 0 ? toolkit.valueObject(values) : nullptr;
  if (!toolkit.MinimisedModal(window)) return 1;  // TRUE: the hook stays
  // Not inside the report: the window manager is still at its minimise, and would take the
  // window away again.
  toolkit.idleAdd(kIdlePriority, &ShowAgain, toolkit.ref(window), &LetGo);
  return 1;
}

}  // namespace

void KeepModalWindowsInSight() {
  static const bool installed = [] {
    const auto widgetType = ToolkitFunction<TypeFn>("gtk_widget_get_type");
    const auto lookup = ToolkitFunction<SignalLookupFn>("g_signal_lookup");
    const auto addHook = ToolkitFunction<AddEmissionHookFn>("g_signal_add_emission_hook");
    if (!widgetType || !lookup || !addHook || !Calls().complete()) return false;
    const unsigned signal = lookup("window-state-event", widgetType());
    if (signal == 0) return false;
    return addHook(signal, 0, &OnWindowState, nullptr, nullptr) != 0;
  }();
  (void)installed;
}

}  // namespace kova::platform
