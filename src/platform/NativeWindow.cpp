#include "platform/NativeWindow.h"

#include <wx/window.h>

#include <string_view>

#include "platform/ToolkitFunctions.h"

namespace kova::platform {

namespace {

// The toolkit's X11 calls.
typedef void (*RealizeFn)(void* widget);
typedef void* (*GetWindowFn)(void* widget);
typedef unsigned long (*GetXidFn)(void* gdkWindow);
typedef void* (*GetDisplayFn)(void* gdkWindow);
typedef const char* (*TypeNameFn)(void* instance);
typedef void (*SyncFn)(void* display);

}  // namespace

uintptr_t NativeX11WindowId(wxWindow* window) {
#ifdef __WXGTK__
  if (!window) return 0;
  void* widget = window->GetHandle();
  auto realize = ToolkitFunction<RealizeFn>("gtk_widget_realize");
  auto getWindow = ToolkitFunction<GetWindowFn>("gtk_widget_get_window");
  auto getXid = ToolkitFunction<GetXidFn>("gdk_x11_window_get_xid");
  auto getDisplay = ToolkitFunction<GetDisplayFn>("gdk_window_get_display");
  auto typeName = ToolkitFunction<TypeNameFn>("g_type_name_from_instance");
  auto sync = ToolkitFunction<SyncFn>("gdk_display_sync");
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
