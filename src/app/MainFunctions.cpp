#include "app/MainFunctions.h"

wxString theStripesDir;

wxString GetStripesDir() {
  return theStripesDir;
}
