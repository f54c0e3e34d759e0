#include "base/disk/disk_readers.h"
#include "base/fingerprint/create_pc_guid.h"

namespace {

constexpr int kPhysicalDrives = 16;
constexpr std::size_t kSerialLimit = 40;

bool counts(const DiskInfo& info) { return info.media_type == kFixedMedia && !info.serial.empty(); }

// The serial of the first fixed disk that reports one for this letter: its
// volume device first, then the physical drives in order. The first fixed
// physical drive ends the letter, with or without a serial.
bool search_letter(DeviceReaders& readers, const std::string& drive, std::string* serial) {
  DiskInfo info;
  readers.query_storage_descriptor("\\\\.\\" + drive + ":", info);
  if (counts(info)) {
    *serial = info.serial;
    return true;
  }
  for (int n = 0; n < kPhysicalDrives; ++n) {
    readers.query_storage_descriptor(physical_drive_path(n), info);
    const bool descriptor_fixed = info.media_type == kFixedMedia;
    if (counts(info)) {
      *serial = info.serial;
      return true;
    }
    readers.smart_identify(n, info);
    const bool identify_fixed = info.media_type == kFixedMedia;
    if (counts(info)) {
      *serial = info.serial;
      return true;
    }
    readers.smart_identify_plain(n, info);
    if (info.media_type == kFixedMedia) {
      if (info.serial.empty()) return false;
      *serial = info.serial;
      return true;
    }
    if (descriptor_fixed || identify_fixed) return false;
  }
  return false;
}

}  // namespace

std::string CreatePCGuid::get_disk_serial() {
  std::string serial = "0";
  for (const std::string& drive : fingerprint_drive_list(readers.program_folder())) {
    if (search_letter(readers, drive, &serial)) break;
  }
  if (serial.size() > kSerialLimit) serial.resize(kSerialLimit);
  return serial;
}
