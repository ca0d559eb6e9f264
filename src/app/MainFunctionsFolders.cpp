// The data folders and the application paths, set once before the language is loaded.
// Main thread only.
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "app/MainFunctions.h"
#include "common/QZFileSystem.h"
#include "gui/QZGuiCore.h"
#include "platform/DocumentsFolder.h"

// Works out where the application and the user's data live, makes the data folders and leaves the
// paths in globals. InitializeApplicationFolders does it in a fixed order: base paths, folder
// names, creation, shipped samples, trailing separators. A source given to
// SetApplicationPathSource affects theAppDir only if it is set before that call.
wxString theAppDir;
wxString UsrHomeDir;
wxString UsrDocumentsDir;
wxString theAppDataDir;
wxString theControllersDir;
wxString theSkinsDir;
wxString theEffectsDir;

namespace {

// While this is null the executable's folder is used.
wxString (*applicationPathSource)() = nullptr;

wxString ExecutableFolder() {
  return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
}

wxString WithSeparator(const wxString& path) {
  const wxString separator(GetPathSeparator());
  return path.EndsWith(separator) ? path : path + separator;
}

bool FolderExists(const wxString& path) {
  struct stat info;
  // stat follows symbolic links, so a link to a folder counts, while a plain file of that name
  // does not.
  return stat(path.utf8_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// 1 when the folder was made here, 0 when it existed or could not be made.
int MakeFolder(const wxString& path) {
  return mkdir(path.utf8_str(), 0777) == 0 ? 1 : 0;
}

}  // namespace

void SetApplicationPathSource(wxString (*source)()) { applicationPathSource = source; }

wxString GetApplicationPath() {
  return applicationPathSource ? applicationPathSource() : ExecutableFolder();
}

wxString GetAppDir() { return theAppDir; }
wxString GetUserHomeDir() { return UsrHomeDir; }
wxString GetControllersDir() { return theControllersDir; }
wxString GetResourcesDir() { return theAppDir + "/Resources/"; }

void InitializeApplicationFolders() {
  const wxString separator(GetPathSeparator());
  // Trailing separators are then cut off because later code adds its own; the length test keeps a
  // bare "/" from becoming empty.
  theAppDir = GetApplicationPath();
  while (theAppDir.length() > 1 && theAppDir.EndsWith(separator)) theAppDir.RemoveLast();

  UsrDocumentsDir = WithSeparator(wxString::FromUTF8(kova::platform::UserDocumentsFolder()));
  UsrHomeDir = WithSeparator(wxString::FromUTF8(kova::platform::UserHomeFolder()));

  theAppDataDir = UsrDocumentsDir + "KOVA-SOR" + separator;
  theStripesDir = theAppDataDir + "Stripes";
  theDatabaseDir = theAppDataDir + "Database";
  theSettingsDir = theAppDataDir + "Settings";
  thePlaylistsDir = theAppDataDir + "Playlists";
  theControllersDir = theAppDataDir + "Controllers";
  theSkinsDir = theAppDataDir + "Skins";
  theSamplesDir = theAppDataDir + "Samples";
  theEffectsDir = theAppDataDir + "Effects";

  if (!FolderExists(theAppDataDir)) MakeFolder(theAppDataDir);
  // Looks at the disk again, because MakeFolder returns 0 both for a failure and for a folder that
  // existed. The message does not stop the function, so the paths are still completed.
  if (!FolderExists(theAppDataDir)) {
    showMessageDialog(
        "Cannot create the application data folder. Please make sure you have write "
        "permissions.",
        "");
  }
  for (const wxString* folder : {&theStripesDir, &theDatabaseDir, &theSettingsDir,
                                 &thePlaylistsDir, &theControllersDir, &theSkinsDir}) {
    MakeFolder(*folder);
  }
  // Only a new Samples folder gets the shipped samples: one the user emptied stays empty.
  if (MakeFolder(theSamplesDir)) CopyDir(theAppDir + separator + "samples", theSamplesDir, 1);

  // Users of these globals append file names directly, so each path ends in a separator. The names
  // are assigned afresh on each run, so a second call does not double it.
  for (wxString* folder : {&theStripesDir, &theDatabaseDir, &theSettingsDir, &thePlaylistsDir,
                           &theSkinsDir, &theSamplesDir, &theEffectsDir, &theControllersDir}) {
    *folder += separator;
  }
}
