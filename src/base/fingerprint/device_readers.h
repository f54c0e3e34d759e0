#pragma once

#include <cstdint>
#include <string>

#include "base/disk/disk_info.h"
#include "base/platform/network_adapters.h"

// Everything the machine fingerprint asks of the machine, so that its search
// rules are written once: SystemDeviceReaders asks the machine's own
// devices, tests script others. Called on the one thread that builds the
// fingerprint.
class DeviceReaders {
 public:
  virtual ~DeviceReaders() = default;

  // The program folder, whose drive letter joins "C" in the drive list.
  virtual std::string program_folder() = 0;

  // The disk readers (see base/disk/disk_readers.h).
  virtual bool query_storage_descriptor(const std::string& device_path, DiskInfo& info) = 0;
  virtual bool smart_identify(int drive, DiskInfo& info) = 0;
  virtual bool smart_identify_plain(int drive, DiskInfo& info) = 0;

  // The volume serial number of a root ("\\.\X:" or "X:\").
  virtual bool get_volume_serial(const std::string& root, std::uint32_t& serial) = 0;

  // See run_cpuid.
  virtual bool run_cpuid(std::uint32_t& leaf1_ecx, std::uint32_t& leaf1_eax, std::uint32_t& leaf3_ebx,
                         std::uint32_t& leaf3_ecx) = 0;

  // The network adapters in the system's order, and whether one sits on a
  // PCI bus (see is_physical_adapter).
  virtual tarvo::platform::AdapterListing list_adapters() = 0;
  virtual bool is_physical_adapter(const std::string& name) = 0;
};
