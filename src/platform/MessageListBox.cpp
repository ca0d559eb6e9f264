// The default hooks' box for a message that tells a list: the message, the lines in a pane of
// their own that scrolls, a closing text and OK. The box keeps inside the work area of the
// screen it shows on however many lines there are, so that OK is always in reach. Main thread
// only.
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>
#include <utility>

#include "platform/DialogPlace.h"
#include "platform/TellingDialog.h"
#include "platform/UiHooksToolkit.h"

namespace kova::platform {

namespace {

// The share of the work area's height and width the box may take: the rest is room for the
// window manager's frame and title bar, which the program cannot measure before the box shows.
constexpr double kShareOfWorkArea = 0.8;
// The texts are laid out this many average characters wide, or narrower on a narrow screen.
constexpr int kTextColumns = 72;
// The pane shows at least this many lines, however low the screen.
constexpr int kFewestLinesShown = 3;
constexpr int kMargin = 12;

// A text of the box, in rows no wider than width.
wxStaticText* TextOfWidth(wxWindow* parent, const wxString& text, int width, const char* name) {
  auto* shown =
      new wxStaticText(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, name);
  shown->SetLabel(RowsOfWidth(
      text, width, [shown](const wxString& row) { return shown->GetTextExtent(row).x; }));
  return shown;
}

// The box, which keeps what it tells whole for ToldText.
class MessageListDialog : public TellingDialog {
 public:
  MessageListDialog(wxWindow* owner, const wxString& caption, wxString told)
      : TellingDialog(owner, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
                      wxDEFAULT_DIALOG_STYLE),
        told_(std::move(told)) {}
  wxString ToldText() const override { return told_; }

 private:
  const wxString told_;
};

}  // namespace

int RunMessageListBox(UiHooks& hooks, wxWindow* owner, const wxString& message,
                      const std::vector<wxString>& lines, const wxString& footer,
                      const wxString& caption) {
  wxString told = message;
  for (const wxString& line : lines) told += "\n" + line;
  if (!footer.empty()) told += "\n" + footer;
  MessageListDialog box(owner, caption, told);
  const wxRect area = WorkAreaOf(owner);
  const int most = static_cast<int>(area.height * kShareOfWorkArea);
  const wxBitmap icon = wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX);
  const int iconWidth = icon.IsOk() ? icon.GetWidth() + kMargin : 0;
  const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &box);
  const int textWidth = std::max(
      box.GetCharWidth() * 20,
      std::min(box.GetCharWidth() * kTextColumns, static_cast<int>(area.width * kShareOfWorkArea) -
                                                      iconWidth - scrollBar - 4 * kMargin));

  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* head = new wxBoxSizer(wxHORIZONTAL);
  if (icon.IsOk()) head->Add(new wxStaticBitmap(&box, wxID_ANY, icon), 0, wxRIGHT, kMargin);
  head->Add(TextOfWidth(&box, message, textWidth, "message"), 1);
  column->Add(head, 0, wxALL | wxEXPAND, kMargin);

  // One text to a line: a line too long for the box wraps under itself, all of it in sight, so
  // the pane never needs to scroll sideways.
  auto* pane = new wxScrolledWindow(&box, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxVSCROLL | wxBORDER_THEME, "lines");
  auto* inside = new wxBoxSizer(wxVERTICAL);
  wxSizerItem* above = inside->AddSpacer(kMargin / 2);
  for (const wxString& line : lines) {
    inside->Add(TextOfWidth(pane, line, textWidth, "line"), 0, wxLEFT | wxRIGHT, kMargin / 2);
  }
  inside->AddSpacer(kMargin / 2);
  pane->SetSizer(inside);
  // The pane scrolls by whole lines, and its lines with the space above and under them make
  // whole lines too: the toolkit scrolls as far as the last whole step, which then ends with
  // the last line, not a step below it.
  const int lineHeight = std::max(1, pane->GetCharHeight());
  pane->SetScrollRate(0, lineHeight);
  const int spare = inside->GetMinSize().y % lineHeight;
  if (spare) above->AssignSpacer(wxSize(0, kMargin / 2 + lineHeight - spare));
  const wxSize content = inside->GetMinSize();
  const int border = 2 * pane->GetWindowBorderSize().y;
  const int paneWidth = content.x + scrollBar + border;
  column->Add(pane, 1, wxLEFT | wxRIGHT | wxEXPAND, iconWidth + kMargin);

  // The closing text stands under the lines as the lines stand under the message.
  if (!footer.empty()) {
    column->AddSpacer(kMargin);
    column->Add(TextOfWidth(&box, footer, textWidth, "footer"), 0, wxLEFT | wxRIGHT,
                iconWidth + kMargin);
  }
  auto* ok = new wxButton(&box, wxID_OK);
  ok->SetDefault();
  auto* buttons = new wxStdDialogButtonSizer();
  buttons->AddButton(ok);
  buttons->Realize();
  column->Add(buttons, 0, wxALL | wxEXPAND, kMargin);
  box.SetSizer(column);

  // Every line shows when they fit. Else the pane takes what the work area leaves, in whole
  // lines, and scrolls. The size asked is the size inside the frame: a size of the whole box
  // would be kept by the toolkit when it learns the frame as the box shows, and the lines would
  // lose what the frame takes.
  FitAndCentreOver(&box, owner, [&box, column, pane, paneWidth, content, border, lineHeight, most] {
    pane->SetMinSize(wxSize(paneWidth, content.y + border));
    const int over = box.ClientToWindowSize(column->GetMinSize()).y - most;
    if (over > 0) {
      const int shown = std::max(kFewestLinesShown, (content.y - over) / lineHeight);
      pane->SetMinSize(wxSize(paneWidth, shown * lineHeight + border));
    }
    box.SetClientSize(column->GetMinSize());
    pane->FitInside();
  });
  ok->SetFocus();
  hooks.RunModalDialog(&box);
  return wxOK;
}

}  // namespace kova::platform
