#include "platform/NativeWindow.h"

#include <dlfcn.h>
#include <wx/window.h>

#include <string_view>

namespace kova::platform {

namespace {

// The toolkit's own libraries are loaded with the program; their X11 calls are
// looked up there rather than compiled against headers this build does not have.
typedef void (*RealizeFn)(void* widget);
typedef void* (*GetWindowFn)(void* widget);
typedef unsigned long (*GetXidFn)(void* gdkWindow);
typedef void* (*GetDisplayFn)(void* gdkWindow);
typedef const char* (*TypeNameFn)(void* instance);
typedef void (*SyncFn)(void* display);

template <typename F>
F Lookup(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

uintptr_t NativeX11WindowId(wxWindow* window) {
#ifdef __WXGTK__
  if (!window) return 0;
  void* widget = window->GetHandle();
  auto realize = Lookup<RealizeFn>("gtk_widget_realize");
  auto getWindow = Lookup<GetWindowFn>("gtk_widget_get_window");
  auto getXid = Lookup<GetXidFn>("gdk_x11_window_get_xid");
  auto getDisplay = Lookup<GetDisplayFn>("gdk_window_get_display");
  auto typeName = Lookup<TypeNameFn>("g_type_name_from_instance");
  auto sync = Lookup<SyncFn>("gdk_display_sync");
  if (!widget || !realize || !getWindow || !getXid || !getDisplay || !typeName || !sync) return 0;
  realize(widget);
  void* gdkWindow = getWindow(widget);
  if (!gdkWindow) return 0;
  // Under Wayland the same window has no X11 id; asking for one would abort.
  void* display = getDisplay(gdkWindow);
  const char* kind = display ? typeName(display) : nullptr;
  if (!kind || std::string_view(kind) != "GdkX11Display") return 0;
  const uintptr_t id = static_cast<uintptr_t>(getXid(gdkWindow));
  // A plug-in talks to the server over a connection of its own: the window must exist
  // there before the plug-in hears of it.
  sync(display);
  return id;
#else
  (void)window;
  return 0;
#endif
}

}  // namespace kova::platform
