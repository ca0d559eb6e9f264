/*
 * Moves list elements and file names through the toolkit's drag and drop. A list element never
 * travels as bytes: the drag carries a token, and the receiving object looks it up in a table of
 * this process's live drags and copies the element from the source object. That source must
 * therefore still exist when the data is read. The drop target takes over the toolkit's motion
 * handler, so that its owner's refusals stand, and hands received data to callbacks along with the
 * owner's context and id.
 */
#include "gui/QZDragAndDrop.h"

#include <gtk/gtk.h>

#include <cstring>
#include <map>
#include <random>

#include "common/QZCommonUtils.h"
#include "dsp/QZDataBase.h"

const char* const kQZListElementFormat = "ondrel/listelement";

namespace {

// The drags this process has started and not ended yet, by token (main thread only).
std::map<uint64_t, CQZDndObject_TQZListElement*>& LiveDrags() {
  static std::map<uint64_t, CQZDndObject_TQZListElement*> drags;
  return drags;
}

// Zero is left out because it stands for "no drag" in the destructor and in SetData. A token
// already in the table is drawn again, since reusing it would redirect a running drag to another
// element.
uint64_t NewToken() {
  static std::mt19937_64 generator{std::random_device{}()};
  uint64_t token;
  do {
    token = generator();
  } while (token == 0 || LiveDrags().count(token));
  return token;
}

// The copy through memcpy needs no alignment of the buffer. Values keep the machine's own byte
// order, which is enough because only the process that wrote a token can resolve it.
void Put32(uint8_t* out, uint32_t value) { std::memcpy(out, &value, 4); }
uint32_t Get32(const uint8_t* in) {
  uint32_t value;
  std::memcpy(&value, in, 4);
  return value;
}

}  // namespace

// ---- CQZDndObject_TQZListElement ------------------------------------------------------------

CQZDndObject_TQZListElement::CQZDndObject_TQZListElement(TQZListElement* element_,
                                                         int markedFlag_, void* sourceControl_,
                                                         int sourceDeck_)
    : wxDataObjectSimple(wxDataFormat(kQZListElementFormat)),
      markedFlag(markedFlag_),
      sourceControl(sourceControl_),
      element(element_ ? new TQZListElement(*element_) : nullptr),
      sourceDeck(sourceDeck_) {
  // An object built without an element, such as the receiving one in CQZDndObject, is not entered
  // in the table and so can't be found as a source.
  if (element) {
    token_ = NewToken();
    LiveDrags()[token_] = this;
  }
}

CQZDndObject_TQZListElement::~CQZDndObject_TQZListElement() {
  // Once the entry is gone, a late SetData with this token is refused instead of reading a deleted
  // element.
  if (token_) LiveDrags().erase(token_);
  delete element;
}

bool CQZDndObject_TQZListElement::GetDataHere(void* buffer) const {
  if (!buffer || !element) return false;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  // The token's halves are not adjacent: the low one is at offset 0, the high one at offset 8.
  // Token 0x1122334455667788 puts 0x55667788 first and 0x11223344 third. SetData must join them
  // the same way.
  Put32(out, static_cast<uint32_t>(token_));
  Put32(out + 4, static_cast<uint32_t>(markedFlag));
  Put32(out + 8, static_cast<uint32_t>(token_ >> 32));
  Put32(out + 12, static_cast<uint32_t>(sourceDeck));
  return true;
}

bool CQZDndObject_TQZListElement::SetData(size_t size, const void* buffer) {
  if (!buffer || size != kQZListElementDataSize) return false;
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  const uint64_t token = Get32(in) | (static_cast<uint64_t>(Get32(in + 8)) << 32);
  const auto found = LiveDrags().find(token);
  if (token == 0 || found == LiveDrags().end()) return false;
  const CQZDndObject_TQZListElement* source = found->second;
  // An object is not filled from itself.
  if (source == this || !source->element) return false;
  if (!element) element = new TQZListElement();
  *element = *source->element;
  // The flag and deck come from the source object, not from the received bytes, as does the
  // control pointer, which the bytes don't carry.
  markedFlag = source->markedFlag;
  sourceControl = source->sourceControl;
  sourceDeck = source->sourceDeck;
  return true;
}

