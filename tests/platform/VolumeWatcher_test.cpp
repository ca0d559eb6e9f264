// The volume watcher: mount points from the mount table, the fake, and the Linux watcher's
// start and stop.
#include "platform/VolumeWatcher.h"
#include "platform/MountedVolumes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kova::platform;

TEST(VolumeWatcher, MountPointsAreTheFifthField) {
  // Fields are separated by spaces: in the second row 35, 22, 0:31 and / come before the mount
  // point. The doubled backslash puts the text \040 into the table, the octal escape for a space
  // (octal 40 is 32), which the parser must decode.
  const std::string table =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "35 22 0:31 / /media/user/USB\\040STICK rw,nosuid shared:20 - vfat /dev/sdb1 rw\n"
      "36 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
      "broken line\n"
      "\n";
  const std::set<std::string> points = ParseMountPoints(table);
  // The two-word line and the blank one have no fifth field and are skipped without losing the
  // rows before them.
  EXPECT_EQ(points, (std::set<std::string>{"/", "/media/user/USB STICK", "/media/cdrom"}));
  EXPECT_TRUE(ParseMountPoints("").empty());
}

TEST(VolumeWatcher, FakeReportsOnlyWhileStarted) {
  FakeVolumeWatcher fake;
  std::vector<std::pair<int, std::string>> events;
  fake.Mount("/media/a");  // not started: nobody hears it
  fake.Start([&](int kind, const std::string& point) { events.push_back({kind, point}); });
  fake.Mount("/media/a");
  fake.Unmount("/media/a");
  fake.Stop();
  fake.Mount("/media/b");
  // Of the four calls on the fake, just the two between Start and Stop arrive, in the order they
  // were made.
  EXPECT_EQ(events, (std::vector<std::pair<int, std::string>>{{kVolumeMounted, "/media/a"},
                                                               {kVolumeUnmounted, "/media/a"}}));
}

TEST(VolumeWatcher, LinuxWatcherStartsAndStopsWithoutEvents) {
  MountinfoVolumeWatcher watcher;
  // A plain int is enough although the watcher runs a thread: it is read only after Stop, when
  // that thread has ended.
  int events = 0;
  watcher.Start([&](int, const std::string&) { ++events; });
  watcher.Stop();  // returns: the thread has ended
  watcher.Stop();  // twice is fine
  EXPECT_EQ(events, 0);  // nothing changed in between
  // A mount table that does not exist must neither report events nor keep Stop from returning.
  MountinfoVolumeWatcher missing("/nonexistent/mountinfo");
  missing.Start([&](int, const std::string&) { ++events; });
  missing.Stop();
  EXPECT_EQ(events, 0);
}

TEST(VolumeWatcher, MakerCanBeReplacedForTests) {
  FakeVolumeWatcher* made = nullptr;
  // The maker is kept beyond this call and holds a reference to the local pointer. That pointer
  // only observes; the returned unique_ptr owns the fake.
  SetVolumeWatcherMaker([&made] {
    auto fake = std::make_unique<FakeVolumeWatcher>();
    made = fake.get();
    return std::unique_ptr<VolumeWatcher>(std::move(fake));
  });
  std::unique_ptr<VolumeWatcher> watcher = CreateVolumeWatcher();
  EXPECT_EQ(watcher.get(), made);
  // Null brings back the built-in maker. Without this, a later CreateVolumeWatcher would run the
  // lambda after its captured local had gone.
  SetVolumeWatcherMaker(nullptr);
  std::unique_ptr<VolumeWatcher> real = CreateVolumeWatcher();
  EXPECT_NE(dynamic_cast<MountinfoVolumeWatcher*>(real.get()), nullptr);
}

}  // namespace

namespace {

TEST(MountedVolumes, OnlyWhatADjBrowsesIsListed) {
  const std::string table =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "23 22 0:21 / /proc rw - proc proc rw\n"
      "24 22 0:22 / /run rw - tmpfs tmpfs rw\n"
      "25 22 8:2 / /boot/efi rw - vfat /dev/sda2 rw\n"
      "35 22 8:17 / /media/user/USB\\040STICK rw,nosuid shared:20 - vfat /dev/sdb1 rw\n"
      "36 22 11:0 / /cdrom ro - iso9660 /dev/sr0 ro\n"
      "37 22 8:33 / /run/media/dj/Crate rw - exfat /dev/sdc1 rw\n"
      "38 22 0:40 / /mnt/share rw - nfs server:/share rw\n"
      "39 35 8:17 / /media/user/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
      "40 22 11:1 / /media/dvd ro - udf /dev/sr1 ro\n";
  // Ten rows give five volumes in table order: /proc, /run, /boot/efi and the nfs share are left
  // out, and the second row for the USB stick is a repeat. /run/media/dj/Crate stays although /run
  // itself does not. Names are the last part of the path, except that the root keeps "/".
  const std::vector<MountedVolume> volumes = BrowsableVolumes(table);
  const struct {
    const char* name;
    const char* root;
    bool optical;
  } expected[] = {{"/", "/", false},
                  {"USB STICK", "/media/user/USB STICK", false},
                  {"cdrom", "/cdrom", true},
                  {"Crate", "/run/media/dj/Crate", false},
                  {"dvd", "/media/dvd", true}};
  ASSERT_EQ(volumes.size(), std::size(expected));
  for (size_t i = 0; i < volumes.size(); ++i) {
    EXPECT_EQ(volumes[i].name, expected[i].name);
    EXPECT_EQ(volumes[i].rootPath, expected[i].root);
    EXPECT_EQ(volumes[i].optical, expected[i].optical);
  }
  EXPECT_TRUE(BrowsableVolumes("").empty());
  // A line holding the dash separator but too few fields is dropped as well.
  EXPECT_TRUE(BrowsableVolumes("short line\n- - -\n").empty());
}

}  // namespace
