// The accepting and cancelling buttons of a file or folder chooser, whether the chooser is
// the toolkit's own dialog or a native one whose buttons are no child windows. Main thread
// only.
#include <wx/window.h>

#include <utility>

#include "platform/ToolkitFunctions.h"
#include "platform/UiHooks.h"

namespace kova::platform {

namespace {

typedef unsigned long (*TypeFn)();
typedef int (*IsAFn)(void* instance, unsigned long type);
typedef void* (*WidgetForResponseFn)(void* dialog, int response);
typedef void (*SetLabelFn)(void* button, const char* label);
typedef const char* (*GetLabelFn)(void* button);

constexpr int kNativeAccept = -3;  // GTK_RESPONSE_ACCEPT
constexpr int kNativeCancel = -6;  // GTK_RESPONSE_CANCEL

// The native button that answers response, or null when chooser is no native dialog.
void* NativeChooserButton(wxWindow* chooser, int response) {
#ifdef __WXGTK__
  if (!chooser) return nullptr;
  void* widget = chooser->GetHandle();
  auto dialogType = ToolkitFunction<TypeFn>("gtk_dialog_get_type");
  auto isA = ToolkitFunction<IsAFn>("g_type_check_instance_is_a");
  auto forResponse = ToolkitFunction<WidgetForResponseFn>("gtk_dialog_get_widget_for_response");
  auto buttonType = ToolkitFunction<TypeFn>("gtk_button_get_type");
  if (!widget || !dialogType || !isA || !forResponse || !buttonType) return nullptr;
  if (!isA(widget, dialogType())) return nullptr;
  void* button = forResponse(widget, response);
  return button && isA(button, buttonType()) ? button : nullptr;
#else
  (void)chooser;
  (void)response;
  return nullptr;
#endif
}

}  // namespace

void ApplyChooserButtonLabels(wxWindow* chooser, const UiButtonLabels& labels) {
  if (!chooser) return;
  ApplyButtonLabels(chooser, UiButtonLabels{labels.ok, labels.cancel, wxString(), wxString()});
  auto setLabel = ToolkitFunction<SetLabelFn>("gtk_button_set_label");
  if (!setLabel) return;
  const std::pair<int, const wxString*> buttons[] = {{kNativeAccept, &labels.ok},
                                                     {kNativeCancel, &labels.cancel}};
  for (const auto& [response, label] : buttons) {
    if (label->empty()) continue;
    if (void* button = NativeChooserButton(chooser, response)) {
      setLabel(button, label->utf8_str());
    }
  }
}

wxString ChooserButtonLabel(wxWindow* chooser, bool accepting) {
  if (!chooser) return wxString();
  if (wxWindow* child = chooser->FindWindow(accepting ? wxID_OK : wxID_CANCEL)) {
    return child->GetLabel();
  }
  auto getLabel = ToolkitFunction<GetLabelFn>("gtk_button_get_label");
  void* button = NativeChooserButton(chooser, accepting ? kNativeAccept : kNativeCancel);
  if (!getLabel || !button) return wxString();
  const char* label = getLabel(button);
  return label ? wxString::FromUTF8(label) : wxString();
}

}  // namespace kova::platform
