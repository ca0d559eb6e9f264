#ifndef QZ_GUI_QZDROPDOWNLIST_H
#define QZ_GUI_QZDROPDOWNLIST_H

// The skinned choice control: a caption on the skin picture or a colour that opens a popup
// menu of text entries when clicked. Choosing an entry shows its text and reports the old
// and the new index. Entries are added by the owner and never removed; a separator takes an
// index of its own but cannot be chosen.
//
// Threads: main thread only; the popup menu runs the toolkit's modal menu loop through the
// UiHooks seam.

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/menu.h>
#include <wx/pen.h>

#include "gui/QZCustomControl.h"

class CQZDropDownList : public QZCustomControl {
 public:
  // Menu id of entry n: kFirstMenuId + n; ids above kLastMenuId reach no handler.
  static constexpr int kFirstMenuId = 3000;
  static constexpr int kLastMenuId = 5000;

  CQZDropDownList(wxWindow* parent, int actionId, int deck);
  ~CQZDropDownList() override;

  void RefreshCoordinates(CQZParameterList* params) override;
  void ExecuteAction(int kind, int a2, int x, int y, int button, int key, int modifiers, int m1,
                     int m2, int m3, wchar_t character, int deck) override;
  void UpdateCanvas() override;

  // An empty text adds a separator.
  void AddItem(const wxString& text);
  void SetSelected(int index, int fire);
  int GetSelected() const { return selected_; }
  int GetEntryCount() const { return entryCount_; }
  void SetCaption(const wxString& text);
  wxString GetCaption() const { return caption_; }
  // A choice from the menu (ids kFirstMenuId..kLastMenuId).
  void OnMenuSelected(wxCommandEvent& event);

  QZControlCallback OnBeforeSelect = nullptr;
  QZControlCallback OnSelect = nullptr;

 private:
  void Choose(int id);
  void Fire(QZControlCallback callback, int index) const;

  int upX_ = 0, upY_ = 0;
  int transparent_ = 0;
  int borderVisible_ = 0;
  int fontSize_ = 0;
  wxMenu menu_;
  int entryCount_ = 0;
  int selected_ = -1;
  int fontOffsetX_ = 0, fontOffsetY_ = 0;
  wxColour backColour_, fontColour_, borderColour_;
  wxFont* font_ = nullptr;
  wxString caption_;
  wxPen textPen_;
  int align_ = 0;
  int dontShowLabel_ = 0;
  void* textHandle1_ = nullptr;
  void* textHandle2_ = nullptr;
};

#endif  // QZ_GUI_QZDROPDOWNLIST_H
