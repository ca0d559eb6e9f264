#ifndef QZ_GUI_QZPICTUREFLOW_H
#define QZ_GUI_QZPICTUREFLOW_H

// The cover flow: a skinned control that shows a row of slide pictures in perspective (a
// centre slide facing the viewer, tilted slides on each side), moved by clicks and drags
// and animated by the display tick. It keeps its slides and their layout in a
// PictureFlowState, animates with a PictureFlowAnimator and draws through a software
// renderer into an RGB buffer that it copies onto its canvas. Nothing in this system adds
// slides, so the control shows a black area of its size.
//
// Threads: main thread only.

#include <wx/colour.h>
#include <wx/image.h>

#include <map>
#include <memory>
#include <string>

#include "gui/QZCustomControl.h"

// One slide's place: its index, tilt (1/1024 turn), centre (fixed point, 10 fraction bits)
// and blend (0..256).
struct PictureFlowSlideInfo {
  int32_t slideIndex = 0;
  int32_t angle = 0;
  int32_t cx = 0;
  int32_t cy = 0;
  int32_t blend = 256;
};

// What is known of one slide besides its picture.
struct PictureFlowSlideRecord {
  int32_t values[4] = {-1, -1, -1, -1};
  std::string texts[4];
};

class PictureFlowState {
 public:
  enum { kMaxSlides = 128, kSideSlides = 6 };
  enum ReflectionEffect { kNoReflection = 0, kPlainReflection = 1, kBlurredReflection = 2 };

  PictureFlowState();
  ~PictureFlowState();
  PictureFlowState(const PictureFlowState&) = delete;
  PictureFlowState& operator=(const PictureFlowState&) = delete;

  // The layout for the slide width (angle, offsets, spacing).
  void position();
  // The centre slide and six slides on each side around the centre index.
  void reset();
  // The slide's picture, or null.
  wxImage* slide(int index) const;

  wxColour backgroundColor;
  int slideWidth = 150;
  int slideHeight = 200;
  int reflectionEffect = kBlurredReflection;
  wxImage* slideImages[kMaxSlides] = {};
  PictureFlowSlideRecord slideRecords[kMaxSlides];
  int slideCount = 0;
  int angle = 0;
  int spacing = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  PictureFlowSlideInfo centerSlide;
  PictureFlowSlideInfo leftSlides[kMaxSlides];
  PictureFlowSlideInfo rightSlides[kMaxSlides];
  int leftCount = 0;
  int rightCount = 0;
  int centerIndex = 0;
};

class PictureFlowAnimator {
 public:
  explicit PictureFlowAnimator(PictureFlowState* state) : state(state) {}

  // Moves toward slide; the step follows the target's side of the centre.
  void start(int slide);
  void stop(int slide);
  // One animation frame; returns the new centre index when the centre moved, else -1.
  int update();

  PictureFlowState* state;
  int target = 0;
  int step = 0;
  int32_t frame = 0;
  int animating = 0;
};

class CSpecialWQFlow;

class PictureFlowAbstractRenderer {
 public:
  PictureFlowAbstractRenderer(PictureFlowState* state, CSpecialWQFlow* control)
      : state(state), control(control) {}
  virtual ~PictureFlowAbstractRenderer() = default;
  virtual void init() = 0;
  virtual void paint() = 0;
  virtual void removeCachedSurface(int index) = 0;
  virtual void moveCachedSurfacesToLeft(int index) = 0;
  virtual void moveCachedSurfacesToRight(int index) = 0;

  PictureFlowState* state;
  CSpecialWQFlow* control;
  int dirty = 0;
};

class PictureFlowSoftwareRenderer : public PictureFlowAbstractRenderer {
 public:
  PictureFlowSoftwareRenderer(PictureFlowState* state, CSpecialWQFlow* control)
      : PictureFlowAbstractRenderer(state, control) {}
  ~PictureFlowSoftwareRenderer() override;

  void init() override;
  void paint() override;
  void removeCachedSurface(int index) override;
  void moveCachedSurfacesToLeft(int index) override;
  void moveCachedSurfacesToRight(int index) override;

  const wxImage* GetBuffer() const { return buffer_.get(); }
  wxSize GetBufferSize() const { return size_; }

 private:
  void render();
  // The built picture of a slide (cached), or null.
  wxImage* surface(int slideIndex);

  wxSize size_;
  wxColour backgroundColor_;
  std::unique_ptr<wxImage> buffer_;
  std::map<int, wxImage*> cache_;
};

// A flow's state with its animator and renderer.
struct PictureFlowRecord {
  std::unique_ptr<PictureFlowState> state;
  std::unique_ptr<PictureFlowAnimator> animator;
  std::unique_ptr<PictureFlowSoftwareRenderer> renderer;
};

class CSpecialWQFlow : public QZCustomControl {
 public:
  CSpecialWQFlow(wxWindow* parent, int actionId, int deck);
  ~CSpecialWQFlow() override;

  void RefreshCoordinates(CQZParameterList* params) override;
  void ExecuteAction(int kind, int a2, int x, int y, int button, int key, int modifiers, int m1,
                     int m2, int m3, wchar_t character, int deck) override;
  void UpdateCanvas() override;
  void OnMouseCaptureLost(wxMouseCaptureLostEvent& event) override;

  void setSlideSize(int width, int height);
  void setCenterIndex(int index);
  void showPrevious();
  void showNext();
  // The display tick, every tick.
  void UpdatePosition(int unused);
  void render();
  void DrawThisImage(const wxImage& image);

  // Callbacks (value, tag, deck); null unless bound.
  QZControlCallback OnLeftClick = nullptr;
  QZControlCallback OnLeftUnClick = nullptr;
  QZControlCallback OnCenterChanged = nullptr;
  QZControlCallback OnCenterClick = nullptr;
  QZControlCallback OnCenterDoubleClick = nullptr;

  int IsCenterPressed() const { return centerPressed_; }
  int IsPressed() const { return pressed_; }
  int IsOver() const { return over_; }
  // Whether x lies on the centre slide (edges included).
  bool InCenterRegion(int x) const;
  PictureFlowState* GetState() const { return flow_->state.get(); }
  PictureFlowAnimator* GetAnimator() const { return flow_->animator.get(); }
  PictureFlowSoftwareRenderer* GetRenderer() const { return flow_->renderer.get(); }

 private:
  void Release();

  int centerPressed_ = 0;
  int pressX_ = 0;
  int captureLost_ = 0;
  int upX_ = -1, upY_ = -1;
  int overX_ = -1, overY_ = -1;
  int pressedX_ = -1, pressedY_ = -1;
  int pressed_ = 0;
  int over_ = 0;
  int coordinatesSet_ = 0;
  std::unique_ptr<wxFont> font1_;
  std::unique_ptr<wxFont> font2_;
  std::unique_ptr<PictureFlowRecord> flow_;
  int currentFlow_ = 0;
};

#endif  // QZ_GUI_QZPICTUREFLOW_H
