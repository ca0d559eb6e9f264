/*
 * Replaces the toolkit's assertion handler with one that prints the failed condition and returns,
 * so the code that raised it carries on.
 */
#include "app/ToolkitAssertions.h"

#include <wx/debug.h>
#include <wx/string.h>

#include <cstdio>

namespace kova::app {

namespace {

void WriteAssertion(const wxString& file, int line, const wxString& function,
                    const wxString& condition, const wxString& message) {
  // The utf8_str() buffers last until the whole call ends, so their pointers stay valid.
  std::fprintf(stderr, "%s: %s:%d in %s: %s %s\n", kToolkitAssertionMark, file.utf8_str().data(),
               line, function.utf8_str().data(), condition.utf8_str().data(),
               message.utf8_str().data());
  std::fflush(stderr);
}

}  // namespace

void LogToolkitAssertions() { wxSetAssertHandler(&WriteAssertion); }

}  // namespace kova::app
