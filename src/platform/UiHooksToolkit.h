// The hooks the program uses when none are installed: the toolkit's real dialogs. Inside
// the platform folder only; everyone else reaches them through GetUiHooks.
#pragma once

#include "platform/UiHooks.h"

namespace kova::platform {

UiHooks& ToolkitUiHooks();

// The real box of UiHooks::ShowMessageList over owner, run modally through hooks; its answer
// (wxOK, whichever way it was closed).
int RunMessageListBox(UiHooks& hooks, wxWindow* owner, const wxString& message,
                      const std::vector<wxString>& lines, const wxString& footer,
                      const wxString& caption);

}  // namespace kova::platform
