#pragma once

#include <string>

#include "base/fingerprint/device_readers.h"

// The machine's own devices. device_root: the device tree the platform reads
// ("" is the system's own; tests give a fixture tree).
class SystemDeviceReaders : public DeviceReaders {
 public:
  explicit SystemDeviceReaders(std::string device_root = "");

  std::string program_folder() override;
  bool query_storage_descriptor(const std::string& device_path, DiskInfo& info) override;
  bool smart_identify(int drive, DiskInfo& info) override;
  bool smart_identify_plain(int drive, DiskInfo& info) override;
  bool get_volume_serial(const std::string& root, std::uint32_t& serial) override;
  bool run_cpuid(std::uint32_t& leaf1_ecx, std::uint32_t& leaf1_eax, std::uint32_t& leaf3_ebx,
                 std::uint32_t& leaf3_ecx) override;
  tarvo::platform::AdapterListing list_adapters() override;
  bool is_physical_adapter(const std::string& name) override;

 private:
  std::string deviceRoot;
};
