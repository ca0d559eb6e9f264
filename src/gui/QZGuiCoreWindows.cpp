// The skinned top-level windows, pages and page groups of QZGuiCore.h.

#include <wx/dcclient.h>
#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/region.h>
#include <wx/timer.h>

#include <algorithm>

#include "common/QZCommonMath.h"
#include "common/QZCommonUtils.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZCanvasCairo.h"
#include "gui/QZChildDrawing.h"
#include "gui/QZCustomControl.h"
#include "gui/QZDragAndDrop.h"
#include "gui/QZGuiCore.h"
#include "platform/VolumeWatcher.h"

wxIMPLEMENT_ABSTRACT_CLASS(QZMainWindow, wxFrame);
wxIMPLEMENT_ABSTRACT_CLASS(QZDialogWindow, wxDialog);
wxIMPLEMENT_ABSTRACT_CLASS(QZCustomPanel, wxPanel);
wxIMPLEMENT_ABSTRACT_CLASS(QZCustomGroup, wxObject);

namespace {
// A volume mounted or unmounted, posted by the watcher's thread to the main window.
wxDEFINE_EVENT(QZ_EVT_VOLUME, wxCommandEvent);

bool SkinPictureLoaded() {
  return QZBaseWindow::skinDC && QZBaseWindow::skinBitmapForSkinDC &&
         QZBaseWindow::skinDC->GetSelectedBitmap().IsOk();
}

// Writes the picture's colours, without its alpha, into the image surface under the DC;
// false when the DC does not draw on an image surface of the picture's size.
bool WriteColoursToCanvas(const wxImage& picture, wxDC& dc) {
  cairo_t* context = CanvasCairo(dc);
  if (!context) return false;
  cairo_surface_t* canvas = cairo_get_target(context);
  const int w = picture.GetWidth();
  const int h = picture.GetHeight();
  if (cairo_surface_get_type(canvas) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_width(canvas) != w || cairo_image_surface_get_height(canvas) != h) {
    return false;
  }
  const cairo_format_t format = cairo_image_surface_get_format(canvas);
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return false;
  cairo_surface_flush(canvas);
  uint8_t* rows = cairo_image_surface_get_data(canvas);
  const int stride = cairo_image_surface_get_stride(canvas);
  const uint8_t* rgb = picture.GetData();
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(rows + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x, rgb += 3) {
      row[x] = 0xFF000000u | (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
    }
  }
  cairo_surface_mark_dirty(canvas);
  return true;
}

// The picture's colours as a 24-bit bitmap, selected into dc. They are written straight into
// the bitmap's own surface: the toolkit's conversion of a picture goes through a second copy
// that it converts again when the bitmap is first drawn on, which costs a skin of full-screen
// size about as much as decoding it.
wxBitmap* OpaqueBitmap(const wxImage& picture, wxMemoryDC* dc) {
  auto* bitmap = new wxBitmap(picture.GetWidth(), picture.GetHeight(), 24);
  if (dc && bitmap->IsOk()) {
    dc->SelectObject(*bitmap);
    if (WriteColoursToCanvas(picture, *dc)) return bitmap;
    dc->SelectObject(wxNullBitmap);
  }
  delete bitmap;
  // The colours share the picture's memory: the bitmap copies them.
  const wxImage opaque(picture.GetWidth(), picture.GetHeight(), picture.GetData(), true);
  bitmap = new wxBitmap(opaque, 24);
  if (dc) dc->SelectObject(*bitmap);
  return bitmap;
}

// Fills (0, 0, w, h) with back and outlines it with a 1-pixel border; an invalid colour
// leaves its part undrawn.
void FillWithColours(wxDC& dc, int w, int h, const wxColour& back, const wxColour& border) {
  dc.SetBrush(back.IsOk() ? wxBrush(back) : *wxTRANSPARENT_BRUSH);
  dc.SetPen(border.IsOk() ? wxPen(border, 1, wxPENSTYLE_SOLID) : *wxTRANSPARENT_PEN);
  dc.DrawRectangle(0, 0, w, h);
  dc.SetPen(wxNullPen);
  dc.SetBrush(wxNullBrush);
}
}  // namespace

// ---- QZBaseWindow ---------------------------------------------------------------------------

