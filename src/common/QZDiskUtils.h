// The mounted volumes the browser lists, and the disc ids of audio CDs among them.
// Owner: the main thread; the table is rebuilt by each rescan (at start and on every mount
// or unmount) and read by the browser and the list worker's folder adding in between.
#pragma once

#include <wx/string.h>

#include <array>
#include <string>

enum QZVolumeKind { kVolumeKindOther = 100, kVolumeKindOptical = 300 };

constexpr int kMaxVolumes = 40;
// Bytes of a volume name and of a root path, terminator included.
constexpr int kVolumeNameBytes = 256;
constexpr int kVolumePathBytes = 256;

struct QZVolumeRecord {
  std::string name;  // UTF-8; an audio CD's ends with " (audio-CD)"
  std::string path;  // the root folder, without a trailing '/' (the root itself is "/")
  int kind = kVolumeKindOther;
  int hasDiscId = 0;
  std::string discId;  // eight lower-case hexadecimal digits
};

extern std::array<QZVolumeRecord, kMaxVolumes> FVolumes;
extern int FTotalVolumes;

// Rebuilds FVolumes from the mounted volumes and returns their count. Volumes beyond the
// table's 40 are left out.
int RescanAndGetTotalVolumes();
// The record at index; kind -1 and name and path untouched for an index out of range.
void GetVolume(int index, wxString& name, wxString& path, int& kind);
// 1 when path lies on an audio CD with a disc id (its id copied when discId is given).
int IsPathOnAudioCD(const wxString& path, wxString* discId);

// Appends the entries of the ".TOC.plist" file at tocPath to the table of contents.
void GetTOCData(const std::string& tocPath);
// The disc id of the ".TOC.plist" at tocPath as "%08x": 1 with discId set, 0 (discId
// untouched) when the file gives no entry at all.
int getdiskid(const std::string& tocPath, std::string& discId);
