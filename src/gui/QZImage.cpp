/*
 * Both controls copy a rectangle of the skin picture into their canvas, and draw nothing until
 * RefreshCoordinates has received a parameter list and set placed_. The image also turns input
 * into its owner's callbacks: the pressed flags tie each unclick to a press seen earlier on the
 * same control, whether it ends by a release or by the pointer leaving.
 */
#include "gui/QZImage.h"

#include "common/QZPointerList.h"
#include "gui/QZSkinAttributes.h"

namespace {

// Copies the control's size from the skin picture at (x, y) into the canvas; nothing
// without a picture.
void CopyFromSkin(QZCustomControl* control, int x, int y) {
  wxMemoryDC* skin = control->getSkinDC();
  if (!skin || !skin->IsOk() || !control->GetCanvas()) return;
  control->GetCanvasDC().Blit(0, 0, control->GetWidth(), control->GetHeight(), skin, x, y);
}

}  // namespace

CQZImage::CQZImage(wxWindow* parent, int actionId, int deck)
    : QZCustomControl(parent, wxPoint(0, 0), wxSize(10, 10), actionId, deck, 0, -1) {
  // With a null list this returns at once, so a new control stays unplaced until its real
  // parameters come.
  RefreshCoordinates(nullptr);
}

CQZImage::~CQZImage() {
  placed_ = 0;
}

void CQZImage::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  QZCustomControl::RefreshCoordinates(params);
  frames_ = params->GetInt("frames");
  if (currentFrame_ >= frames_) currentFrame_ = 0;
  upX_ = ReadSkinInt(*params, "upx", params->GetInt("posx"));
  upY_ = ReadSkinInt(*params, "upy", params->GetInt("posy"));
  // New coordinates forget a held button, so the release that follows them reports no unclick.
  leftPressed_ = 0;
  rightPressed_ = 0;
  mouseInside_ = 0;
  // Must come before Redraw, since UpdateCanvas copies nothing while this is 0.
  placed_ = 1;
  Redraw();
  Show();
}

void CQZImage::UpdateCanvas() {
  if (!placed_) return;
  // Frames lie side by side in the picture.
  CopyFromSkin(this, currentFrame_ * width_ + upX_, upY_);
}

void CQZImage::Fire(QZControlCallback callback, int deck) const {
  // Callbacks the owner left null are skipped. The deck passed on is the one that came with the
  // input, not the constructor's.
  if (callback) callback(-1, tag_, deck);
}

void CQZImage::ExecuteAction(int kind, int, int, int, int button, int, int, int, int, int, wchar_t,
                             int deck) {
  switch (kind) {
    case kQZInputPress:
      if (button == 1) {
        leftPressed_ = 1;
        Fire(OnLeftClick, deck);
      } else if (button == 3) {
        rightPressed_ = 1;
        Fire(OnRightClick, deck);
      }
      break;
    case kQZInputRelease:
      // A button pressed elsewhere and let go over the image has no flag set here, so it fires
      // nothing.
      if (button == 1 && leftPressed_) {
        leftPressed_ = 0;
        Fire(OnLeftUnClick, deck);
      } else if (button == 3 && rightPressed_) {
        rightPressed_ = 0;
        Fire(OnRightUnClick, deck);
      }
      break;
    case kQZInputEnter:
      // Set ahead of the callback, so IsInside() already answers 1 within OnEnter; leaving clears
      // it ahead of its callbacks in the same way.
      mouseInside_ = 1;
      Fire(OnEnter, deck);
      break;
    case kQZInputLeave:
      mouseInside_ = 0;
      // Leaving while pressed is the release; the later mouse-up finds nothing pressed.
      if (leftPressed_) Fire(OnLeftUnClick, deck);
      if (rightPressed_) Fire(OnRightUnClick, deck);
      leftPressed_ = 0;
      rightPressed_ = 0;
      // Comes last, so an owner gets the unclicks of held buttons before it hears that the pointer
      // left.
      Fire(OnLeave, deck);
      break;
    default:
      break;
  }
}

CQZDropZone::CQZDropZone(wxWindow* parent, int actionId, int deck)
    : QZCustomControl(parent, wxPoint(0, 0), wxSize(10, 10), actionId, deck, 0, -1) {
  RefreshCoordinates(nullptr);
}

CQZDropZone::~CQZDropZone() {
  placed_ = 0;
}

void CQZDropZone::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  QZCustomControl::RefreshCoordinates(params);
  upX_ = ReadSkinInt(*params, "upx", params->GetInt("posx"));
  upY_ = ReadSkinInt(*params, "upy", params->GetInt("posy"));
  placed_ = 1;
  Redraw();
  Show();
}

void CQZDropZone::UpdateCanvas() {
  if (placed_) CopyFromSkin(this, upX_, upY_);
}