wxImage QZBaseWindow::skinImage;
wxMemoryDC* QZBaseWindow::skinDC = nullptr;
wxBitmap* QZBaseWindow::skinBitmapForSkinDC = nullptr;
int QZBaseWindow::baseWindowsCreated = 0;
QZBaseWindow* QZBaseWindow::windows[kQZMaxWindows] = {};
QZCustomGroup* QZBaseWindow::Groups[kQZMaxGroups] = {};
QZCustomControl* QZBaseWindow::Controls[kQZMaxControls] = {};
QZCustomGroup* QZBaseWindow::extraGroups[kQZMaxGroups] = {};
QZCustomControl* QZBaseWindow::extraControls[kQZMaxControls] = {};

QZBaseWindow::QZBaseWindow()
    : backColour(wxTheColourDatabase->Find("WHITE")),
      borderColour(wxTheColourDatabase->Find("BLACK")) {
  if (baseWindowsCreated == 0) {
    if (!skinDC) skinDC = new wxMemoryDC();
    if (skinBitmapForSkinDC) skinDC->SelectObject(*skinBitmapForSkinDC);
    std::fill(std::begin(windows), std::end(windows), nullptr);
  }
  for (QZBaseWindow*& slot : windows) {
    if (!slot) {
      slot = this;
      break;
    }
  }
  ++baseWindowsCreated;
}

QZBaseWindow::~QZBaseWindow() {
  for (QZBaseWindow*& slot : windows) {
    if (slot == this) slot = nullptr;
  }
  if (--baseWindowsCreated > 0) return;
  if (skinDC) skinDC->SelectObject(wxNullBitmap);
  delete skinBitmapForSkinDC;
  skinBitmapForSkinDC = nullptr;
  delete skinDC;
  skinDC = nullptr;
}

int QZBaseWindow::loadSkinImage(const wxString& path) {
  // Skins come as BMP or PNG; the toolkit knows BMP without being told.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler());
  wxImage picture;
  {
    wxLogNull quiet;  // a missing or broken picture is the caller's to report
    if (!picture.LoadFile(path, wxBITMAP_TYPE_ANY)) picture = wxImage();
  }
  return setSkinImage(picture);
}

int QZBaseWindow::setSkinImage(const wxImage& picture) {
  for (QZBaseWindow* window : windows) {
    if (window) window->QZBase_Freeze();
  }
  if (skinDC) skinDC->SelectObject(wxNullBitmap);
  delete skinBitmapForSkinDC;
  skinBitmapForSkinDC = nullptr;

  const bool loaded = picture.IsOk();
  if (loaded) {
    skinImage = picture;
    // The windows and canvases copy the picture's colours as they are; its alpha stays in
    // skinImage for the controls that composite with it.
    skinBitmapForSkinDC = OpaqueBitmap(skinImage, skinDC);
  } else {
    skinImage = wxImage();
  }
  for (QZBaseWindow* window : windows) {
    if (window) window->QZBase_Thaw();
  }
  return loaded ? 1 : 0;
}

void QZBaseWindow::skinChanged(int width, int height, int upX_, int upY_, int posX_, int posY_,
                               int useColours_, wxColour back, wxColour border) {
  skinWidth = width;
  skinHeight = height;
  upX = std::max(upX_, 0);
  upY = std::max(upY_, 0);
  posX = posX_;
  posY = posY_;
  if (posX != -1) {
    wxPoint origin(0, 0);
    if (wxWindow* parent = QZBase_GetParent()) origin = parent->ClientToScreen(wxPoint(0, 0));
    QZBase_Move(origin.x + posX, origin.y + posY);
  }
  useColours = useColours_;
  backColour = back;
  borderColour = border;
  QZBase_SetClientSize(width, height);
}

void QZBaseWindow::PaintSkinRect(wxDC& dc, int x, int y, int w, int h) const {
  if (!SkinPictureLoaded() || w < 1 || h < 1) return;
  dc.Blit(x, y, w, h, skinDC, upX + x, upY + y);
}

// ---- Volume events --------------------------------------------------------------------------

int MediaHandler_Do(int kind, const wxString& volume, void* context) {
  if (kind != kQZVolumeMounted && kind != kQZVolumeUnmounted) return kQZEventNotHandled;
  auto* browser = dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
  if (context && browser) browser->RescanDisks();
  return 0;
}

