#pragma once

#include <cstdint>
#include <string>

#include "base/disk/disk_info.h"

namespace tarvo::platform {
class DiskDevice;
}

// The three readers that ask one disk device for its identity. Each clears
// the record, stores the device path, opens and closes its own device and
// reports only through its result and the record; none logs. Called one
// after another by the fingerprint's disk search, on that one thread.
// device_root: the device tree the platform reads ("" is the system's own).

// The storage property query (and the media serial request) on a volume
// ("\\.\C:") or physical drive. True when either answered; the media type
// from the geometry request stands even when neither did.
bool query_storage_descriptor(const std::string& device_path, DiskInfo& info,
                              const std::string& device_root = "");

// "\\.\PhysicalDrive" and n in decimal.
std::string physical_drive_path(int drive);

// SMART IDENTIFY on physical drive n, with the command chosen from the
// driver's device map. True when the drive answered.
bool smart_identify(int drive, DiskInfo& info, const std::string& device_root = "");

// SMART IDENTIFY DEVICE on physical drive n with a bare command block (no
// buffer size, drive number or device map). True when the drive answered.
bool smart_identify_plain(int drive, DiskInfo& info, const std::string& device_root = "");

// Fills the command block for drive n (see fill_identify_command) and sends
// SMART_RCV_DRIVE_DATA with 32 bytes in and kIdentifyOutSize bytes out.
bool send_identify_command(tarvo::platform::DiskDevice& device, std::uint8_t* in, std::uint8_t* out,
                           std::uint8_t command, int drive);
