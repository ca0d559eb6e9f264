#ifndef QZ_GUI_QZDRAGANDDROP_H
#define QZ_GUI_QZDRAGANDDROP_H

// The drop side of the skinned controls and the main window, and the data object that
// carries a dragged track line between the views of this process. The line itself never
// travels: the 16 bytes of the "ondrel/listelement" format carry a token of a drag this
// process started (any X client can offer bytes of that format), and a drop copies the line
// from that drag's own object.
//
// Threads: main thread only, inside the toolkit's drag loop.

#include <wx/dataobj.h>
#include <wx/dnd.h>

#include <cstdint>

#include "gui/QZGuiCore.h"

struct TQZListElement;

extern const char* const kQZListElementFormat;  // "ondrel/listelement"
constexpr size_t kQZListElementDataSize = 16;

typedef wxDragResult (*QZDragEnterCallback)(int x, int y, wxDragResult suggested, void* context,
                                            int id);
typedef void (*QZDragLeaveCallback)(int x, int y, void* context, int id);

// One dragged track line. The drag source makes it with the line; it then holds a copy of
// the line and a token that names this drag while the object lives. A drop target's empty
// object takes the line of the drag its bytes name.
//
// Record layout (host byte order): 0 token low word, 4 marked-lines flag, 8 token high word,
// 12 source deck.
class CQZDndObject_TQZListElement : public wxDataObjectSimple {
 public:
  CQZDndObject_TQZListElement(TQZListElement* element, int markedFlag, void* sourceControl,
                              int sourceDeck);
  ~CQZDndObject_TQZListElement() override;
  CQZDndObject_TQZListElement(const CQZDndObject_TQZListElement&) = delete;
  CQZDndObject_TQZListElement& operator=(const CQZDndObject_TQZListElement&) = delete;

  size_t GetDataSize() const override { return kQZListElementDataSize; }
  bool GetDataHere(void* buffer) const override;
  // Takes exactly 16 bytes whose token names a live drag of this process; anything else
  // fails and changes nothing.
  bool SetData(size_t size, const void* buffer) override;

  int markedFlag;
  void* sourceControl;
  TQZListElement* element;  // owned; null while empty
  int sourceDeck;

 private:
  uint64_t token_ = 0;  // 0: not a drag source
};

// The drop object of every skinned control: file names (preferred) or a track line.
class CQZDndObject : public wxDataObjectComposite {
 public:
  CQZDndObject();
  wxFileDataObject* files;                   // owned by the composite
  CQZDndObject_TQZListElement* listElement;  // owned by the composite
};

class CQZDropTarget : public wxDropTarget {
 public:
  CQZDropTarget(void* context, int id);
  ~CQZDropTarget() override;
  CQZDropTarget(const CQZDropTarget&) = delete;
  CQZDropTarget& operator=(const CQZDropTarget&) = delete;

  // Once the target is owner's drop target, owner's place answers for itself for what it
  // takes: a drag moving over it is told the answer of OnEnter / OnDragOver as it is, and a
  // drop OnDrop refuses ends there. The toolkit's own motion handler tells a refusal
  // (wxDragNone) to the drag as a move, so a drag showed every control as taking it; and the
  // toolkit hands a refused drop on to the window around the control, whose own target took
  // the files the control had refused (the main window's, into the track list), and the drag
  // was told twice how it ended.
  void AnswerForThePlaceOf(wxWindow* owner);
  // Whether the drag under way (in OnEnter / OnDragOver) carries file names.
  bool OffersFiles();

  wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult suggested) override;
  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) override;
  void OnLeave() override;
  // The drop is taken where the owner's drag-over answer at the drop point takes it. The
  // toolkit here says the drag left just before it drops, and it drops whatever the last
  // drag-over answered: the owner hears the drag at the drop point once more, and a drop its
  // answer refuses ends as a drag that left.
  bool OnDrop(wxCoord x, wxCoord y) override;
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult suggested) override;
  // What OnData does once the data object holds the fetched data: the callback of the
  // received format, then the suggested result.
  wxDragResult DeliverReceivedData(wxCoord x, wxCoord y, wxDragResult suggested);

  QZListElementDropCallback listElementCallback = nullptr;
  QZFileDropCallback fileCallback = nullptr;
  QZDragEnterCallback enterCallback = nullptr;
  QZDragEnterCallback dragOverCallback = nullptr;
  QZDragLeaveCallback leaveCallback = nullptr;
  void* context;
  int id;
  CQZDndObject* dataObject;  // owned by the toolkit drop target

 private:
  // The result the toolkit suggested at the last enter or drag-over of the drag under way.
  wxDragResult suggested_ = wxDragNone;
  GtkWidget* widget_ = nullptr;  // whose motions this answers; cleared when it goes
};

// The main window's target for files from other programs.
class MyFileDropTarget : public wxFileDropTarget {
 public:
  MyFileDropTarget(void* context, int id);

  wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult suggested) override;
  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) override;
  void OnLeave() override;
  bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

  QZFileDropCallback dropFilesCallback = nullptr;
  QZDragEnterCallback dragOverCallback = nullptr;
  QZDragEnterCallback enterCallback = nullptr;
  QZDragLeaveCallback leaveCallback = nullptr;
  void* context;
  int id;
};

#endif  // QZ_GUI_QZDRAGANDDROP_H