namespace {

// Never shown, and nothing in it is: the toolkit's idle walk ends here instead of visiting
// each resting control.
class RestingControlsHolder : public wxWindow {
 public:
  explicit RestingControlsHolder(wxWindow* parent) {
    Hide();
    Create(parent, wxID_ANY, wxDefaultPosition, wxSize(0, 0));
  }
  bool SendIdleEvents(wxIdleEvent&) override { return false; }
};

// Passed over by a narrowed idle walk: a control with no children and nothing the toolkit
// deferred to idle time, whose idle call does nothing until it is moved to another parent or
// given a child (both start the walk over); or a top-level window, which the application's
// own walk over the top-level windows reaches anyway.
bool PassedOverAtIdle(wxWindow* child) {
  if (child->IsTopLevel()) return true;
  return dynamic_cast<QZCustomControl*>(child) && child->GetChildren().empty() &&
         !child->m_showOnIdle && !child->m_dirtyTabOrder &&
         !child->HasExtraStyle(wxWS_EX_PROCESS_IDLE | wxWS_EX_PROCESS_UI_UPDATES);
}

}  // namespace

// ---- QZNarrowIdleWalk ------------------------------------------------------------------------

bool QZNarrowIdleWalk::SendIdleEventsNarrowed(wxWindow& self, wxIdleEvent& event) {
  self.OnInternalIdle();
  bool needMore = false;
  if (wxIdleEvent::GetMode() == wxIDLE_PROCESS_ALL || self.HasExtraStyle(wxWS_EX_PROCESS_IDLE)) {
    event.SetEventObject(&self);
    self.HandleWindowEvent(event);
    needMore = event.MoreRequested();
  }
  if (stale_) {
    walk_.assign(self.GetChildren().begin(), self.GetChildren().end());
    stale_ = false;
  }
  size_t kept = 0;
  for (size_t i = 0; i < walk_.size(); ++i) {
    wxWindow* child = walk_[i];
    if (child->SendIdleEvents(event)) needMore = true;
    // Children that came or went during the walk (the one just visited among them): the rest
    // wait for the next walk, which starts over with the children as they are then.
    if (stale_) return needMore;
    if (!PassedOverAtIdle(child)) walk_[kept++] = child;
  }
  walk_.resize(kept);
  return needMore;
}

// ---- QZMainWindow ---------------------------------------------------------------------------

QZMainWindow::QZMainWindow(const wxString& title, int x, int y, int width, int height,
                           QZControlCallback closeAction_, int askBeforeClose_)
    : wxFrame(nullptr, wxID_ANY, title, wxPoint(x, y), wxSize(width, height),
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxCLIP_CHILDREN),
      closeAction(closeAction_),
      askBeforeClose(askBeforeClose_) {
  menu = new wxMenu();
  menu->Append(kQZCommandAbout, "&About...");
  menu->Append(kQZCommandPreferences, "&Preferences...");
  // No "Help..." entry: its message holds nothing a user could read.
  menuBar = new wxMenuBar();
  menuBar->Append(menu, "&Help");
  SetMenuBar(menuBar);

  std::fill(std::begin(extraGroups), std::end(extraGroups), nullptr);
  std::fill(std::begin(Groups), std::end(Groups), nullptr);
  std::fill(std::begin(extraControls), std::end(extraControls), nullptr);
  std::fill(std::begin(Controls), std::end(Controls), nullptr);
  restingControls_ = new RestingControlsHolder(this);

  GetAppServices().initializeAppControls(this);

  SetBackgroundStyle(wxBG_STYLE_PAINT);
  DrawOnlyDamagedChildren(*this);
  fileDropTarget = new MyFileDropTarget(this, -1);
  SetDropTarget(fileDropTarget);

  Bind(wxEVT_PAINT, &QZMainWindow::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
  Bind(wxEVT_CLOSE_WINDOW, &QZMainWindow::OnClose, this);
  // The program's idle work (the plug-in editors' refresh) asks for no further idle events:
  // the next comes after the next event.
  SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
  Bind(wxEVT_IDLE, [](wxIdleEvent& event) {
    GetAppServices().guiIdle(-1, -1, -1);
    event.Skip();
  });
  Bind(wxEVT_ACTIVATE, &QZMainWindow::OnActivate, this);
  Bind(wxEVT_MENU, &QZMainWindow::OnMenuCommand, this);
  Bind(wxEVT_MOUSEWHEEL, &QZMainWindow::OnMouseWheel, this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    GetAppServices().displayTick(this);
  });
  Bind(QZ_EVT_VOLUME, &QZMainWindow::OnVolumeEvent, this);

  volumeWatcher_ = kova::platform::CreateVolumeWatcher();
  if (volumeWatcher_) {
    volumeWatcher_->Start([this](int kind, const std::string& mountPoint) {
      // Runs on the watcher's thread: only post.
      auto* event = new wxCommandEvent(QZ_EVT_VOLUME);
      event->SetInt(kind);
      event->SetString(wxString::FromUTF8(mountPoint.c_str()));
      wxQueueEvent(this, event);
    });
  }
}

