/*
 * Turns changes of the mount table into mounted and unmounted events by comparing successive sets
 * of mount points. Start takes a first set and launches a thread; Run waits there, rereads the
 * file and reports the differences; Stop wakes and joins it through a pipe. A lock-guarded maker
 * can replace the watcher handed out.
 */
#include "platform/VolumeWatcher.h"

#include "platform/MountedVolumes.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <mutex>
#include <sstream>

namespace kova::platform {

namespace {

std::string ReadAll(int fd) {
  std::string text;
  if (lseek(fd, 0, SEEK_SET) < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

std::mutex makerLock;
std::function<std::unique_ptr<VolumeWatcher>()> installedMaker;

}  // namespace

std::set<std::string> ParseMountPoints(const std::string& mountinfo) {
  std::set<std::string> points;
  // Mounts stacked on one point collapse into one entry, so removing just the upper one reports
  // nothing.
  for (const MountinfoEntry& e : ParseMountinfo(mountinfo)) points.insert(e.mountPoint);
  return points;
}

MountinfoVolumeWatcher::MountinfoVolumeWatcher(std::string path) : path_(std::move(path)) {}

MountinfoVolumeWatcher::~MountinfoVolumeWatcher() { Stop(); }

void MountinfoVolumeWatcher::Start(VolumeEventCallback callback) {
  Stop();
  fileFd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fileFd_ < 0) return;
  if (pipe2(wakeFds_, O_CLOEXEC) != 0) {
    close(fileFd_);
    fileFd_ = -1;
    return;
  }
  callback_ = std::move(callback);
  // Read before the thread exists, so volumes already mounted cause no events; afterwards only Run
  // touches this set.
  known_ = ParseMountPoints(ReadAll(fileFd_));
  thread_ = std::thread(&MountinfoVolumeWatcher::Run, this);
}

// Must not be called from the callback: the thread would join itself. The descriptors are closed
// only after the join, since Run still polls them.
void MountinfoVolumeWatcher::Stop() {
  if (thread_.joinable()) {
    const char wake = 1;
    (void)!write(wakeFds_[1], &wake, 1);
    thread_.join();
  }
  for (int& fd : wakeFds_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (fileFd_ >= 0) close(fileFd_);
  fileFd_ = -1;
  callback_ = nullptr;
}

void MountinfoVolumeWatcher::Run() {
  for (;;) {
    pollfd fds[2] = {{fileFd_, POLLPRI, 0}, {wakeFds_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    if (!(fds[0].revents & (POLLPRI | POLLERR))) continue;
    const std::set<std::string> now = ParseMountPoints(ReadAll(fileFd_));
    // From {/, /a} to {/, /b}, this reports /b mounted, then /a unmounted.
    for (const std::string& point : now) {
      if (!known_.count(point) && callback_) callback_(kVolumeMounted, point);
    }
    for (const std::string& point : known_) {
      if (!now.count(point) && callback_) callback_(kVolumeUnmounted, point);
    }
    known_ = now;
  }
}

std::unique_ptr<VolumeWatcher> CreateVolumeWatcher() {
  std::lock_guard<std::mutex> guard(makerLock);
  // The maker runs under the lock, so it must not call SetVolumeWatcherMaker.
  if (installedMaker) return installedMaker();
  return std::make_unique<MountinfoVolumeWatcher>();
}

void SetVolumeWatcherMaker(std::function<std::unique_ptr<VolumeWatcher>()> maker) {
  std::lock_guard<std::mutex> guard(makerLock);
  installedMaker = std::move(maker);
}

}  // namespace kova::platform
