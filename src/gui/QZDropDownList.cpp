/*
 * Holds the entries in a wxMenu and derives the selected index from the menu id, so index and id
 * must stay in step. A button release opens the menu, and the id it returns goes through Choose,
 * which stores the index, changes the caption and runs the callbacks around that change.
 * SetSelected does the same from code. Drawing waits for a RefreshCoordinates call with
 * parameters, which loads the skin values, font and text handles that UpdateCanvas then uses.
 */
#include "gui/QZDropDownList.h"

#include <string>

#include "common/QZPointerList.h"
#include "gui/QZGraphicsSystem.h"
#include "gui/QZSkinAttributes.h"
#include "platform/UiHooks.h"

CQZDropDownList::CQZDropDownList(wxWindow* parent, int actionId, int deck)
    : QZCustomControl(parent, wxPoint(0, 0), wxSize(10, 10), actionId, deck, 0, -1) {
  borderColour_ = wxTheColourDatabase->Find("RED");
  font_ = new wxFont();
  Bind(wxEVT_MENU, &CQZDropDownList::OnMenuSelected, this, kFirstMenuId, kLastMenuId);
  // With null this returns at once, so placed_ is not set here and UpdateCanvas draws nothing
  // until real parameters arrive.
  RefreshCoordinates(nullptr);
}

CQZDropDownList::~CQZDropDownList() {
  // UpdateCanvas tests placed_ before it touches the font or the text handles, so it is cleared
  // before they go.
  placed_ = 0;
  delete font_;
  DeInitTextOutputGDIplusOnWin(textHandle1_, textHandle2_);
}

void CQZDropDownList::AddItem(const wxString& text) {
  if (text.empty()) {
    menu_.AppendSeparator();
  } else {
    menu_.Append(kFirstMenuId + entryCount_, text, wxEmptyString);
  }
  // Separators count too: after "A", "" and "B" the ids are 3000, none and 3002, and index 1 finds
  // no item.
  ++entryCount_;
}

void CQZDropDownList::Fire(QZControlCallback callback, int index) const {
  if (callback) callback(index, tag_, deck_);
}

void CQZDropDownList::SetSelected(int index, int fire) {
  if (index < 0 || index >= entryCount_) return;
  const wxMenuItem* item = menu_.FindItem(kFirstMenuId + index);
  if (!item) return;  // a separator
  // The first callback gets the old index, which is -1 before any selection; the second runs once
  // index and caption are both new. With fire 0 the change is silent.
  if (fire) Fire(OnBeforeSelect, selected_);
  selected_ = index;
  SetCaption(item->GetItemLabel());
  if (fire) Fire(OnSelect, selected_);
}

void CQZDropDownList::SetCaption(const wxString& text) {
  caption_ = text;
  Redraw();
}

void CQZDropDownList::Choose(int id) {
  // Ids outside the range change nothing and fire nothing. Index 2000 (id 5000) is the last one
  // the menu can choose.
  if (id < kFirstMenuId || id > kLastMenuId) return;
  const wxMenuItem* item = menu_.FindItem(id);
  if (!item) return;
  // Both callbacks fire on every choice, the same entry again included.
  Fire(OnBeforeSelect, selected_);
  selected_ = id - kFirstMenuId;
  SetCaption(item->GetItemLabel());
  Fire(OnSelect, selected_);
}

void CQZDropDownList::OnMenuSelected(wxCommandEvent& event) {
  Choose(event.GetId());
}

void CQZDropDownList::ExecuteAction(int kind, int, int, int, int button, int, int, int, int, int,
                                    wchar_t, int) {
  // The menu opens when the button comes up, not when it goes down.
  if (kind != kQZInputRelease || (button != 1 && button != 3)) return;
  // The returned id goes straight to Choose, which does the range check.
  const int id = kova::platform::GetUiHooks().PopupMenu(this, menu_, 0, 0);
  Choose(id);
}

