#include "platform/DisplayErrors.h"

#include <cstdio>

#include "platform/ToolkitFunctions.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <X11/Xlib.h>

namespace kova::platform {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
// The toolkit's own handler, which every other error goes to.
ErrorHandler toolkits = nullptr;

int OnDisplayError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable ||
      error->error_code == BadPixmap) {
    std::fprintf(stderr, "display: request %d of %lu on 0x%lx, which is not there (error %d)\n",
                 error->request_code, error->serial, error->resourceid, error->error_code);
    return 0;
  }
  return toolkits ? toolkits(display, error) : 0;
}

}  // namespace

void OutliveWindowsDestroyedFromOutside() {
  using SetHandlerFn = ErrorHandler (*)(ErrorHandler);
  static const auto setHandler = ToolkitFunction<SetHandlerFn>("XSetErrorHandler");
  if (!setHandler) return;
  const ErrorHandler before = setHandler(&OnDisplayError);
  if (before != &OnDisplayError) toolkits = before;
}

}  // namespace kova::platform
