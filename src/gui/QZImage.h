#ifndef QZ_GUI_QZIMAGE_H
#define QZ_GUI_QZIMAGE_H

// Two skinned pictures: the image, a rectangle of the skin picture that reports clicks,
// entering and leaving; and the drop zone, a rectangle that takes dropped files and track
// lines through the drop target its owner installs (SetOnDropCallbacks) and ignores all
// other input.
//
// Threads: main thread only.

#include "gui/QZCustomControl.h"

class CQZImage : public QZCustomControl {
 public:
  CQZImage(wxWindow* parent, int actionId, int deck);
  ~CQZImage() override;

  void RefreshCoordinates(CQZParameterList* params) override;
  void ExecuteAction(int kind, int a2, int x, int y, int button, int key, int modifiers, int m1,
                     int m2, int m3, wchar_t character, int deck) override;
  void UpdateCanvas() override;

  int IsInside() const { return mouseInside_; }

  QZControlCallback OnLeftClick = nullptr;
  QZControlCallback OnLeftUnClick = nullptr;
  QZControlCallback OnRightClick = nullptr;
  QZControlCallback OnRightUnClick = nullptr;
  QZControlCallback OnEnter = nullptr;
  QZControlCallback OnLeave = nullptr;

 private:
  void Fire(QZControlCallback callback, int deck) const;

  int upX_ = 0, upY_ = 0;
  int currentFrame_ = 0;
  int frames_ = 0;
  int leftPressed_ = 0;
  int rightPressed_ = 0;
  int mouseInside_ = 0;
};

class CQZDropZone : public QZCustomControl {
 public:
  CQZDropZone(wxWindow* parent, int actionId, int deck);
  ~CQZDropZone() override;

  void RefreshCoordinates(CQZParameterList* params) override;
  void ExecuteAction(int, int, int, int, int, int, int, int, int, int, wchar_t, int) override {}
  void UpdateCanvas() override;

 private:
  int upX_ = 0, upY_ = 0;
};

#endif  // QZ_GUI_QZIMAGE_H