QZMainWindow::~QZMainWindow() {
  if (volumeWatcher_) volumeWatcher_->Stop();
}

bool QZMainWindow::SendIdleEvents(wxIdleEvent& event) {
  // The frame's own walk adds its menu bar.
  bool needMore = SendIdleEventsNarrowed(*this, event);
  if (wxMenuBar* bar = GetMenuBar(); bar && bar->SendIdleEvents(event)) needMore = true;
  return needMore;
}

void QZMainWindow::AddChild(wxWindowBase* child) {
  wxFrame::AddChild(child);
  RestartIdleWalk();
}

void QZMainWindow::RemoveChild(wxWindowBase* child) {
  wxFrame::RemoveChild(child);
  RestartIdleWalk();
}

void QZMainWindow::SetOnFileDrop(QZFileDropCallback callback) {
  if (fileDropTarget) fileDropTarget->dropFilesCallback = callback;
}

void QZMainWindow::SetWheelEventRedirectToControls(int first, int second, int third) {
  wheelRedirect[0] = first;
  wheelRedirect[1] = second;
  wheelRedirect[2] = third;
}

void QZMainWindow::SetOnActivate(QZControlCallback callback) { activateCallback = callback; }

void QZMainWindow::SetWindowSizeToFitSkin() { SetClientSize(skinWidth, skinHeight); }

void QZControlCover::NoteRefreshed(wxWindow& control) {
  for (const wxWeakRef<wxWindow>& noted : refreshed_) {
    if (noted == &control) return;
  }
  refreshed_.emplace_back(&control);
}

std::vector<wxRect> QZControlCover::TakeCoveredAreas() {
  std::vector<wxRect> covered;
  for (const wxWeakRef<wxWindow>& noted : refreshed_) {
    const auto* control = dynamic_cast<const QZCustomControl*>(noted.get());
    if (control && control->CoversItsArea()) covered.push_back(control->GetRect());
  }
  refreshed_.clear();
  return covered;
}

void QZMainWindow::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  // A part to paint that lies inside a control that paints all of its area is painted over by
  // it in the same frame: the toolkit draws every child that meets what the frame paints.
  const std::vector<wxRect> covering = TakeCoveredAreas();
  if (!skinDC || skinWidth <= 0) return;
  if (GetUpdateRegion().IsEmpty()) {
    PaintSkinRect(dc, 0, 0, skinWidth, skinHeight);
    return;
  }
  std::vector<wxRect> parts = PartsBeingPainted(*this);
  if (parts.empty()) {
    for (wxRegionIterator rect(GetUpdateRegion()); rect; ++rect) parts.push_back(rect.GetRect());
  }
  for (const wxRect& part : parts) {
    const auto inside = [&part](const wxRect& area) { return area.Contains(part); };
    if (std::any_of(covering.begin(), covering.end(), inside)) continue;
    PaintSkinRect(dc, part.x, part.y, part.width, part.height);
  }
}

// The toolkit asks its theme for a window's default font and colours anew each time a paint
// context is made for it, which cost the main window more than painting its skin; the skinned
// windows draw everything themselves, so they ask once. Kept for the life of the process: the
// attributes must not be freed after the toolkit.
wxVisualAttributes QZMainWindow::GetDefaultAttributes() const {
  static const auto* attributes = new wxVisualAttributes(wxFrame::GetDefaultAttributes());
  return *attributes;
}

