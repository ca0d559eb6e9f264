/*
 * Turns presses, drags and display ticks into a row of slides painted on a skinned control's
 * canvas. Input sets a target on the animator; ticks move the frame toward it, and when the frame
 * lands on a new slide the shared state takes that as its centre and lays the slides out again.
 * Drawing goes from the control's render(), which marks the renderer dirty, through UpdateCanvas()
 * and paint() into a pixel buffer, then back to DrawThisImage(). The side slides take their
 * offsets from position(), so it has to run before the reset() that places them.
 */
#include "gui/QZPictureFlow.h"

#include <wx/bitmap.h>
#include <wx/cursor.h>

#include <algorithm>
#include <cstdlib>

#include "common/QZPointerList.h"
#include "gui/QZSkinAttributes.h"

namespace {

// Slide tilt: 199 of a 1024-step turn (70 degrees); 677 = 1024 - its cosine and 961 = its
// sine, in units of 1/1024.
constexpr int kSlideAngle = 199;
constexpr int kOneMinusCos = 677;
constexpr int kSine = 961;
constexpr int kSlideSpacing = 40;
constexpr int kFixedOne = 1024;
// The two slides furthest out fade: half and fully transparent.
constexpr int kFadingSlide = 4;
constexpr int kHiddenSlide = 5;
// Slide size after every coordinate refresh.
constexpr int kSkinSlideWidth = 147;
constexpr int kSkinSlideHeight = 190;
// A drag of this many pixels moves the flow by one slide.
constexpr int kDragStep = 8;
// The animator's frame is the slide index x this.
constexpr int32_t kFrameOne = 65536;
// Frame advance per display tick while animating: a quarter slide.
constexpr int32_t kFramePerTick = kFrameOne / 4;

}  // namespace

// ---- State -----------------------------------------------------------------------------

PictureFlowState::PictureFlowState() : backgroundColor(0, 0, 0) {}

// The state owns the pictures in slideImages, so each must come from new and have no other owner.
PictureFlowState::~PictureFlowState() {
  for (wxImage*& image : slideImages) {
    delete image;
    image = nullptr;
  }
}

// Offsets are in 1/1024 pixel, spacing in whole pixels. For width 147, offsetX is 73 * 677 + 147 *
// 1024 = 199949, about 195 pixels from the centre to the first side slide. Slides already placed
// stay where they are until reset() runs.
void PictureFlowState::position() {
  const int w = slideWidth;
  angle = kSlideAngle;
  offsetX = (w / 2) * kOneMinusCos + w * kFixedOne;
  offsetY = w * kFixedOne / 4 + (w / 2) * kSine;
  spacing = kSlideSpacing;
}

void PictureFlowState::reset() {
  centerSlide = PictureFlowSlideInfo{centerIndex, 0, 0, 0, 256};
  leftCount = rightCount = kSideSlides;
  // Near the ends of the row these indexes fall below 0 or past the last slide; slide() gives null
  // for them and they are not drawn. With offsetX 199949 and spacing 40, right entry 1 gets cx =
  // 199949 + 40960 = 240909.
  for (int i = 0; i < kSideSlides; ++i) {
    const int blend = i == kFadingSlide ? 128 : i == kHiddenSlide ? 0 : 256;
    leftSlides[i] = PictureFlowSlideInfo{centerIndex - 1 - i, angle,
                                         -(offsetX + spacing * i * kFixedOne), offsetY, blend};
    rightSlides[i] = PictureFlowSlideInfo{centerIndex + 1 + i, -angle,
                                          offsetX + spacing * i * kFixedOne, offsetY, blend};
  }
}

wxImage* PictureFlowState::slide(int index) const {
  if (index < 0 || index >= slideCount || index >= kMaxSlides) return nullptr;
  return slideImages[index];
}

// ---- Animator --------------------------------------------------------------------------

void PictureFlowAnimator::start(int slide) {
  target = slide;
  // A running move keeps its direction and only gets the new target, even one that lies behind it;
  // update() then snaps to that.
  if (!animating) {
    step = slide < state->centerSlide.slideIndex ? -1 : 1;
    animating = 1;
  }
}

void PictureFlowAnimator::stop(int slide) {
  step = 0;
  target = slide;
  // The frame must match the resting slide, because the next move counts on from it.
  frame = slide * kFrameOne;
  animating = 0;
}

