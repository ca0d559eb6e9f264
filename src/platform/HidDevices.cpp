/*
 * Gives access to HID devices through one of two backends behind the same interface. GetHidSystem
 * picks the installed system or a hidapi one built on first use; callers then enumerate, open a
 * path from the list and read or write reports on the device returned. The hidapi devices own
 * their handles, while the fake ones work directly on state kept by their FakeHidSystem, so a test
 * can queue input and inspect writes while a device is open.
 */
#include "platform/HidDevices.h"

#include <hidapi.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cwchar>

namespace kova::platform {

namespace {

std::string WideToUtf8(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (; *text != 0; ++text) {
    char bytes[MB_LEN_MAX];
    // A fresh state for each character keeps a failed conversion from affecting the next; the
    // failed one becomes a question mark and the text goes on.
    std::mbstate_t state{};
    const size_t n = std::wcrtomb(bytes, *text, &state);
    if (n == static_cast<size_t>(-1)) {
      out += '?';
    } else {
      out.append(bytes, n);
    }
  }
  return out;
}

class HidapiDevice : public HidDevice {
 public:
  explicit HidapiDevice(hid_device* device) : device_(device) {}
  ~HidapiDevice() override { hid_close(device_); }
  int Read(uint8_t* buffer, size_t capacity) override {
    return hid_read_timeout(device_, buffer, capacity, 0);
  }
  int Write(const uint8_t* data, size_t length) override { return hid_write(device_, data, length); }
  std::string LastError() override { return WideToUtf8(hid_error(device_)); }

 private:
  hid_device* device_;
};

class HidapiSystem : public HidSystem {
 public:
  std::vector<HidDeviceInfo> Enumerate() override {
    std::vector<HidDeviceInfo> list;
    if (!Init()) return list;
    hid_device_info* all = hid_enumerate(0, 0);
    for (hid_device_info* d = all; d != nullptr; d = d->next) {
      HidDeviceInfo info;
      // A std::string cannot be built from a null pointer, so a missing path becomes an empty one.
      info.path = d->path != nullptr ? d->path : "";
      info.vendorId = d->vendor_id;
      info.productId = d->product_id;
      info.product = WideToUtf8(d->product_string);
      info.interfaceNumber = d->interface_number;
      info.usagePage = d->usage_page;
      info.usage = d->usage;
      list.push_back(std::move(info));
    }
    // Every string was copied into the list above, so nothing returned points into the memory
    // freed here.
    hid_free_enumeration(all);
    return list;
  }
  std::unique_ptr<HidDevice> OpenPath(const std::string& path) override {
    if (!Init()) return nullptr;
    hid_device* device = hid_open_path(path.c_str());
    if (device == nullptr) return nullptr;
    hid_set_nonblocking(device, 1);
    return std::make_unique<HidapiDevice>(device);
  }

 private:
  bool Init() {
    // Only success is remembered: after a failed hid_init the next Enumerate or OpenPath tries
    // again.
    if (!initialised_) initialised_ = hid_init() == 0;
    return initialised_;
  }
  bool initialised_ = false;
};

class FakeHidDevice : public HidDevice {
 public:
  explicit FakeHidDevice(FakeHidSystem::DeviceState& state) : state_(state) {}
  int Read(uint8_t* buffer, size_t capacity) override {
    // Checked before the queue, so reports waiting there survive a simulated failure.
    if (state_.failReads) return -1;
    if (state_.input.empty()) return 0;
    std::vector<uint8_t> report = std::move(state_.input.front());
    state_.input.pop_front();
    // The report has already left the queue, so what does not fit is lost: a 64-byte report read
    // with capacity 8 returns 8 and drops the other 56.
    const size_t n = report.size() < capacity ? report.size() : capacity;
    std::copy(report.begin(), report.begin() + static_cast<long>(n), buffer);
    return static_cast<int>(n);
  }
  int Write(const uint8_t* data, size_t length) override {
    if (state_.failWrites) return -1;
    state_.written.emplace_back(data, data + length);
    return static_cast<int>(length);
  }
  std::string LastError() override { return state_.failWrites ? "device unplugged" : ""; }

 private:
  // Not owned: the FakeHidSystem must outlive the devices it opened.
  FakeHidSystem::DeviceState& state_;
};

std::atomic<HidSystem*> installed{nullptr};

}  // namespace

HidSystem& GetHidSystem() {
  HidSystem* system = installed.load(std::memory_order_acquire);
  if (system != nullptr) return *system;
  static HidapiSystem hidapi;
  return hidapi;
}

HidSystem* SetHidSystem(HidSystem* system) {
  // The previous system is handed back so that a caller can reinstall it later.
  return installed.exchange(system, std::memory_order_acq_rel);
}

int FakeHidSystem::AddDevice(uint16_t vendorId, uint16_t productId, const std::string& product,
                             const std::string& path) {
  // Each state has its own allocation, so references held by open devices stay valid when devices_
  // grows.
  auto state = std::make_unique<DeviceState>();
  state->info.vendorId = vendorId;
  state->info.productId = productId;
  state->info.product = product;
  state->info.path = path;
  devices_.push_back(std::move(state));
  return static_cast<int>(devices_.size()) - 1;
}

void FakeHidSystem::QueueReport(int index, std::vector<uint8_t> report) {
  Device(index).input.push_back(std::move(report));
}

std::vector<HidDeviceInfo> FakeHidSystem::Enumerate() {
  std::vector<HidDeviceInfo> list;
  for (const auto& d : devices_) list.push_back(d->info);
  return list;
}

std::unique_ptr<HidDevice> FakeHidSystem::OpenPath(const std::string& path) {
  for (auto& d : devices_) {
    // A device that is not openable is passed over, and a later one with the same path can still
    // match.
    if (d->info.path == path && d->openable) {
      ++d->opened;
      return std::make_unique<FakeHidDevice>(*d);
    }
  }
  return nullptr;
}

}  // namespace kova::platform
