#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/fingerprint/device_readers.h"

// The machine fingerprint: "C_" cpu "-D_" disk serial "-M_" adapter address
// "-V_" volume serial, each piece "0" when its search finds nothing, so the
// same machine gives the same text on every run. Built once at start-up by
// the device identifier, on that thread; it blocks for the device queries
// (up to 16 physical drives, three readers each, per drive letter) and keeps
// no state between calls.
class CreatePCGuid {
 public:
  // Over the machine's own devices.
  CreatePCGuid();
  // Over the given readers, which must outlive this object.
  explicit CreatePCGuid(DeviceReaders& readers);
  ~CreatePCGuid();
  CreatePCGuid(const CreatePCGuid&) = delete;
  CreatePCGuid& operator=(const CreatePCGuid&) = delete;

  // Always true; logs the fingerprint as DEBUG.
  bool get_pc_guid(std::string& guid);

  // 24 upper-case hexadecimal digits (leaf-3 EBX, leaf-3 ECX, leaf-1 EAX)
  // when the processor sets bit 18 of leaf-1 ECX; else "0" and false.
  bool get_cpu_id(std::string& cpu_id);

  // The hardware address of the last physical Ethernet adapter listed, else
  // of the last physical wireless one; "0" and false with neither.
  bool get_adapter_mac(std::string& mac);

  // The serial of the first fixed disk found for the drive list's letters,
  // at most 40 characters; "0" when none is found.
  std::string get_disk_serial();

  // The first volume serial number of the drive list's letters, as 8
  // upper-case hexadecimal digits; "0" when none answers.
  std::string get_volume_serial();

 private:
  std::unique_ptr<DeviceReaders> ownReaders;
  DeviceReaders& readers;
};

// "C", then the character before the first ":" of the program folder when
// there is one and it is neither "C" nor "c", as written.
std::vector<std::string> fingerprint_drive_list(const std::string& program_folder);