void QZMainWindow::OnClose(wxCloseEvent& event) {
  // The close's question and its saving let the main loop run, and with it another close
  // (a signal's, the user's again). That one is this same close: it starts nothing, and a
  // forced one makes the close go on whatever the question's answer.
  if (closeAsking_ || closeBegun_) {
    if (event.CanVeto()) {
      event.Veto();
    } else {
      closeForced_ = true;
    }
    return;
  }
  if (event.CanVeto() && askBeforeClose) {
    closeAsking_ = true;
    const int yes = showConfirmationDialog(GetTextName(kQZTextConfirmExit), kQZApplicationTitle);
    closeAsking_ = false;
    if (!yes && !closeForced_) {
      event.Veto();
      return;
    }
  }
  closeBegun_ = true;
  if (closeAction) closeAction(-1, -1, -1);
  Destroy();
}

void QZMainWindow::OnActivate(wxActivateEvent& event) {
  if (activateCallback) activateCallback(event.GetActive() ? 1 : 0, -1, -1);
  event.Skip();
}

void QZMainWindow::OnMenuCommand(wxCommandEvent& event) {
  QZAppServices& services = GetAppServices();
  const int id = event.GetId();
  switch (id) {
    case kQZCommandAbout:
      services.about(-1, -1, -1);
      return;
    case kQZCommandPreferences:
      services.preferences(-1, -1, -1);
      return;
    case kQZCommandHelp:
      services.help(-1, -1, -1);
      return;
    case kQZCommandDisplayTick:
      services.displayTick(this);
      return;
    case kQZCommandMidi:
      services.midiProcessRequest(this, event.GetInt());
      return;
    case kQZCommandNothing:
      return;
    default:
      break;
  }
  if (id >= kQZCommandPopupFirst && id <= kQZCommandPopupLast) {
    services.menuSelected(id);
    return;
  }
  event.Skip();
}

void QZMainWindow::OnMouseWheel(wxMouseEvent& event) {
  const wxPoint screen = ClientToScreen(event.GetPosition());
  OnMouseWheelGeneralCallback(event, screen.x, screen.y);
}

void QZMainWindow::OnMouseWheelGeneralCallback(wxMouseEvent& event, int screenX, int screenY) {
  const wxPoint point = ScreenToClient(wxPoint(screenX, screenY));
  wxPoint pageOrigin(0, 0);
  if (Groups[0]) {
    if (QZCustomPanel* page = Groups[0]->GetPanel(0)) pageOrigin = page->GetPosition();
  }
  auto control = [](int index) -> QZCustomControl* {
    return index > 0 && index < kQZMaxControls ? Controls[index] : nullptr;
  };
  auto contains = [&](QZCustomControl* c) {
    const wxPoint p = c->GetPosition() + pageOrigin;
    const wxSize s = c->GetSize();
    return apartine(point.x, point.y, p.x, p.y, p.x + s.x, p.y + s.y) != 0;
  };
  int target = wheelRedirect[0];
  for (int i = 1; i < 3; ++i) {
    QZCustomControl* candidate = control(wheelRedirect[i]);
    if (candidate && contains(candidate)) {
      target = wheelRedirect[i];
      break;
    }
  }
  if (QZCustomControl* receiver = control(target)) receiver->OnMouseWheelInternal(event);
}

void QZMainWindow::OnVolumeEvent(wxCommandEvent& event) {
  MediaHandler_Do(event.GetInt(), event.GetString(), this);
}

// ---- QZDialogWindow -------------------------------------------------------------------------

QZDialogWindow::QZDialogWindow(wxWindow* parent, const wxString& title, int x, int y, int width,
                               int height) {
  SetBackgroundStyle(wxBG_STYLE_ERASE);
  Create(parent, wxID_ANY, title, wxPoint(x, y), wxSize(width, height),
         wxBORDER_NONE | wxCLIP_CHILDREN);
  Hide();
  Bind(wxEVT_ERASE_BACKGROUND, &QZDialogWindow::OnEraseBackground, this);
  Bind(wxEVT_PAINT, &QZDialogWindow::OnPaint, this);
  Bind(wxEVT_CLOSE_WINDOW, &QZDialogWindow::OnClose, this);
  Bind(wxEVT_SET_FOCUS, &QZDialogWindow::OnSetFocus, this);
  Bind(wxEVT_KILL_FOCUS, &QZDialogWindow::OnKillFocus, this);
  Bind(wxEVT_BUTTON, &QZDialogWindow::OnOK, this, wxID_OK);
  Bind(wxEVT_BUTTON, &QZDialogWindow::OnCancel, this, wxID_CANCEL);
}