int PictureFlowAnimator::update() {
  if (!animating || step == 0) return -1;
  const int32_t goal = target * kFrameOne;
  // Four ticks make a slide: from 2 to 3 the frame goes 131072, 147456, 163840, 180224, 196608.
  frame += step * kFramePerTick;
  // Reaching or passing the goal in the direction of travel lands exactly on it. After a reversal
  // the goal is already behind, so this tick jumps straight back to it.
  if ((step > 0 && frame >= goal) || (step < 0 && frame <= goal)) {
    frame = goal;
  }
  const int index = frame / kFrameOne;
  int changed = -1;
  // Only a frame on a whole slide can move the centre, so a move of two slides reports both. A
  // jump back to the present centre reports nothing.
  if (frame % kFrameOne == 0 && index != state->centerIndex) {
    state->centerIndex = index;
    state->reset();
    changed = index;
  }
  if (frame == goal) {
    step = 0;
    animating = 0;
  }
  return changed;
}

// ---- Software renderer -----------------------------------------------------------------

PictureFlowSoftwareRenderer::~PictureFlowSoftwareRenderer() {
  for (auto& entry : cache_) delete entry.second;
}

void PictureFlowSoftwareRenderer::init() {
  if (!control) return;
  size_ = control->GetClientSize();
  // An image needs at least one pixel each way, while size_ keeps the true client size that
  // paint() compares. The pixels start uncleared, as render() fills them all.
  buffer_ = std::make_unique<wxImage>(std::max(size_.x, 1), std::max(size_.y, 1), false);
  dirty = 1;
}

// The cache owns the scaled copies and returns them as they are until removeCachedSurface() drops
// them. A missing picture is not remembered, so it is looked up again next time.
wxImage* PictureFlowSoftwareRenderer::surface(int slideIndex) {
  auto it = cache_.find(slideIndex);
  if (it != cache_.end()) return it->second;
  const wxImage* picture = state->slide(slideIndex);
  if (!picture || !picture->IsOk()) return nullptr;
  auto* built = new wxImage(picture->Scale(state->slideWidth, state->slideHeight));
  cache_[slideIndex] = built;
  return built;
}

void PictureFlowSoftwareRenderer::render() {
  unsigned char* data = buffer_->GetData();
  const size_t bytes = static_cast<size_t>(buffer_->GetWidth()) * buffer_->GetHeight() * 3;
  std::fill(data, data + bytes, 0);
  const int w = buffer_->GetWidth();
  const int h = buffer_->GetHeight();
  auto drawFlat = [&](const PictureFlowSlideInfo& info) {
    wxImage* picture = surface(info.slideIndex);
    if (!picture || info.blend <= 0) return;
    // Without perspective: the slide centred at its place, blended with the background.
    const int left = w / 2 + info.cx / kFixedOne - picture->GetWidth() / 2;
    const int top = h / 2 - picture->GetHeight() / 2;
    for (int y = 0; y < picture->GetHeight(); ++y) {
      for (int x = 0; x < picture->GetWidth(); ++x) {
        const int px = left + x, py = top + y;
        // Side slides may reach past the buffer: at width 441 the first left one starts at 220 -
        // 195 - 73 = -48, and its first 48 columns are skipped.
        if (px < 0 || py < 0 || px >= w || py >= h) continue;
        unsigned char* d = data + (static_cast<size_t>(py) * w + px) * 3;
        // Scaling the colour fades it toward black: at blend 128 a red of 200 becomes 100. The
        // result replaces the pixel of any slide drawn beneath.
        d[0] = static_cast<unsigned char>(picture->GetRed(x, y) * info.blend / 256);
        d[1] = static_cast<unsigned char>(picture->GetGreen(x, y) * info.blend / 256);
        d[2] = static_cast<unsigned char>(picture->GetBlue(x, y) * info.blend / 256);
      }
    }
  };
  // From the outermost slide inward, with the centre last, so that nearer slides cover those
  // further out.
  for (int i = state->leftCount - 1; i >= 0; --i) drawFlat(state->leftSlides[i]);
  for (int i = state->rightCount - 1; i >= 0; --i) drawFlat(state->rightSlides[i]);
  drawFlat(state->centerSlide);
}

void PictureFlowSoftwareRenderer::paint() {
  if (!control) return;
  if (control->GetClientSize() != size_ || !buffer_) init();
  if (state->backgroundColor != backgroundColor_) backgroundColor_ = state->backgroundColor;
  // The slides are composed only when something changed; otherwise the finished buffer is copied
  // again.
  if (dirty) {
    render();
    dirty = 0;
  }
  control->DrawThisImage(*buffer_);
}

