#pragma once
// HID devices for controller scripts: enumeration, devices opened by path (so identical
// units are told apart), non-blocking reads and writes of reports. hidapi (hidraw) backs
// it on Linux; FakeHidSystem drives tests.
//
// Threads: everything runs on the main thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kova::platform {

struct HidDeviceInfo {
  std::string path;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string product;  // UTF-8
  int interfaceNumber = -1;
  int usagePage = 0;
  int usage = 0;
};

class HidDevice {
 public:
  virtual ~HidDevice() = default;
  // Never blocks: the length of the report read (at most capacity), 0 when none is
  // waiting, -1 on an error.
  virtual int Read(uint8_t* buffer, size_t capacity) = 0;
  // The count of bytes written, -1 on an error.
  virtual int Write(const uint8_t* data, size_t length) = 0;
  // The backend's text for the last error, "" when it has none.
  virtual std::string LastError() = 0;
};

class HidSystem {
 public:
  virtual ~HidSystem() = default;
  virtual std::vector<HidDeviceInfo> Enumerate() = 0;
  // The device switched to non-blocking reads, or null when it cannot be opened.
  virtual std::unique_ptr<HidDevice> OpenPath(const std::string& path) = 0;
};

// The system in use: the installed one, else hidapi.
HidSystem& GetHidSystem();
// Installs a system (not owned); null returns to hidapi. Answers the previous one.
HidSystem* SetHidSystem(HidSystem* system);

// Test backend. Each device has a queue of input reports and a record of what was written.
class FakeHidSystem : public HidSystem {
 public:
  struct DeviceState {
    HidDeviceInfo info;
    bool openable = true;
    bool failReads = false;
    bool failWrites = false;
    int opened = 0;
    std::deque<std::vector<uint8_t>> input;
    std::vector<std::vector<uint8_t>> written;
  };

  // Adds a device and answers its index.
  int AddDevice(uint16_t vendorId, uint16_t productId, const std::string& product,
                const std::string& path);
  DeviceState& Device(int index) { return *devices_[static_cast<size_t>(index)]; }
  void QueueReport(int index, std::vector<uint8_t> report);

  std::vector<HidDeviceInfo> Enumerate() override;
  std::unique_ptr<HidDevice> OpenPath(const std::string& path) override;

 private:
  std::vector<std::unique_ptr<DeviceState>> devices_;
};

}  // namespace kova::platform
