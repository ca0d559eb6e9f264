/*
 * Turns the kernel's mount table into the short list of volumes worth browsing. The system source
 * reads the table anew on each List call, the parser splits it into entries, and a filter keeps
 * optical discs and device-backed mounts in the expected places. GetVolumeSource gives the
 * installed source if there is one, else the system's.
 */
#include "platform/MountedVolumes.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace kova::platform {
namespace {

// Undoes a backslash followed by three octal digits: \040 gives 0*64 + 4*8 + 0 = 32, a space. The
// first digit may be at most 3, which keeps the value within a byte (\377 is 255). Any other
// backslash is copied as it stands.
std::string UnescapeMountinfoField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    const bool octal = field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
                       field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
                       field[i + 3] >= '0' && field[i + 3] <= '7';
    if (octal) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool IsOptical(const MountinfoEntry& e) {
  return StartsWith(e.source, "/dev/sr") || e.fsType == "iso9660" || e.fsType == "udf";
}

bool IsWhereMediaGo(const std::string& mountPoint) {
  for (const char* folder : {"/media/", "/run/media/", "/mnt/"}) {
    // The length test refuses the bare folder, since something must follow the prefix: /mnt/disk
    // passes, /mnt does not.
    if (StartsWith(mountPoint, folder) && mountPoint.size() > strlen(folder)) return true;
  }
  return false;
}

bool IsBrowsable(const MountinfoEntry& e) {
  if (IsOptical(e)) return true;
  if (!StartsWith(e.source, "/dev/")) return false;
  return e.mountPoint == "/" || IsWhereMediaGo(e.mountPoint);
}

std::string NameOf(const std::string& mountPoint) {
  if (mountPoint == "/") return "/";
  return mountPoint.substr(mountPoint.find_last_of('/') + 1);
}

class SystemVolumeSource : public VolumeSource {
 public:
  std::vector<MountedVolume> List() override {
    // If the file cannot be read, the text stays empty and so does the list.
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return BrowsableVolumes(text.str());
  }
};

VolumeSource* installedSource = nullptr;

}  // namespace

// Splits at blanks before undoing escapes, so a space in a name cannot break a field. The optional
// fields vary in number, hence the search for the dash: in "40 28 8:17 / /media/My\040Disk rw
// shared:5 - vfat /dev/sdb1" it is field 7, so the type is field 8 and the source field 9.
std::vector<MountinfoEntry> ParseMountinfo(const std::string& mountinfo) {
  std::vector<MountinfoEntry> entries;
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string field; fields >> field;) f.push_back(field);
    // id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    // A line too short to hold a mount point is skipped; one without a dash keeps an empty type
    // and source, which the browsable filter then refuses.
    if (f.size() < 5) continue;
    MountinfoEntry e;
    e.mountPoint = UnescapeMountinfoField(f[4]);
    if (dash + 1 < f.size()) e.fsType = f[dash + 1];
    if (dash + 2 < f.size()) e.source = UnescapeMountinfoField(f[dash + 2]);
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<MountedVolume> BrowsableVolumes(const std::string& mountinfo) {
  std::vector<MountedVolume> volumes;
  for (const MountinfoEntry& e : ParseMountinfo(mountinfo)) {
    if (!IsBrowsable(e)) continue;
    bool known = false;
    for (const MountedVolume& v : volumes) known = known || v.rootPath == e.mountPoint;
    if (known) continue;
    volumes.push_back({NameOf(e.mountPoint), e.mountPoint, IsOptical(e)});
  }
  return volumes;
}

VolumeSource& GetVolumeSource() {
  static SystemVolumeSource system;
  return installedSource ? *installedSource : system;
}

VolumeSource* SetVolumeSource(VolumeSource* source) {
  VolumeSource* previous = installedSource;
  installedSource = source;
  return previous;
}

}  // namespace kova::platform
