// The mounted volumes a DJ would browse: the root file system and what is mounted where
// removable media go (/media, /run/media, /mnt), plus every optical disc wherever it is
// mounted. Read from /proc/self/mountinfo; tests install a fake source.
// Owner: the main thread (the browser's rescans); nothing here is shared between threads.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kova::platform {

struct MountedVolume {
  std::string name;      // last component of the mount point; "/" for the root
  std::string rootPath;  // the mount point, without a trailing '/' (except the root "/")
  bool optical = false;  // a CD or DVD drive (/dev/sr*, iso9660 or udf)
};

// One line of a mountinfo text, with its octal escapes (\040 for a space) undone.
struct MountinfoEntry {
  std::string mountPoint;
  std::string fsType;
  std::string source;
};
std::vector<MountinfoEntry> ParseMountinfo(const std::string& mountinfo);

// The browsable volumes of a mountinfo text, in mount order; a mount point mounted over
// again is listed once, where it was first mounted.
std::vector<MountedVolume> BrowsableVolumes(const std::string& mountinfo);

class VolumeSource {
 public:
  virtual ~VolumeSource() = default;
  virtual std::vector<MountedVolume> List() = 0;
};

// The source rescans read: /proc/self/mountinfo unless tests have installed another.
VolumeSource& GetVolumeSource();
// Installs source (not owned; null: back to the system's) and returns the previous one.
VolumeSource* SetVolumeSource(VolumeSource* source);

// A fake for tests: lists exactly what it was given.
class FakeVolumeSource : public VolumeSource {
 public:
  std::vector<MountedVolume> volumes;
  std::vector<MountedVolume> List() override { return volumes; }
};

}  // namespace kova::platform