// ---- CQZDndObject ---------------------------------------------------------------------------

CQZDndObject::CQZDndObject()
    : files(new wxFileDataObject()),
      listElement(new CQZDndObject_TQZListElement(nullptr, 0, nullptr, -1)) {
  // The composite owns both objects after Add and deletes them; the two members only give access
  // to them. Files are the preferred format.
  Add(files, true);
  Add(listElement);
}

// ---- CQZDropTarget --------------------------------------------------------------------------

namespace {

GdkDragAction ToolkitAction(wxDragResult answer) {
  switch (answer) {
    case wxDragCopy: return GDK_ACTION_COPY;
    case wxDragMove: return GDK_ACTION_MOVE;
    case wxDragLink: return GDK_ACTION_LINK;
    // Every other answer, such as none or cancel, becomes 0, which GTK takes as a refusal.
    default: return GdkDragAction(0);
  }
}

// A drag's motion over a control's place: the owner's answer, told to the drag as it is. A
// refusal is told as a refusal and the place stays the control's (a control lies inside the
// main window, whose own target would otherwise answer for it).
gboolean AnswerTheMotion(GtkWidget*, GdkDragContext* drag, gint x, gint y, guint time,
                         gpointer self) {
  auto* target = static_cast<CQZDropTarget*>(self);
  // The matching and the owner's callbacks read the drag through this context, so it is set first
  // and cleared again on each way out.
  target->GTKSetDragContext(drag);
  if (!target->GTKGetMatchingPair(true)) {
    target->GTKSetDragContext(nullptr);
    return FALSE;  // nothing this control takes: a window around it may
  }
  const wxDragResult suggested = target->GTKFigureOutSuggestedAction();
  const wxDragResult answer = target->m_firstMotion ? target->OnEnter(x, y, suggested)
                                                    : target->OnDragOver(x, y, suggested);
  GdkDragAction action = ToolkitAction(answer);
  // An action the source doesn't offer turns into a refusal: a copy answer to a source that allows
  // only a move gives 0.
  if (!(gdk_drag_context_get_actions(drag) & action)) action = GdkDragAction(0);
  gdk_drag_status(drag, action, time);
  target->GTKSetDragContext(nullptr);
  target->m_firstMotion = false;
  return TRUE;
}

// Runs after the toolkit's drop handler, only when that one refused the drop (and told the
// drag so). A drop of what this control takes was this control's to refuse: it ends here.
// Anything else goes on to a window around it, as its motions did.
gboolean KeepTheRefusedDrop(GtkWidget*, GdkDragContext* drag, gint, gint, guint, gpointer self) {
  auto* target = static_cast<CQZDropTarget*>(self);
  target->GTKSetDragContext(drag);
  const bool takes = target->GTKGetMatchingPair(true) != nullptr;
  target->GTKSetDragContext(nullptr);
  return takes ? TRUE : FALSE;
}

}  // namespace

CQZDropTarget::CQZDropTarget(void* context_, int id_)
    : context(context_), id(id_), dataObject(new CQZDndObject()) {
  SetDataObject(dataObject);
}

CQZDropTarget::~CQZDropTarget() {
  // The weak pointer sets widget_ to null if the widget dies first. Otherwise the handlers and the
  // weak pointer must go now, or GTK would later use a deleted target.
  if (widget_) {
    g_signal_handlers_disconnect_by_data(widget_, this);
    g_object_remove_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
  }
}

