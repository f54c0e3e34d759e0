/*
 * Builds the fingerprint text from four pieces gathered through DeviceReaders, either owned by the
 * default constructor or handed in. Each getter writes "0" before it searches, so get_pc_guid can
 * ignore their results.
 */
#include "base/fingerprint/create_pc_guid.h"

#include <cstdio>

#include "base/fingerprint/system_device_readers.h"
#include "base/log/log.h"

namespace {

std::string hex8(std::uint32_t value) {
  char text[9] = {};
  std::snprintf(text, sizeof(text), "%08X", value);
  return text;
}

}  // namespace

// ownReaders is declared before readers, so the reference binds to the object just made.
CreatePCGuid::CreatePCGuid() : ownReaders(new SystemDeviceReaders), readers(*ownReaders) {}

CreatePCGuid::CreatePCGuid(DeviceReaders& readers) : readers(readers) {}

CreatePCGuid::~CreatePCGuid() = default;

// "D:\Tarvo" gives {"C", "D"}; "c:\x", a colon in first place, or no colon gives {"C"}.
std::vector<std::string> fingerprint_drive_list(const std::string& program_folder) {
  std::vector<std::string> drives{"C"};
  const std::size_t colon = program_folder.find(':');
  if (colon != std::string::npos && colon > 0) {
    const char letter = program_folder[colon - 1];
    if (letter != 'C' && letter != 'c') drives.emplace_back(1, letter);
  }
  return drives;
}

bool CreatePCGuid::get_pc_guid(std::string& guid) {
  std::string adapter;
  get_adapter_mac(adapter);
  std::string cpu;
  get_cpu_id(cpu);
  const std::string disk = get_disk_serial();
  const std::string volume = get_volume_serial();
  guid = "C_" + cpu + "-D_" + disk + "-M_" + adapter + "-V_" + volume;
  log_write(LOG_DEBUG, "CreatePCGuid::get_pc_guid %s", guid.c_str());
  return true;
}

bool CreatePCGuid::get_cpu_id(std::string& cpu_id) {
  cpu_id = "0";
  std::uint32_t leaf1_ecx = 0, leaf1_eax = 0, leaf3_ebx = 0, leaf3_ecx = 0;
  readers.run_cpuid(leaf1_ecx, leaf1_eax, leaf3_ebx, leaf3_ecx);  // the values stay 0 without an answer
  if ((leaf1_ecx & (1u << 18)) == 0) return false;
  // A leaf-3 EBX of 0x1A gives "0000001A" as the first eight digits.
  cpu_id = hex8(leaf3_ebx) + hex8(leaf3_ecx) + hex8(leaf1_eax);
  return true;
}

std::string CreatePCGuid::get_volume_serial() {
  for (const std::string& drive : fingerprint_drive_list(readers.program_folder())) {
    std::uint32_t serial = 0;
    // Each letter is tried as a device path, then as a root folder, before the next letter.
    if (readers.get_volume_serial("\\\\.\\" + drive + ":", serial) ||
        readers.get_volume_serial(drive + ":\\", serial)) {
      return hex8(serial);
    }
  }
  return "0";
}