void CQZDropDownList::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  DeInitTextOutputGDIplusOnWin(textHandle1_, textHandle2_);
  // Nulled so that no released handle stays in the members until InitTextOutputGDIplusOnWin fills
  // them again below.
  textHandle1_ = textHandle2_ = nullptr;
  QZCustomControl::RefreshCoordinates(params);
  // Where in the skin picture UpdateCanvas copies the background from when the control is
  // transparent; the control's own position is passed as the fallback.
  upX_ = ReadSkinInt(*params, "upx", params->GetInt("posx"));
  upY_ = ReadSkinInt(*params, "upy", params->GetInt("posy"));
  transparent_ = params->GetBool("transparent") ? 1 : 0;
  borderVisible_ = params->GetBool("bordervisible") ? 1 : 0;
  dontShowLabel_ = params->GetBool("dontshowlabel") ? 1 : 0;
  align_ = GetAlignMode(ReadSkinText(*params, "fontalign").c_str());
  fontOffsetX_ = ReadSkinInt(*params, "fontoffsetx", 0);
  fontOffsetY_ = ReadSkinInt(*params, "fontoffsety", 0);
  backColour_ = ReadSkinColour(*params, "backcolor");
  fontColour_ = ReadSkinColour(*params, "fontcolor");
  textPen_ = *wxThePenList->FindOrCreatePen(DrawableColour(fontColour_), 1, wxPENSTYLE_SOLID);

  const QZFontStyle style = ReadSkinFontStyle(*params);
  fontSize_ = params->GetInt("fontsize");
  const std::string name = ReadSkinText(*params, "fontname");
  delete font_;
  // An absent size (-1) is the font table's default index.
  font_ = new wxFont(
      GetFontNameAndPointSize(name.c_str(), fontSize_, style.italic, style.underline, style.bold));
  if (GetCanvas()) canvasDC_.SetFont(*font_);

  // From here on UpdateCanvas may draw; the font is already in place, and Redraw follows once the
  // text handles exist.
  placed_ = 1;
  InitTextOutputGDIplusOnWin(&canvasDC_, &textHandle1_, &textHandle2_);
  Redraw();
  Show();
}

void CQZDropDownList::UpdateCanvas() {
  if (!placed_ || !GetCanvas()) return;
  wxMemoryDC& dc = canvasDC_;
  if (!transparent_) {
    // The pixel lock is scoped to this branch, so it ends before the outline and the text are
    // drawn through the same DC.
    QZLockedPixels pixels(&dc, 0, 0, width_, height_);
    const wxColour back = DrawableColour(backColour_);
    // Widens 8-bit channels to 16 bits: 255 * 257 = 65535, and 0 stays 0.
    const QZRGBColor colour{static_cast<uint16_t>(back.Red() * 257),
                            static_cast<uint16_t>(back.Green() * 257),
                            static_cast<uint16_t>(back.Blue() * 257)};
    QDMP_Fill_Rect(pixels.PixMap(), QZRect{0, 0, height_, width_}, &colour);
  } else {
    wxMemoryDC* skin = getSkinDC();
    if (skin && skin->IsOk()) dc.Blit(0, 0, width_, height_, skin, upX_, upY_);
  }
  if (borderVisible_) {
    // Only the outline: the background and the caption stay visible inside.
    dc.SetPen(wxPen(DrawableColour(borderColour_), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, width_, height_);
  }
  dc.SetPen(textPen_);
  dc.SetTextBackground(DrawableColour(backColour_));
  dc.SetTextForeground(DrawableColour(fontColour_));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  if (dontShowLabel_) return;
  if (font_ && font_->IsOk()) dc.SetFont(*font_);
  int w = 0;
  int h = 0;
  GetTextExtentGDIplusOnWin(&dc, textHandle1_, textHandle2_, caption_, &w, &h);
  int x = fontOffsetX_;
  int y = fontOffsetY_;
  // Mode 1 centres on both axes, mode 2 aligns right, and others start at the offsets. With width
  // 100, text 40 wide and offset 3, x is 33, 63 or 3. Text wider than the control gives a negative
  // x in mode 2 without an offset.
  if (align_ == 1) {
    x = (width_ - w) / 2 + fontOffsetX_;
    y = (height_ - h) / 2 + fontOffsetY_;
  } else if (align_ == 2) {
    x = width_ - w + fontOffsetX_;
  }
  DrawText_GdiPlusWin_CairoLinux(&dc, textHandle1_, textHandle2_, x, y, caption_, fontColour_, 0,
                                 0);
}