void CQZDropTarget::AnswerForThePlaceOf(wxWindow* owner) {
  if (!owner || widget_) return;
  GtkWidget* widget = owner->GetConnectWidget();
  if (!widget) return;
  const guint motion = g_signal_lookup("drag-motion", GTK_TYPE_WIDGET);
  // The toolkit's handler is recognised by its data, this target as a wxDropTarget, so the target
  // must already be installed on the owner. If none is found, nothing is changed and a later call
  // may try again.
  const gulong toolkits = g_signal_handler_find(
      widget, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), motion, 0, nullptr,
      nullptr, static_cast<wxDropTarget*>(this));
  if (!toolkits) return;
  g_signal_handler_disconnect(widget, toolkits);
  g_signal_connect(widget, "drag-motion", G_CALLBACK(AnswerTheMotion), this);
  g_signal_connect_after(widget, "drag-drop", G_CALLBACK(KeepTheRefusedDrop), this);
  widget_ = widget;
  g_object_add_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
}

wxDragResult CQZDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult suggested) {
  // Kept because OnDrop gets no suggestion of its own and asks OnDragOver with the last one.
  suggested_ = suggested;
  if (enterCallback) return enterCallback(x, y, suggested, context, id);
  return OnDragOver(x, y, suggested);
}

wxDragResult CQZDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) {
  suggested_ = suggested;
  if (dragOverCallback) return dragOverCallback(x, y, suggested, context, id);
  const wxDataFormat offered = GetMatchingPair();
  const bool known = offered.GetType() != wxDF_INVALID &&
                     dataObject->IsSupported(offered, wxDataObject::Set);
  return known ? suggested : wxDragNone;
}

bool CQZDropTarget::OffersFiles() { return GetMatchingPair() == wxDataFormat(wxDF_FILENAME); }

void CQZDropTarget::OnLeave() {
  if (leaveCallback) leaveCallback(-1, -1, context, id);
}

bool CQZDropTarget::OnDrop(wxCoord x, wxCoord y) {
  // The drop is put to the same test as a motion. A refusal runs the leave callback, so the owner
  // hears that the drag is over.
  if (OnDragOver(x, y, suggested_) != wxDragNone) return true;
  OnLeave();
  return false;
}

wxDragResult CQZDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult suggested) {
  if (!GetData()) {
    printdebugstring("CQZDropTarget::OnData - failed to get drag and drop data");
    return wxDragNone;
  }
  return DeliverReceivedData(x, y, suggested);
}

wxDragResult CQZDropTarget::DeliverReceivedData(wxCoord x, wxCoord y, wxDragResult suggested) {
  if (dataObject->GetReceivedFormat() == wxDataFormat(wxDF_FILENAME)) {
    if (fileCallback) {
      const wxArrayString names = dataObject->files->GetFilenames();
      fileCallback(names, context, id);
    }
  } else {
    CQZDndObject_TQZListElement* line = dataObject->listElement;
    if (listElementCallback) {
      // The element still belongs to the data object, and the next list element drop overwrites
      // it, so a callback must copy what it wants to keep.
      listElementCallback(line->element, context, id, x, y, line->markedFlag, line->sourceControl);
    }
  }
  return suggested;
}

// ---- MyFileDropTarget -----------------------------------------------------------------------

MyFileDropTarget::MyFileDropTarget(void* context_, int id_) : context(context_), id(id_) {}

wxDragResult MyFileDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult suggested) {
  if (enterCallback) return enterCallback(x, y, suggested, context, id);
  // Without a callback the suggestion is accepted unchecked, unlike in CQZDropTarget, which tests
  // the offered format.
  return suggested;
}

wxDragResult MyFileDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) {
  if (dragOverCallback) return dragOverCallback(x, y, suggested, context, id);
  return suggested;
}

void MyFileDropTarget::OnLeave() {
  if (leaveCallback) leaveCallback(-1, -1, context, id);
}

bool MyFileDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) {
  if (dropFilesCallback) dropFilesCallback(files, context, id);
  // The drop counts as accepted even when no callback is set.
  return true;
}
