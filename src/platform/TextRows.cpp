// A text laid out in rows no wider than a width, for the boxes of the default hooks: so that a
// name without spaces (a path, a file of a 255-byte name) shows whole inside the screen rather
// than running off it. Main thread only, as the boxes.
#include <wx/arrstr.h>

#include <algorithm>

#include "platform/UiHooksToolkit.h"

namespace kova::platform {

namespace {

// A row broken inside a word too long for a row ends after the word's last '/' (a path's folder
// ends there) when that keeps at least this share of what fits; else where the row is full.
constexpr double kShareKeptAtASlash = 0.5;

// Cuts word, too wide for a row, into rows that are full, each given to addRow but the last,
// which is answered: after the word's last '/' that keeps enough of the row, else where the row
// is full.
wxString CutWord(wxString word, const std::function<bool(const wxString&)>& fits,
                 const std::function<void(const wxString&)>& addRow) {
  while (!fits(word)) {
    size_t low = 1, high = word.length();  // word.Left(low) fits, or is one character
    while (high - low > 1) {
      const size_t middle = (low + high) / 2;
      (fits(word.Left(middle)) ? low : high) = middle;
    }
    const size_t slash = word.Left(low).rfind('/');
    const size_t cut = slash != wxString::npos && slash + 1 < low &&
                               slash + 1 >= static_cast<size_t>(low * kShareKeptAtASlash)
                           ? slash + 1
                           : low;
    addRow(word.Left(cut));
    word = word.Mid(cut);
  }
  return word;
}

}  // namespace

wxString RowsOfWidth(const wxString& given, int width,
                     const std::function<int(const wxString&)>& widthOf) {
  // Each row keeps room for the space that may end it.
  const int room = std::max(1, width - widthOf(" "));
  auto fits = [&widthOf, room](const wxString& row) { return widthOf(row) <= room; };
  wxString rows;
  auto addRow = [&rows](const wxString& row) {
    if (!rows.empty()) rows += '\n';
    rows += row;
  };
  for (const wxString& paragraph : wxSplit(given, '\n', '\0')) {
    wxString row;
    bool first = true;
    for (const wxString& word : wxSplit(paragraph, ' ', '\0')) {
      if (first) {
        first = false;
      } else if (fits(row + " " + word)) {
        row += " " + word;
        continue;
      } else {
        addRow(row + " ");
        row.clear();
      }
      // The word starts a row; one too wide for it is cut into rows that are full.
      row = CutWord(word, fits, addRow);
    }
    addRow(row);
  }
  return rows;
}

wxString LongWordsCut(const wxString& given, int width,
                      const std::function<int(const wxString&)>& widthOf) {
  const int room = std::max(1, width - widthOf(" "));
  auto fits = [&widthOf, room](const wxString& row) { return widthOf(row) <= room; };
  wxString text;
  bool firstParagraph = true;
  for (const wxString& paragraph : wxSplit(given, '\n', '\0')) {
    if (!firstParagraph) text += '\n';
    firstParagraph = false;
    bool firstWord = true;
    for (const wxString& word : wxSplit(paragraph, ' ', '\0')) {
      if (!firstWord) text += ' ';
      firstWord = false;
      text += CutWord(word, fits, [&text](const wxString& row) { text += row + '\n'; });
    }
  }
  return text;
}

}  // namespace kova::platform
