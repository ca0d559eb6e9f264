// The tag editor: the line at the main cursor of the main playlist view, edited in a modal
// dialog; the key goes to the song database, the texts into the line and, for an MP3, into
// the file's tags. Main thread only (a handler of the action "list_tag_edit" and of the
// playlist view's menu).
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstring>

#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZCommonDsp.h"
#include "common/QZFileSystem.h"
#include "common/QZLanguages.h"
#include "common/QZNameEncoding.h"
#include "dsp/QZDataBase.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "platform/DialogPlace.h"
#include "platform/UiHooks.h"
#include "tags/QZTags.h"

namespace {

// Bytes of the buffer a key text is looked up from, terminator included.
constexpr size_t kKeyTextBytes = 32;

// The text fields in the order their edits are taken, with their labels and columns.
struct TagField {
  int labelId;
  const char* labelText;
  int fieldId;
  int column;
  bool number;  // taken only when it is a number
};
constexpr TagField kTagFields[] = {
    {ID_TAG_TITLE_LABEL, "txt_tag_title", ID_TAG_TITLE, kColumnTitle, false},
    {ID_TAG_ARTIST_LABEL, "txt_tag_artist", ID_TAG_ARTIST, kColumnArtist, false},
    {ID_TAG_ALBUM_LABEL, "txt_tag_album", ID_TAG_ALBUM, kColumnAlbum, false},
    {ID_TAG_TRACK_LABEL, "txt_tag_track", ID_TAG_TRACK, kColumnTrack, true},
    {ID_TAG_YEAR_LABEL, "txt_tag_year", ID_TAG_YEAR, kColumnYear, true},
    {ID_TAG_GENRE_LABEL, "txt_tag_genre", ID_TAG_GENRE, kColumnGenre, false},
    {ID_TAG_COMMENT_LABEL, "txt_tag_comment", ID_TAG_COMMENT, kColumnComment, false},
};

// The labels of the first column line up their fields; the others stand inside a row.
constexpr int kFirstColumnLabels[] = {ID_TAG_TITLE_LABEL, ID_TAG_ARTIST_LABEL, ID_TAG_ALBUM_LABEL,
                                      ID_TAG_TRACK_LABEL, ID_TAG_COMMENT_LABEL};
constexpr int kInnerLabels[] = {ID_TAG_KEY_LABEL, ID_TAG_YEAR_LABEL, ID_TAG_GENRE_LABEL};

wxString Text(const char* id) { return GetTextByName(id); }

QZMainWindow* MainWindow() {
  return GetAppServices().getApplicationMainWindow();
}

CQZPlaylist* MainView() {
  return MainWindow() ? dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist])
                      : nullptr;
}