void PictureFlowSoftwareRenderer::removeCachedSurface(int index) {
  auto it = cache_.find(index);
  if (it == cache_.end()) return;
  delete it->second;
  cache_.erase(it);
}

// With index 3, key 3 becomes 2 and key 4 becomes 3. The entry at index - 1 must be removed first,
// or two pictures land on one key and one pointer is lost.
void PictureFlowSoftwareRenderer::moveCachedSurfacesToLeft(int index) {
  std::map<int, wxImage*> moved;
  for (auto& entry : cache_) moved[entry.first >= index ? entry.first - 1 : entry.first] = entry.second;
  cache_.swap(moved);
}

void PictureFlowSoftwareRenderer::moveCachedSurfacesToRight(int index) {
  std::map<int, wxImage*> moved;
  for (auto& entry : cache_) moved[entry.first >= index ? entry.first + 1 : entry.first] = entry.second;
  cache_.swap(moved);
}

// ---- The control -----------------------------------------------------------------------

CSpecialWQFlow::CSpecialWQFlow(wxWindow* parent, int actionId, int deck)
    : QZCustomControl(parent, wxPoint(0, 0), wxSize(10, 10), actionId, deck, 0, -1) {
  SetDoubleClickAllowed(1, 0);
  font1_ = std::make_unique<wxFont>(wxFontInfo(10).Family(wxFONTFAMILY_SWISS));
  font2_ = std::make_unique<wxFont>(wxFontInfo(9).Family(wxFONTFAMILY_SWISS));
  flow_ = std::make_unique<PictureFlowRecord>();
  // The renderer and the animator keep plain pointers to the state, so it is made first and must
  // outlive their use of it.
  flow_->state = std::make_unique<PictureFlowState>();
  flow_->state->reset();
  flow_->state->position();
  flow_->renderer = std::make_unique<PictureFlowSoftwareRenderer>(flow_->state.get(), this);
  flow_->renderer->init();
  flow_->animator = std::make_unique<PictureFlowAnimator>(flow_->state.get());
  RefreshCoordinates(nullptr);
}

CSpecialWQFlow::~CSpecialWQFlow() {
  if (HasCapture()) ReleaseMouse();
}

void CSpecialWQFlow::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  QZCustomControl::RefreshCoordinates(params);
  // Each missing coordinate falls back on the one before it: pressed on over, over on up, up on
  // the control's position.
  upX_ = ReadSkinInt(*params, "upx", params->GetInt("posx"));
  upY_ = ReadSkinInt(*params, "upy", params->GetInt("posy"));
  overX_ = ReadSkinInt(*params, "overx", upX_);
  overY_ = ReadSkinInt(*params, "overy", upY_);
  pressedX_ = ReadSkinInt(*params, "pressedx", overX_);
  pressedY_ = ReadSkinInt(*params, "pressedy", overY_);
  pressed_ = 0;
  over_ = 0;
  // The size comes first: setCenterIndex() places the slides with the offsets this computes.
  setSlideSize(kSkinSlideWidth, kSkinSlideHeight);
  setCenterIndex(flow_->state->slideCount / 2);
  coordinatesSet_ = 1;
  placed_ = 1;
  Show();
  render();
}

void CSpecialWQFlow::setSlideSize(int width, int height) {
  PictureFlowState* state = flow_->state.get();
  state->slideWidth = width;
  state->slideHeight = height;
  state->position();
  render();
}

void CSpecialWQFlow::setCenterIndex(int index) {
  PictureFlowState* state = flow_->state.get();
  // The lower bound is applied last, so an empty flow gets 0 and not -1.
  index = std::max(std::min(index, state->slideCount - 1), 0);
  state->centerIndex = index;
  state->reset();
  flow_->animator->stop(index);
  render();
}

void CSpecialWQFlow::showPrevious() {
  PictureFlowState* state = flow_->state.get();
  PictureFlowAnimator* animator = flow_->animator.get();
  const int step = animator->step;
  const int center = state->centerIndex;
  // A step against the current direction returns to the centre being left. In the same direction
  // the target is two from that centre, one past the slide already on its way, so further presses
  // do not pile up.
  if (step > 0) {
    animator->start(center);
  } else if (step == 0) {
    if (center > 0) animator->start(center - 1);
  } else {
    animator->target = std::max(0, center - 2);
  }
}

