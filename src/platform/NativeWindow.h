// The X11 window behind a toolkit window, for plug-in editors that draw into a
// window of their host.
//
// Threads: main thread (the toolkit's).
#pragma once

#include <cstdint>

class wxWindow;

namespace kova::platform {

// Realises the window when needed and answers its X11 window id; 0 when the window
// is null or the toolkit does not run on X11.
uintptr_t NativeX11WindowId(wxWindow* window);

}  // namespace kova::platform