// Empty, or decimal digits after an optional leading sign.
bool IsNumberText(const wxString& text) {
  size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (start == 1 && text.length() == 1) return false;
  for (size_t i = start; i < text.length(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

template <typename T>
T* Field(wxDialog& dialog, int id) {
  return dynamic_cast<T*>(dialog.FindWindow(id));
}

void LabelTheDialog(wxDialog& dialog) {
  for (const TagField& field : kTagFields) {
    if (auto* label = Field<wxStaticText>(dialog, field.labelId))
      label->SetLabel(Text(field.labelText));
  }
  if (auto* key = Field<wxStaticText>(dialog, ID_TAG_KEY_LABEL)) key->SetLabel(Text("txt_tag_key"));
  if (auto* update = dialog.FindWindow(wxID_OK)) update->SetLabel(Text("txt_update"));
  if (auto* cancel = dialog.FindWindow(wxID_CANCEL)) cancel->SetLabel(Text("txt_cancel"));
  if (FILE_SIZER) FILE_SIZER->GetStaticBox()->SetLabel(Text("txt_tag_filename"));
  if (TAG_SIZER) TAG_SIZER->GetStaticBox()->SetLabel(Text("txt_taginfo"));
}

// The width the label's text takes in the label's own font.
int TextWidth(const wxStaticText& label) { return label.GetTextExtent(label.GetLabelText()).x; }

void WidenTo(wxStaticText& label, int width) {
  const wxSize least = label.GetMinSize();
  if (least.x < width) label.SetMinSize(wxSize(width, least.y));
}

// The builder gives the labels fixed widths that fit its own short texts; a language's text
// that is wider gets the room it needs instead of being cut. The first column stays one
// width, so its fields still line up.
void GiveTheLabelsRoom(wxDialog& dialog) {
  int firstColumn = 0;
  for (int id : kFirstColumnLabels) {
    if (auto* label = Field<wxStaticText>(dialog, id))
      firstColumn = std::max(firstColumn, TextWidth(*label));
  }
  for (int id : kFirstColumnLabels) {
    if (auto* label = Field<wxStaticText>(dialog, id)) WidenTo(*label, firstColumn);
  }
  for (int id : kInnerLabels) {
    if (auto* label = Field<wxStaticText>(dialog, id)) WidenTo(*label, TextWidth(*label));
  }
}

// The key box of the builder is narrower than its drop-down button and a key beside it: it
// gets the width its longest key takes.
void GiveTheKeyRoom(wxDialog& dialog) {
  auto* key = Field<wxComboBox>(dialog, ID_TAG_KEY);
  if (!key) return;
  int widest = 0;
  for (unsigned i = 0; i < key->GetCount(); ++i) {
    widest = std::max(widest, key->GetTextExtent(key->GetString(i)).x);
  }
  const wxSize fits = key->GetSizeFromTextSize(widest);
  if (key->GetMinSize().x < fits.x) key->SetMinSize(wxSize(fits.x, key->GetMinSize().y));
}

// Fills the fields from the line; the position of the key shown, or -1 for none.
int FillTheDialog(wxDialog& dialog, const TQZListElement& line) {
  if (auto* name = Field<wxTextCtrl>(dialog, ID_TAG_FILENAME))
    name->ChangeValue(ReadableName(line.columns[kColumnFileName]));
  for (const TagField& field : kTagFields) {
    if (auto* text = Field<wxTextCtrl>(dialog, field.fieldId))
      text->ChangeValue(line.columns[field.column]);
  }
  auto* key = Field<wxComboBox>(dialog, ID_TAG_KEY);
  if (!key) return -1;
  for (unsigned i = 0; i < key->GetCount(); ++i) {
    if (key->GetString(i).IsSameAs(line.columns[kColumnKey], false)) {
      key->SetSelection(i);
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Takes the edits into line; true when anything changed.
bool TakeTheEdits(wxDialog& dialog, int keyShown, TQZListElement& line) {
  bool changed = false;
  for (const TagField& field : kTagFields) {
    auto* text = Field<wxTextCtrl>(dialog, field.fieldId);
    if (!text) continue;
    const wxString value = text->GetValue();
    if (value == line.columns[field.column]) continue;
    if (field.number && !IsNumberText(value)) continue;
    line.columns[field.column] = value;
    changed = true;
  }
  auto* key = Field<wxComboBox>(dialog, ID_TAG_KEY);
  if (key && key->GetSelection() != keyShown && key->GetSelection() != wxNOT_FOUND) {
    line.columns[kColumnKey] = key->GetString(key->GetSelection());
    changed = true;
  }
  return changed;
}

// The key index of a key text; a text longer than the lookup buffer names no key.
int KeyIndexOf(const wxString& keyText) {
  const wxScopedCharBuffer bytes = keyText.utf8_str();
  if (!bytes.data() || bytes.length() >= kKeyTextBytes) return 0;
  char text[kKeyTextBytes];
  std::memcpy(text, bytes.data(), bytes.length() + 1);
  return getPitchKeyIndex(text);
}

void StoreTheKey(const wxString& path, const wxString& keyText) {
  wxString fileName;
  GetFileNameWithoutPath(path, fileName);
  TQZDatabaseItem item;
  if (!FindSongInDatabase(fileName, item)) ResetDatabaseItem(item);
  item.name = fileName;
  item.pitch_key = KeyIndexOf(keyText);
  AddOrUpdateSongInDatabase(item);
}

// Writes the texts into the MP3's tags; true when the file took them.
bool WriteMp3Tags(const wxString& path, const TQZListElement& line) {
  QZTag tag;
  bool written = tag.Open(path, 1, 1) != 0;
  if (written) {
    for (int field = kColumnArtist; field <= kColumnFileName; ++field) {
      tag.SetField(field, line.columns[field]);
    }
    written = tag.Save() != 0;
  }
  tag.Close();
  return written;
}

void ShowSavingError() { showMessageDialog(Text("txt_tag_saving_error"), ""); }

// Puts the edited texts into the line at index, when the view still shows the list the
// dialog was opened on and that line still is the edited file; otherwise another line
// would take them, so the list is left as it is.
void WriteBackTheLine(CQZAbstractList* list, int index, const wxString& path,
                      const TQZListElement& edited) {
  CQZPlaylist* view = MainView();
  if (!view || view->GetCurrentList() != list) return;
  if (index >= list->GetCount()) return;
  TQZListElement line;
  list->GetLineStrings(index, line);
  if (line.columns[kColumnFileName] != path) return;
  for (const TagField& field : kTagFields)
    line.columns[field.column] = edited.columns[field.column];
  line.columns[kColumnKey] = edited.columns[kColumnKey];
  view->SetLineStrings(index, line);
  view->UpdateCanvas();
  view->Refresh(false);
}

}  // namespace

void FEditFileInfo(int, int, int) {
  QZMainWindow* window = MainWindow();
  CQZPlaylist* view = MainView();
  CQZAbstractList* list = view ? view->GetCurrentList() : nullptr;
  if (!window || !list) return;
  const int index = list->GetMainCursor();
  if (index < 0 || index >= list->GetCount()) return;
  wxString path;
  view->GetLineColumnString(index, kColumnFileName, path);

  wxDialog dialog(window, wxID_ANY, Text("txt_taginfo"), wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE);
  wxSizer* top = EditTagDialogFunc(&dialog, true, true);
  LabelTheDialog(dialog);
  GiveTheLabelsRoom(dialog);
  GiveTheKeyRoom(dialog);
  // The language's texts may be longer than the builder's. The size it takes again as it shows
  // is centred too.
  kova::platform::FitAndCentreOver(&dialog, window, [&dialog, top] { top->SetSizeHints(&dialog); });
  // The toolkit knows the room a box's text takes only once its style applies, as it shows.
  dialog.Bind(wxEVT_SHOW, [&dialog, top](wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) return;
    GiveTheKeyRoom(dialog);
    top->SetSizeHints(&dialog);
  });
  TQZListElement line;
  view->GetLineStrings(index, line);
  const int keyShown = FillTheDialog(dialog, line);

  const int answer = kova::platform::GetUiHooks().RunModalDialog(&dialog);
  if (answer == wxID_CANCEL || answer == wxID_NO) return;
  if (!TakeTheEdits(dialog, keyShown, line)) return;
  if (!PathFileExists(path)) {
    ShowSavingError();
    return;
  }
  StoreTheKey(path, line.columns[kColumnKey]);
  if (wxFileName(path).GetExt().IsSameAs("mp3", false)) {
    if (!WriteMp3Tags(path, line)) {
      ShowSavingError();
      return;
    }
  } else {
    ShowSavingError();
  }
  WriteBackTheLine(list, index, path, line);
}