void QZDialogWindow::PaintBackground(wxDC& dc) {
  if (!useColours) {
    PaintSkinRect(dc, 0, 0, skinWidth, skinHeight);
  } else {
    FillWithColours(dc, skinWidth, skinHeight, backColour, borderColour);
  }
}

void QZDialogWindow::OnEraseBackground(wxEraseEvent& event) {
  if (skinWidth < 1) {
    event.Skip();
    return;
  }
  if (wxDC* dc = event.GetDC()) {
    PaintBackground(*dc);
  } else {
    wxClientDC client(this);
    PaintBackground(client);
  }
}

void QZDialogWindow::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (skinWidth >= 1 && !wxRegionIterator(GetUpdateRegion())) PaintBackground(dc);
}

void QZDialogWindow::OnClose(wxCloseEvent& event) {
  printdebugstring("QZDialogWindow::OnClose");
  if (closeCallback) closeCallback(-1, -1, -1);
  event.Skip();
}

void QZDialogWindow::OnSetFocus(wxFocusEvent& event) {
  printdebugstring("QZDialogWindow::OnSetFocus");
  if (focusGainedCallback) focusGainedCallback(-1, -1, -1);
  event.Skip();
}

void QZDialogWindow::OnKillFocus(wxFocusEvent& event) {
  printdebugstring("QZDialogWindow::OnKillFocus");
  if (focusLostCallback) focusLostCallback(-1, -1, -1);
  event.Skip();
}

void QZDialogWindow::OnOK(wxCommandEvent&) { printdebugstring("QZDialogWindow::OnOK"); }

void QZDialogWindow::OnCancel(wxCommandEvent&) { printdebugstring("QZDialogWindow::OnCancel"); }

// ---- QZCustomPanel --------------------------------------------------------------------------

QZCustomPanel::QZCustomPanel(wxWindow* parent, wxPoint pos, wxSize size, int index, long style)
    : width(size.x), height(size.y) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, wxID_ANY, pos, size, style | wxBORDER_NONE | wxCLIP_CHILDREN | wxWANTS_CHARS);
  DrawOnlyDamagedChildren(*this);
  Hide();
  Bind(wxEVT_PAINT, &QZCustomPanel::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
  Bind(wxEVT_SYS_COLOUR_CHANGED, [](wxSysColourChangedEvent&) {});
  Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& event) {
    if (!TakeWheel(event)) event.Skip();
  });
}

void QZCustomPanel::AddChild(wxWindowBase* child) {
  wxPanel::AddChild(child);
  RestartIdleWalk();
}

void QZCustomPanel::RemoveChild(wxWindowBase* child) {
  wxPanel::RemoveChild(child);
  RestartIdleWalk();
}

void QZCustomPanel::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize size = GetSize();
  if (transparent) {
    if (SkinPictureLoaded()) dc.Blit(0, 0, size.x, size.y, QZBaseWindow::skinDC, upX, upY);
  } else {
    FillWithColours(dc, size.x, size.y, backColour, borderColour);
  }
}

wxVisualAttributes QZCustomPanel::GetDefaultAttributes() const {
  static const auto* attributes = new wxVisualAttributes(wxPanel::GetDefaultAttributes());
  return *attributes;
}

void QZCustomPanel::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  Freeze();
  width = params->GetInt("width");
  height = params->GetInt("height");
  SetSize(std::max(width, 0), std::max(height, 0));
  Move(params->GetInt("posx"), params->GetInt("posy"));
  upX = params->GetInt("upx");
  if (upX == -1) upX = params->GetInt("posx");
  upY = params->GetInt("upy");
  if (upY == -1) upY = params->GetInt("posy");
  char text[16];
  params->GetStr("backcolor", text, sizeof(text));
  backColour = decodeColorStr(text);
  params->GetStr("bordercolor", text, sizeof(text));
  borderColour = decodeColorStr(text);
  transparent = params->GetBool("transparent") ? 1 : 0;
  Thaw();
  Refresh();
}

// ---- QZCustomGroup --------------------------------------------------------------------------

