#include "SettingsSteps.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/combobox.h>
#include <wx/dialog.h>

#include <chrono>
#include <cstddef>

#include "StartedProgramSteps.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/Waits.h"
#include "gui/QZCustomControl.h"

namespace kova::test {
namespace {

const int kPatienceMs = static_cast<int>(std::chrono::milliseconds(kWaitPatience).count());

// Item `item` of the combo box's open list (a shown menu) where it shows, and that menu; null
// while the list is not open.
GtkWidget* OpenListEntry(wxComboBox* combo, int item, GtkWidget** list = nullptr) {
  GtkWidget* widget = static_cast<GtkWidget*>(combo->GetHandle());
  GtkWidget* found = nullptr;
  for (GList* menu = gtk_menu_get_for_attach_widget(widget); menu; menu = menu->next) {
    GtkWidget* popup = GTK_WIDGET(menu->data);
    if (!gtk_widget_get_mapped(popup)) continue;
    GList* entries = gtk_container_get_children(GTK_CONTAINER(popup));
    GtkWidget* entry = GTK_WIDGET(g_list_nth_data(entries, static_cast<guint>(item)));
    g_list_free(entries);
    if (!entry || !gtk_widget_get_mapped(entry)) continue;
    found = entry;
    if (list) *list = popup;
  }
  return found;
}

// The screen rectangle of item `item` in the open list, as the toolkit lays the list out;
// empty while the list is not open.
wxRect OpenListItem(wxComboBox* combo, int item) {
  GtkWidget* entry = OpenListEntry(combo, item);
  if (!entry) return wxRect();
  GtkAllocation place;
  gtk_widget_get_allocation(entry, &place);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(entry), &x, &y);
  return wxRect(x + place.x, y + place.y, place.width, place.height);
}

// The open list holds the toolkit's grab: it takes the pointer's clicks.
bool ListHoldsThePointer(wxComboBox* combo) {
  GtkWidget* grab = gtk_grab_get_current();
  return grab && GTK_IS_MENU(grab) &&
         gtk_menu_get_attach_widget(GTK_MENU(grab)) == static_cast<GtkWidget*>(combo->GetHandle());
}

bool ItemUnderThePointer(wxComboBox* combo, int item) {
  GtkWidget* list = nullptr;
  GtkWidget* entry = OpenListEntry(combo, item, &list);
  return entry && gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(list)) == entry;
}

}  // namespace

bool HasTheKeyboard(wxWindow* window) {
  for (wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent()) {
    if (focus == window) return true;
  }
  return false;
}

bool WorkInSettings(ScriptedUiHooks& hooks, const std::function<void(wxDialog*)>& steps) {
  hooks.QueueDialogAction([steps](wxDialog* dialog) {
    dialog->CallAfter([dialog, steps] {
      PumpUntil([dialog] { return dialog->IsShownOnScreen(); }, kPatienceMs);
      // As a window manager does with a dialog that comes up: it takes the keyboard.
      dialog->Raise();
      PumpUntil([dialog] { return HasTheKeyboard(dialog); }, kPatienceMs);
      steps(dialog);
      dialog->Close();
      if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    });
    return dialog->ShowModal();
  });
  auto* button = Control<QZCustomControl>("cfg");
  EXPECT_NE(button, nullptr);
  if (!button) return false;
  const size_t before = hooks.ModalDialogCalls().size();
  RealClickInTheMiddle(button);
  const bool opened =
      PumpUntil([&] { return hooks.ModalDialogCalls().size() == before + 1; }, kPatienceMs);
  EXPECT_TRUE(opened) << "the settings button opens the settings";
  return opened;
}

void ChooseWithTheMouse(wxComboBox* list, int item) {
  RealClick(list, list->GetSize().x - 8, list->GetSize().y / 2);
  // The list has opened when it holds the pointer and its items keep their place (the toolkit
  // may move the list while it opens).
  wxRect place;
  int unchanged = 0;
  ASSERT_TRUE(PumpUntil(
      [&] {
        const wxRect now = OpenListItem(list, item);
        unchanged = !now.IsEmpty() && now == place ? unchanged + 1 : 0;
        place = now;
        return unchanged >= 10 && ListHoldsThePointer(list);
      },
      kPatienceMs))
      << "the list opens with item " << item;
  RealMoveTo(place.GetPosition() + wxPoint(place.width / 2, place.height / 2));
  ASSERT_TRUE(PumpUntil([&] { return ItemUnderThePointer(list, item); }, kPatienceMs))
      << "item " << item << " lights under the pointer";
  RealClickHere();
  ASSERT_TRUE(PumpUntil([&] { return OpenListItem(list, item).IsEmpty(); }, kPatienceMs))
      << "the list closes";
}

}  // namespace kova::test
