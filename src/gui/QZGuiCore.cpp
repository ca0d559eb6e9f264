/*
 * Decodes the short texts of a skin into fonts, alignments and colours, measures and draws text,
 * and puts messages and questions to the user through the platform's UI hooks. A font request
 * turns its name into a table row and its size index into a pixel height, and the two with the
 * style flags select a font from a cache. The dialogs fetch their button texts at the time they
 * are shown. Only a plain message can be put off until later; the questions return an answer, so
 * they are asked at once.
 */
#include "gui/QZGuiCore.h"

#include <wx/app.h>
#include <wx/dc.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "common/QZCommonUtils.h"
#include "common/QZLanguages.h"
#include "gui/QZAppServices.h"
#include "gui/QZMustNotWaitForTheUser.h"
#include "platform/UiHooks.h"

const char* const kQZApplicationTitle = "KOVA Sornet 2";

namespace {

// The short names a skin gives, by row; any other name is the Arial row.
const char* const kFontRowNames[kQZFontRows] = {nullptr,   "times",      "small",
                                                "courier", "couriernew", "symbol"};

// The faces the skins were drawn with, by row.
const char* const stdFontName[kQZFontRows] = {"Arial",   "Times",       "Helvetica",
                                              "Courier", "Courier New", "Symbol"};

// Rows follow the QZFontRow values and columns the size index, so index 3 is 14 in the Arial row,
// 10 in the Times row and 8 in the small one. The two name tables above use the same row order and
// must change together with this one.
const int CFontSize[kQZFontRows][kQZFontSizes] = {
    {11, 11, 13, 14, 16, 18, 21, 24, 26, 29, 31, 37, 42, 48, 53},
    {8, 9, 9, 10, 12, 14, 16, 1, 1, 1, 1, 1, 1, 1, 1},
    {8, 8, 8, 8, 10, 10, 10, 1, 1, 1, 1, 1, 1, 1, 1},
    {8, 9, 9, 10, 12, 14, 16, 1, 1, 1, 1, 1, 1, 1, 1},
    {8, 9, 9, 10, 12, 14, 16, 1, 1, 1, 1, 1, 1, 1, 1},
    {8, 9, 9, 10, 12, 14, 16, 1, 1, 1, 1, 1, 1, 1, 1},
};

// Compares without regard to ASCII case, leaving both texts as they are.
bool EqualsFolded(const char* text, const char* lowerName) {
  // Only text is folded: lowerName has to be in lower case already, or it cannot match. The cast
  // is needed because tolower is undefined for negative char values.
  for (; *text && *lowerName; ++text, ++lowerName) {
    if (std::tolower(static_cast<unsigned char>(*text)) != *lowerName) return false;
  }
  // Both must have ended, so neither "time" nor "timesx" passes for "times".
  return *text == 0 && *lowerName == 0;
}

int ClampSizeIndex(int sizeIndex) {
  // Tested before the clamp, which would turn -1 into 0. Only -1 means the default: -2 gives 0 and
  // 20 gives 14.
  if (sizeIndex == -1) return kQZDefaultFontSizeIndex;
  return std::clamp(sizeIndex, 0, kQZFontSizes - 1);
}

}  // namespace

// The labels are given by position, so the order OK, Cancel, Yes, No matters.
kova::platform::UiButtonLabels LanguageButtonLabels() {
  return {GetTextName(kQZTextOk), GetTextName(kQZTextCancel), GetTextName(kQZTextYes),
          GetTextName(kQZTextNo)};
}

// ---- Fonts, colours and alignment ----------------------------------------------------------

int GetFontRow(const char* fontName) {
  if (!fontName) return kQZFontArial;
  // Starts at 1 because the Arial row has a null name, which the comparison would read through.
  for (int row = 1; row < kQZFontRows; ++row) {
    if (EqualsFolded(fontName, kFontRowNames[row])) return row;
  }
  return kQZFontArial;
}

// The small row shares the default face with Arial, and both Courier rows share one, so such rows
// differ only in their sizes.
wxString GetFontFaceName(int row) {
  switch (row) {
    case kQZFontTimes:
      return "Liberation Serif";
    case kQZFontCourier:
    case kQZFontCourierNew:
      return "Liberation Mono";
    case kQZFontSymbol:
      return stdFontName[kQZFontSymbol];
    default:
      return "Liberation Sans";
  }
}

// Both indexes are brought into range before the lookup: "TIMES" with -1 reads row 1, column 3,
// which is 10.
int getActualFontSizeInPoints(const char* fontName, int sizeIndex) {
  return CFontSize[GetFontRow(fontName)][ClampSizeIndex(sizeIndex)];
}

int convertPointsToPixels(int points) { return points; }

wxFont GetFontNameAndPointSize(const char* fontName, int sizeIndex, int italic, bool underline,
                               int bold) {
  const int row = GetFontRow(fontName);
  const int pixels = convertPointsToPixels(getActualFontSizeInPoints(fontName, sizeIndex));
  // A font of a pixel height is found by measuring text at one point size after another, and a
  // skin asks for the same few fonts for hundreds of controls: each is made once. Kept for the
  // life of the process, so no font is freed after the toolkit.
  using FontKey = std::tuple<int, int, bool, bool, bool>;
  static auto* made = new std::map<FontKey, wxFont>();
  // The key holds the pixel height, not the size index: indexes 1 and 2 of the Times row are both
  // 9 and share one font. The flags are reduced to bool so that 1 and 2 do not make two entries.
  const FontKey key{row, pixels, italic != 0, underline, bold != 0};
  auto found = made->find(key);
  if (found == made->end()) {
    // Width 0 leaves the width to the toolkit, which takes it from the height.
    const wxFont font(wxSize(0, pixels), wxFONTFAMILY_ROMAN,
                      italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL,
                      bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL, underline,
                      GetFontFaceName(row), wxFONTENCODING_DEFAULT);
    found = made->emplace(key, font).first;
  }
  return found->second;
}