void CSpecialWQFlow::showNext() {
  PictureFlowState* state = flow_->state.get();
  PictureFlowAnimator* animator = flow_->animator.get();
  const int step = animator->step;
  const int center = state->centerIndex;
  if (step < 0) {
    animator->start(center);
  } else if (step == 0) {
    if (center < state->slideCount - 1) animator->start(center + 1);
  } else {
    animator->target = std::min(center + 2, state->slideCount - 1);
  }
}

void CSpecialWQFlow::UpdatePosition(int) {
  PictureFlowAnimator* animator = flow_->animator.get();
  if (!animator->animating) return;
  const int changed = animator->update();
  // The state already has the new centre here, and what the handler changes is drawn by the
  // render() below.
  if (changed >= 0 && OnCenterChanged) OnCenterChanged(changed, tag_, deck_);
  render();
}

void CSpecialWQFlow::render() {
  if (flow_ && flow_->renderer) flow_->renderer->dirty = 1;
  UpdateCanvas();
  Refresh(false);
}

void CSpecialWQFlow::UpdateCanvas() {
  // Returning here leaves the renderer dirty, so the change is drawn at the next paint() that gets
  // through.
  if (!coordinatesSet_ || !getSkinDC() || !getSkinDC()->IsOk()) return;
  flow_->renderer->paint();
}

void CSpecialWQFlow::DrawThisImage(const wxImage& image) {
  if (!GetCanvas() || !image.IsOk()) return;
  const wxBitmap bitmap(image);
  canvasDC_.DrawBitmap(bitmap, 0, 0, false);
}

bool CSpecialWQFlow::InCenterRegion(int x) const {
  // For slide width 147 the reach is 98 pixels: in a control 441 wide, x from 122 to 318 counts as
  // centre, wider than the slide itself.
  const int reach = 2 * flow_->state->slideWidth / 3;
  const int middle = GetClientSize().x / 2;
  return x >= middle - reach && x <= middle + reach;
}

void CSpecialWQFlow::Release() {
  // Once the capture is lost there is nothing to give back, and ReleaseMouse() must not be called.
  if (!captureLost_ && HasCapture()) ReleaseMouse();
  SetCursor(wxNullCursor);
  pressed_ = 0;
  captureLost_ = 0;
  if (OnLeftUnClick) OnLeftUnClick(0, tag_, deck_);
  // The centre click follows the unclick, and only if no drag cancelled it. Its handler still
  // finds IsCenterPressed() set but IsPressed() clear.
  if (centerPressed_ && OnCenterClick) OnCenterClick(flow_->state->centerIndex, tag_, deck_);
  centerPressed_ = 0;
}

void CSpecialWQFlow::ExecuteAction(int kind, int a2, int x, int y, int button, int key,
                                   int modifiers, int m1, int m2, int m3, wchar_t character,
                                   int deck) {
  switch (kind) {
    case kQZInputPress:
      if (button != 1 || !coordinatesSet_) return;
      if (!HasCapture()) CaptureMouse();
      pressed_ = 1;
      pressX_ = x;
      if (InCenterRegion(x)) {
        centerPressed_ = 1;
      } else if (x < GetClientSize().x / 2) {
        showPrevious();
      } else {
        showNext();
      }
      if (OnLeftClick) OnLeftClick(0, tag_, deck_);
      return;
    case kQZInputMotion:
      if (pressed_) {
        SetCursor(wxNullCursor);
        // Measured from the last step, not from the press. One event moves one slide however far
        // it went, and a shift of 7 pixels or less still ends as a click.
        if (std::abs(pressX_ - x) >= kDragStep) {
          centerPressed_ = 0;
          if (x > pressX_) {
            showNext();
          } else {
            showPrevious();
          }
          pressX_ = x;
        }
      } else {
        SetCursor(InCenterRegion(x) ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
      }
      return;
    case kQZInputRelease:
      // A press already ended by a lost capture has cleared pressed_, so its callbacks do not run
      // twice.
      if (button == 1 && pressed_) Release();
      return;
    case kQZInputDoubleClick:
      if (button == 1 && InCenterRegion(x) && OnCenterDoubleClick) {
        OnCenterDoubleClick(flow_->state->centerIndex, tag_, deck_);
      }
      return;
    case kQZInputEnter:
      over_ = 1;
      render();
      return;
    case kQZInputLeave:
      SetCursor(wxNullCursor);
      over_ = 0;
      render();
      return;
    default:
      return;
  }
}

void CSpecialWQFlow::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
  // Set before Release(), which reads it to skip giving back the mouse and then clears it.
  captureLost_ = 1;
  if (pressed_) {
    Release();
  } else {
    captureLost_ = 0;
  }
}
