/*
 * Fetches shared skin attributes by name and converts them; colours and font style go through
 * ReadSkinText, so its length limit holds for them too.
 */
#include "gui/QZSkinAttributes.h"

#include <cctype>

#include "common/QZPointerList.h"
#include "gui/QZGuiCore.h"

std::string ReadSkinText(CQZParameterList& params, const char* name) {
  char text[kQZSkinTextSize] = {};
  params.GetStr(name, text, sizeof(text));
  return text;
}

wxColour ReadSkinColour(CQZParameterList& params, const char* name) {
  return decodeColorStr(ReadSkinText(params, name).c_str());
}

int ReadSkinInt(CQZParameterList& params, const char* name, int fallback) {
  const int value = params.GetInt(name);
  // An attribute written as -1 cannot be told from an absent one and takes the fallback too.
  return value == -1 ? fallback : value;
}

QZFontStyle ReadSkinFontStyle(CQZParameterList& params) {
  std::string style = ReadSkinText(params, "fontstyle");
  // tolower is undefined for negative values, which a plain char can hold.
  for (char& c : style) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  QZFontStyle result;
  result.bold = style == "bold" ? 1 : 0;
  result.italic = style == "italic" ? 1 : 0;
  result.underline = style == "underline";
  return result;
}

wxColour DrawableColour(const wxColour& colour) {
  return colour.IsOk() ? colour : *wxBLACK;
}
