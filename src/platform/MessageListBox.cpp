// The default hooks' box for a message that tells a list: the message, the lines in a pane of
// their own that scrolls, a closing text and OK. The box keeps inside the work area of the
// screen it shows on however many lines there are, so that OK is always in reach. Main thread
// only.
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>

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

wxRect WorkAreaFor(const wxWindow* owner) {
  const int index = owner ? wxDisplay::GetFromWindow(owner) : wxNOT_FOUND;
  return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

}  // namespace

int RunMessageListBox(UiHooks& hooks, wxWindow* owner, const wxString& message,
                      const std::vector<wxString>& lines, const wxString& footer,
                      const wxString& caption) {
  wxDialog box(owner, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
  const wxRect area = WorkAreaFor(owner);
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
  auto* said =
      new wxStaticText(&box, wxID_ANY, message, wxDefaultPosition, wxDefaultSize, 0, "message");
  said->Wrap(textWidth);
  head->Add(said, 1);
  column->Add(head, 0, wxALL | wxEXPAND, kMargin);

  // One text to a line: a line too long for the box wraps under itself.
  auto* pane = new wxScrolledWindow(&box, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxVSCROLL | wxBORDER_THEME, "lines");
  auto* inside = new wxBoxSizer(wxVERTICAL);
  inside->AddSpacer(kMargin / 2);
  for (const wxString& line : lines) {
    auto* listed =
        new wxStaticText(pane, wxID_ANY, line, wxDefaultPosition, wxDefaultSize, 0, "line");
    listed->Wrap(textWidth);
    inside->Add(listed, 0, wxLEFT | wxRIGHT, kMargin / 2);
  }
  inside->AddSpacer(kMargin / 2);
  pane->SetSizer(inside);
  const int lineHeight = std::max(1, pane->GetCharHeight());
  pane->SetScrollRate(0, lineHeight);
  const wxSize content = inside->GetMinSize();
  const int border = 2 * pane->GetWindowBorderSize().y;
  pane->SetMinSize(wxSize(content.x + scrollBar + border, content.y + border));
  column->Add(pane, 1, wxLEFT | wxRIGHT | wxEXPAND, iconWidth + kMargin);

  if (!footer.empty()) {
    auto* after =
        new wxStaticText(&box, wxID_ANY, footer, wxDefaultPosition, wxDefaultSize, 0, "footer");
    after->Wrap(textWidth);
    column->Add(after, 0, wxLEFT | wxRIGHT | wxTOP, iconWidth + kMargin);
  }
  auto* ok = new wxButton(&box, wxID_OK);
  ok->SetDefault();
  auto* buttons = new wxStdDialogButtonSizer();
  buttons->AddButton(ok);
  buttons->Realize();
  column->Add(buttons, 0, wxALL | wxEXPAND, kMargin);
  box.SetSizer(column);

  // Every line shows when they fit; else the pane takes what the work area leaves, and scrolls.
  box.Fit();
  const int over = box.GetSize().y - most;
  if (over > 0) {
    const int fewest = kFewestLinesShown * lineHeight + border;
    pane->SetMinSize(wxSize(pane->GetMinSize().x, std::max(fewest, content.y + border - over)));
    box.Fit();
  }
  pane->FitInside();
  const wxSize size = box.GetSize();
  box.Move(area.x + std::max(0, (area.width - size.x) / 2),
           area.y + std::max(0, (area.height - size.y) / 2));
  ok->SetFocus();
  hooks.RunModalDialog(&box);
  return wxOK;
}

}  // namespace kova::platform
