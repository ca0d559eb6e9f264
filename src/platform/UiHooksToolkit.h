// The hooks the program uses when none are installed: the toolkit's real dialogs. Inside
// the platform folder only; everyone else reaches them through GetUiHooks.
#pragma once

#include "platform/UiHooks.h"

namespace kova::platform {

UiHooks& ToolkitUiHooks();

}  // namespace kova::platform
