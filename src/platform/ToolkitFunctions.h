// Calls of the toolkit's own libraries (GTK, GDK, GLib), which are loaded with the program:
// looked up there by name rather than compiled against headers this build does not have.
//
// Threads: the look-up is safe anywhere; the toolkit's calls it finds are main thread only.
#pragma once

#include <dlfcn.h>

namespace kova::platform {

// The function called name in the libraries the process has loaded, as type F; null when
// none of them has it.
template <typename F>
F ToolkitFunction(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace kova::platform