// Starts from a copy of the cached font. wxFont separates shared data when it is changed, so the
// setters here do not reach the cache.
wxFont* GetFontNameAndPointSizeAntiAliased(const char* fontName, int sizeIndex, int italic,
                                           bool underline, int bold) {
  wxFont* font = new wxFont(GetFontNameAndPointSize(fontName, sizeIndex, italic, underline, bold));
  font->SetUnderlined(underline);
  font->SetStyle(italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
  font->SetWeight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
  return font;
}

// "left" has no test of its own and ends at 0 with the unknown texts.
int GetAlignMode(const char* text) {
  if (!text) return 0;
  if (EqualsFolded(text, "center")) return 1;
  if (EqualsFolded(text, "right")) return 2;
  return 0;
}

wxColour decodeColorStr(const char* text) {
  if (!text || std::strlen(text) != 7 || text[0] != '#') return wxNullColour;
  // i is the place of the high digit, so the channels begin at 1, 3 and 5, after the '#':
  // "#FF8000" gives 255, 128 and 0.
  auto channel = [text](int i) {
    return static_cast<unsigned char>(hex2int(text[i]) * 16 + hex2int(text[i + 1]));
  };
  return wxColour(channel(1), channel(3), channel(5), 255);
}

// ---- Text output ----------------------------------------------------------------------------

void InitTextOutputGDIplusOnWin(wxDC*, void** handle1, void** handle2) {
  if (handle1) *handle1 = nullptr;
  if (handle2) *handle2 = nullptr;
}

// Nothing to release, since the matching start makes nothing and hands out null handles.
void DeInitTextOutputGDIplusOnWin(void*, void*) {}

// Either result pointer may be null. Without a DC both sizes are 0; a DC height of 20 is reported
// as 15.
void GetTextExtentGDIplusOnWin(wxDC* dc, void*, void*, const wxString& text, int* width,
                               int* height) {
  int w = 0;
  int h = 0;
  if (dc && !text.empty()) {
    wxCoord tw = 0;
    wxCoord th = 0;
    dc->GetTextExtent(text, &tw, &th);
    w = tw;
    h = static_cast<int>(std::lround(0.75 * th));
  }
  if (width) *width = w;
  if (height) *height = h;
}

void DrawText_GdiPlusWin_CairoLinux(wxDC* dc, void*, void*, int x, int y, const wxString& text,
                                    const wxColour&, int, int) {
  if (dc) dc->DrawText(text, x, y);
}

// ---- Dialogs --------------------------------------------------------------------------------

namespace {
// Has no parent window and passes the title as it is, even when empty.
void ShowMessageNow(const wxString& message, const wxString& title) {
  kova::platform::GetUiHooks().ShowLabelledMessageBox(message, title, wxOK | wxCENTRE, nullptr,
                                                      LanguageButtonLabels());
}
}  // namespace

void showMessageDialog(const wxString& message, const wxString& title) {
  // While waiting is not allowed, the message is queued for the event loop and this returns before
  // it shows. The lambda holds copies because the caller's strings may be gone by then. Without an
  // application object there is no queue, so the box shows at once.
  if (CQZMustNotWaitForTheUser::Active() && wxTheApp) {
    wxTheApp->CallAfter([message, title] { ShowMessageNow(message, title); });
    return;
  }
  ShowMessageNow(message, title);
}

int showConfirmationDialog(const wxString& message, const wxString& title) {
  const wxString caption = title.empty() ? wxString(kQZApplicationTitle) : title;
  wxWindow* parent = GetAppServices().getApplicationMainWindow();
  const int answer = kova::platform::GetUiHooks().ShowLabelledMessageBox(
      message, caption, wxYES_NO | wxCENTRE, parent, LanguageButtonLabels());
  // Any other answer counts as No.
  return answer == wxYES || answer == wxOK ? 1 : 0;
}

bool MayReplaceFileBesideTheChoice(const wxString& chosen, const wxString& path,
                                   const char* question, const wxString& title) {
  // The paths are compared as text, so the same file spelled in two ways counts as another one.
  // Choosing "set" when the save writes "set.txt" leads to the question only if "set.txt" exists.
  if (path == chosen || !wxFileExists(path)) return true;
  return AskBeforeReplacingFile(path, question, title);
}

// The question names the file without its folder.
bool AskBeforeReplacingFile(const wxString& path, const char* question, const wxString& title) {
  const wxString text =
      SubstituteLanguageValue(GetTextByName(question), wxFileName(path).GetFullName());
  const int answer = kova::platform::GetUiHooks().ShowLabelledMessageBox(
      text, title, wxYES_NO | wxNO_DEFAULT | wxCENTRE,
      GetAppServices().getApplicationMainWindow(), LanguageButtonLabels());
  // Stricter than showConfirmationDialog: only Yes lets the file be replaced, an OK does not.
  return answer == wxYES;
}

void translateStandardDialogButtons(wxWindow* window) {
  kova::platform::ApplyButtonLabels(window, LanguageButtonLabels());
}

// A cancelled entry and an empty one both return "", so a caller cannot tell them apart.
wxString wxGetTextFromUser2(const wxString& message, const wxString& caption,
                            const wxString& defaultValue, wxWindow* parent, int x, int y,
                            bool centre) {
  wxString entered;
  if (!kova::platform::GetUiHooks().GetTextFromUser(message, caption, defaultValue, parent, x, y,
                                                    centre, LanguageButtonLabels(), entered)) {
    return wxString();
  }
  return entered;
}
