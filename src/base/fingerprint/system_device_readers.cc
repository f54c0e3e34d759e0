/*
 * Implements each DeviceReaders operation by forwarding to the free function of the disk,
 * fingerprint or platform layer that has the same task. The storage, SMART, adapter-list and
 * physical-adapter readers also get the device root stored at construction, so one object reads
 * either the system's devices or a fixture tree.
 */
#include "base/fingerprint/system_device_readers.h"

#include "base/disk/disk_readers.h"
#include "base/fingerprint/adapter_mac.h"
#include "base/fingerprint/run_cpuid.h"
#include "base/platform/volume.h"
#include "base/system/system_helpers.h"

SystemDeviceReaders::SystemDeviceReaders(std::string device_root) : deviceRoot(std::move(device_root)) {}

// The folder comes from applying the platform's program_drive_path to the executable's folder.
std::string SystemDeviceReaders::program_folder() { return tarvo::platform::program_drive_path(get_exe_dir()); }

bool SystemDeviceReaders::query_storage_descriptor(const std::string& device_path, DiskInfo& info) {
  // The leading :: picks the free function of the same name; without it the call would resolve to
  // this member.
  return ::query_storage_descriptor(device_path, info, deviceRoot);
}

bool SystemDeviceReaders::smart_identify(int drive, DiskInfo& info) {
  return ::smart_identify(drive, info, deviceRoot);
}

bool SystemDeviceReaders::smart_identify_plain(int drive, DiskInfo& info) {
  return ::smart_identify_plain(drive, info, deviceRoot);
}

// The volume serial reader takes no device root.
bool SystemDeviceReaders::get_volume_serial(const std::string& root, std::uint32_t& serial) {
  return tarvo::platform::volume_serial_number(root, &serial);
}

bool SystemDeviceReaders::run_cpuid(std::uint32_t& leaf1_ecx, std::uint32_t& leaf1_eax, std::uint32_t& leaf3_ebx,
                                    std::uint32_t& leaf3_ecx) {
  // As above, :: reaches the free run_cpuid rather than this override.
  return ::run_cpuid(leaf1_ecx, leaf1_eax, leaf3_ebx, leaf3_ecx);
}

tarvo::platform::AdapterListing SystemDeviceReaders::list_adapters() {
  return tarvo::platform::list_network_adapters(deviceRoot);
}

bool SystemDeviceReaders::is_physical_adapter(const std::string& name) {
  return ::is_physical_adapter(name, deviceRoot);
}
