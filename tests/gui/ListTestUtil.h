#pragma once
// Lines and lists for the track-list tests.
#include <wx/string.h>

#include <string>
#include <vector>

#include "gui/QZAbstractList.h"

namespace listtest {

inline wxString W(const std::string& utf8) {
  return wxString::FromUTF8(utf8.c_str());
}

inline std::string U(const wxString& text) {
  const wxScopedCharBuffer bytes = text.utf8_str();
  return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
}

// A line whose title is title and whose path is "/music/<title>.mp3".
inline TQZListElement Line(const std::string& title, const std::string& artist = "") {
  TQZListElement line;
  line.columns[kColumnTitle] = W(title);
  line.columns[kColumnArtist] = W(artist);
  line.columns[kColumnFileName] = W("/music/" + title + ".mp3");
  return line;
}

// Appends copies of lines with the given titles.
inline void AddTitles(CQZAbstractList& list, const std::vector<std::string>& titles) {
  for (const std::string& title : titles) {
    TQZListElement line = Line(title);
    list.AddLine(&line, -1);
  }
}

// The visible titles in order.
inline std::vector<std::string> Titles(CQZAbstractList& list) {
  std::vector<std::string> titles;
  for (int i = 0; i < list.GetCount(); ++i) {
    titles.push_back(U(list.GetLineStrings(i)->columns[kColumnTitle]));
  }
  return titles;
}

// The title of the line at index, or "" when there is none.
inline std::string TitleAt(CQZAbstractList& list, int index) {
  const TQZListElement* line = list.GetLineStrings(index);
  return line ? U(line->columns[kColumnTitle]) : std::string();
}

}  // namespace listtest
