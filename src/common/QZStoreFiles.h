// How a store file (settings, song database, lists, browser state, shortcuts, effect chains,
// sampler banks, plug-in list) is replaced by its new version, and which stores could not be
// written. The new version is written to a temporary file beside the file the store's path
// leads to, through its symbolic links, so a linked store stays linked and its copy where the
// link points is the one kept up to date; it replaces that file only once it is wholly on the
// disk, so a power cut leaves the old file or the new one, never an empty or cut one.
// Any thread; the record of stores not written is guarded by its own lock.
#ifndef QZ_COMMON_QZSTOREFILES_H
#define QZ_COMMON_QZSTOREFILES_H

#include <string>
#include <vector>

// The file a store at path is written to: path itself, or, when path is a symbolic link (to
// a synced folder, say), the file its links lead to, whether that file exists or not.
std::string StoreFileTarget(const std::string& path);

// The temporary file a new version of the store at path is written to: beside the file
// StoreFileTarget names, so that the rename over it stays within one file system.
std::string StoreTempFile(const std::string& path);

// Puts the complete temporary file temp (written and closed) in the place of the store at
// path: temp reaches the disk first, then it is renamed over the file StoreFileTarget names,
// then the folder holding it reaches the disk. On failure temp is removed, the old file stays
// as it was, the store is noted as not saved and the result is false.
bool ReplaceStoreFile(const std::string& temp, const std::string& path);

// Notes that the store at path could not be written (its old file, if any, was kept).
void NoteStoreNotSaved(const std::string& path);
// The stores noted since the last call, oldest first, each once; the record is emptied.
std::vector<std::string> TakeStoresNotSaved();

#endif  // QZ_COMMON_QZSTOREFILES_H
