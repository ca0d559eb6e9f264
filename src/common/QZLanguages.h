#ifndef QZ_COMMON_QZLANGUAGES_H
#define QZ_COMMON_QZLANGUAGES_H

// Every text the user sees: the interface texts by text id and the labels and hints of
// the actions by action id, filled from one language file; and the scan of a folder for
// the language files the program can use.

#include <wx/string.h>

#include <cstdint>

#include "common/QZActions.h"

class wxChoice;

// Every text id of the table; 0 ("_txt_none") is never filled.
constexpr int kQZTotalTexts = QZ_TOTAL_TEXT_IDS;
constexpr int kQZTotalActions = 374;  // action ids 0..373
constexpr int kQZMaxLanguages = 32;

// The language files a scan accepts target program versions in this range.
constexpr int kQZLanguageMinVersion = 220;
constexpr int kQZLanguageMaxVersion = 252;

extern wxString CSTRING_TEXTS[kQZTotalTexts];
extern wxString CSTRING_LABELS[kQZTotalActions];
extern wxString CSTRING_HINTS[kQZTotalActions];

struct TQZFoundLanguage {
  wxString language;  // the file's "language" ("english" is the default one)
  wxString locale;    // its display name
  wxString path;
  int32_t targetVersion;
};

extern TQZFoundLanguage cfg_found_languages[kQZMaxLanguages];
extern int cfg_total_languages;

// The texts; empty when not loaded or when the id is outside the table.
wxString GetTextName(int textId);
// The text of the id named `name` ("txt_..."), "" for a name the table does not hold.
wxString GetTextByName(const char* name);
wxString GetLabelName(int actionId);
// The label of the action named `name`, "" for a name the action table does not hold.
wxString GetLabelByName(const char* name);
wxString GetHintName(int actionId);

// Fills the tables from a language file (texts the file does not give keep what they
// had). 1 on success; 0 when the file is missing, unreadable or not a language file.
int LoadLanguage(wxString path);
// 1 when path exists and parses with the root "languagestrings"; otherwise 0 with a debug
// line, after deleting the file when deleteIfBad is non-zero. A missing file gives 0
// silently.
int CheckLanguageFile(wxString path, int deleteIfBad);
// Lists the language files of folder (in name order) into cfg_found_languages and, when
// choice is given, into the choice, selecting the English one.
void ScanForLanguages(wxString folder, wxChoice* choice);
// The path of accepted language n of the last scan, else an empty text.
wxString GetLanguageFilename(int n);

// Language texts come from a file and are never used as printf formats. These put one
// value in place of the first "%d", "%c" or "%s" of text; every other '%' stays as it is
// ("%%" included) and a text without such a conversion is returned unchanged.
// An integer is written in decimal for "%d" and "%s" and as the character of that code
// for "%c"; a text is put in place of any of the three.
wxString SubstituteLanguageValue(const wxString& text, int value);
wxString SubstituteLanguageValue(const wxString& text, const wxString& value);

#endif  // QZ_COMMON_QZLANGUAGES_H
