// Mounted and unmounted volumes, for the browser's rescans. The Linux backend watches
// /proc/self/mountinfo: the kernel flags it (POLLPRI) whenever the mount table changes, and
// a diff of the mount points gives the events. A fake lets tests mount and unmount at will.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace kova::platform {

enum VolumeEventKind { kVolumeMounted = 1, kVolumeUnmounted = 2 };

// Called with the kind and the mount point. The Linux watcher calls it on its own thread;
// the fake on the thread that calls Mount or Unmount.
using VolumeEventCallback = std::function<void(int kind, const std::string& mountPoint)>;

class VolumeWatcher {
 public:
  virtual ~VolumeWatcher() = default;
  // Starts reporting changes after the present state; a second Start replaces the callback.
  virtual void Start(VolumeEventCallback callback) = 0;
  // Stops reporting; when it returns the callback is no longer running or called.
  virtual void Stop() = 0;
};

// The mount points (fifth field) of a mountinfo text.
std::set<std::string> ParseMountPoints(const std::string& mountinfo);

// Watches a mountinfo file on a thread of its own (owner: the watcher; the thread only reads
// the file and calls the callback).
class MountinfoVolumeWatcher : public VolumeWatcher {
 public:
  explicit MountinfoVolumeWatcher(std::string path = "/proc/self/mountinfo");
  ~MountinfoVolumeWatcher() override;
  void Start(VolumeEventCallback callback) override;
  void Stop() override;

 private:
  void Run();

  std::string path_;
  VolumeEventCallback callback_;
  std::thread thread_;
  int wakeFds_[2] = {-1, -1};
  int fileFd_ = -1;
  std::set<std::string> known_;
};

// A fake for tests: Mount and Unmount report at once (when started).
class FakeVolumeWatcher : public VolumeWatcher {
 public:
  void Start(VolumeEventCallback callback) override { callback_ = std::move(callback); }
  void Stop() override { callback_ = nullptr; }
  void Mount(const std::string& mountPoint) { Report(kVolumeMounted, mountPoint); }
  void Unmount(const std::string& mountPoint) { Report(kVolumeUnmounted, mountPoint); }

 private:
  void Report(int kind, const std::string& mountPoint) {
    if (callback_) callback_(kind, mountPoint);
  }
  VolumeEventCallback callback_;
};

// The watcher a new main window starts: the Linux one, unless tests have installed a maker.
std::unique_ptr<VolumeWatcher> CreateVolumeWatcher();
// Installs the maker CreateVolumeWatcher uses (null: back to the Linux watcher).
void SetVolumeWatcherMaker(std::function<std::unique_ptr<VolumeWatcher>()> maker);

}  // namespace kova::platform