QZCustomGroup::QZCustomGroup(wxWindow* parent_, wxPoint pos, wxSize size, int id_)
    : id(id_),
      parent(parent_),
      pageX(pos.x),
      pageY(pos.y),
      pageWidth(size.x),
      pageHeight(size.y) {}

QZCustomGroup::~QZCustomGroup() { RemoveAll(); }

int QZCustomGroup::AddPanel() {
  if (pageCount >= kQZMaxPages) return 0;
  QZCustomPanel* page = pageRefs_[pageCount].get();
  if (page) {
    page->Hide();
    page->SetSize(pageX, pageY, pageWidth, pageHeight);
  } else {
    page = new QZCustomPanel(parent, wxPoint(pageX, pageY), wxSize(pageWidth, pageHeight),
                             pageCount, 0);
    pageRefs_[pageCount] = page;
  }
  pages[pageCount] = page;
  ++pageCount;
  if (pageCount == 1) {
    currentPage = 0;
    page->Show();
  }
  return pageCount;
}

void QZCustomGroup::SetCurrentPanel(int n) {
  if (n < 0 || n >= pageCount) return;
  if (QZCustomPanel* current = GetPanel(-1)) current->Hide();
  changed = 1;
  currentPage = n;
  if (QZCustomPanel* page = GetPanel(n)) {
    page->Refresh();
    page->Show();
    page->SetFocus();
  }
}

void QZCustomGroup::SetNextPanel(int forward) {
  if (pageCount < 1) return;
  const int from = currentPage < 0 ? 0 : currentPage;
  SetCurrentPanel(forward ? (from + 1) % pageCount : (from + pageCount - 1) % pageCount);
}

QZCustomPanel* QZCustomGroup::GetPanel(int n) {
  if (n == -1) n = currentPage;
  if (n < 0 || n >= kQZMaxPages || n >= pageCount) return nullptr;
  // A page the toolkit has destroyed with its window reads as absent.
  return pageRefs_[n].get();
}

void QZCustomGroup::RemoveAll() {
  for (int i = 0; i < kQZMaxPages; ++i) {
    if (QZCustomPanel* page = pageRefs_[i].get()) page->Destroy();
    pages[i] = nullptr;
    pageRefs_[i] = nullptr;
  }
  pageCount = 0;
  currentPage = -1;
}

// The main page group's pages are the parents of what lives as long as the main window (the
// playlist and the browser, the mixer channels' effect panels, the sampler strips), so a
// skin that sets its page count must not destroy them with their pages: the group starts
// again from its first page with the pages it has, and pages beyond the new count are
// hidden and kept aside for a later skin that asks for them again.
void QZCustomGroup::SetPageCount(int count) {
  if (QZCustomPanel* current = GetPanel(-1)) current->Hide();
  for (int i = 0; i < kQZMaxPages; ++i) pages[i] = nullptr;
  pageCount = 0;
  currentPage = -1;
  for (int i = 0; i < count; ++i) AddPanel();
  for (int i = count; i < kQZMaxPages; ++i) {
    if (QZCustomPanel* spare = pageRefs_[i].get()) spare->Hide();
  }
}

void QZCustomGroup::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  pageX = skinX = params->GetInt("posx");
  pageY = skinY = params->GetInt("posy");
  pageWidth = skinWidth = params->GetInt("width");
  pageHeight = skinHeight = params->GetInt("height");
  childPosAbsolute = params->GetBool("childposabsolute") ? 1 : 0;
  transparent = params->GetBool("transparent") ? 1 : 0;
  const int panels = params->GetInt("panels");
  if (panels > 0 && keepsPages) {
    SetPageCount(std::min(panels, kQZMaxPages));
  } else if (panels > 0) {
    RemoveAll();
    for (int i = 0; i < std::min(panels, kQZMaxPages); ++i) AddPanel();
  }
  for (int i = 0; i < kQZMaxPages; ++i) {
    QZCustomPanel* page = GetPanel(i);
    if (!page) continue;
    char name[16];
    snprintf(name, sizeof(name), "up%dx", i);
    const int x = params->GetInt(name);
    snprintf(name, sizeof(name), "up%dy", i);
    const int y = params->GetInt(name);
    params->SetInt("upx", x);
    params->SetInt("upy", y);
    page->RefreshCoordinates(params);
  }
  changed = 1;
}
