#ifndef QZ_COMMON_QZFILESYSTEMROOT_H
#define QZ_COMMON_QZFILESYSTEMROOT_H

#include <wx/string.h>

#include <string>

// The root of the mounted file system that holds folder, as bytes: the highest folder
// above it (links resolved) on the same device, "/" when that cannot be found. Where a
// drive-less Windows path ("\Music\a.mp3") starts, as Windows starts it at the root of the
// drive. Any thread.
std::string FileSystemRootOf(const wxString& folder);

#endif  // QZ_COMMON_QZFILESYSTEMROOT_H
