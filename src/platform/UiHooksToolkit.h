// The hooks the program uses when none are installed: the toolkit's real dialogs. Inside
// the platform folder only; everyone else reaches them through GetUiHooks.
#pragma once

#include <functional>

#include "platform/DisplayErrors.h"
#include "platform/UiHooks.h"

namespace kova::platform {

UiHooks& ToolkitUiHooks();

// Whether no real dialog, menu or drag can run: the toolkit has not been started, or the
// display connection has ended (nothing may show any more). The default hooks then write what
// they would have shown to standard error and give the cautious answer.
bool NothingCanShow();

// The real box of UiHooks::ShowMessageList over owner, run modally through hooks; its answer
// (wxOK, whichever way it was closed).
int RunMessageListBox(UiHooks& hooks, wxWindow* owner, const wxString& message,
                      const std::vector<wxString>& lines, const wxString& footer,
                      const wxString& caption);

// The text laid out in rows no wider than width, as widthOf measures a row in the font it shows
// in, so that every word of it shows, however long: a row breaks at the last space that fits,
// and a word wider than a row (a path, a name without spaces) breaks inside itself, after a
// folder's '/' where that keeps at least half the row. Every character of the text stays in its
// row: a row broken at a space ends with that space, and the text is the rows read one after
// the other without their line breaks.
wxString RowsOfWidth(const wxString& text, int width,
                     const std::function<int(const wxString&)>& widthOf);
// The text with only its words wider than width (as RowsOfWidth takes it) cut into rows, as
// RowsOfWidth cuts them: the toolkit's boxes break a text where a word ends, and no more.
wxString LongWordsCut(const wxString& text, int width,
                      const std::function<int(const wxString&)>& widthOf);

}  // namespace kova::platform
