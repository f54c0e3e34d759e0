#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Block devices behind the Windows disk device names, read from sysfs.
namespace tarvo::platform::posix {

struct BlockDevice {
  std::string sysfs_dir;  // the whole disk's folder under sys/
  std::string node;       // its device node under dev/
  int physical_drive = -1;  // N of "\\.\PhysicalDriveN", -1 for a volume
};

// The whole disk that "\\.\PhysicalDriveN" or "\\.\X:" names; false when
// there is none.
[[nodiscard]] bool find_block_device(const std::string& device_root, const std::string& device_path, BlockDevice* device);

// FixedMedia (12) when sysfs calls the disk not removable, else
// RemovableMedia (11); false when it does not say.
[[nodiscard]] bool read_media_type(const BlockDevice& device, std::int32_t* media_type);

// A STORAGE_DEVICE_DESCRIPTOR over the disk's sysfs vendor, model, revision
// and serial number; false when it does not fit into size bytes.
[[nodiscard]] bool build_storage_descriptor(const BlockDevice& device, std::uint8_t* buffer, std::size_t size);

// Whether the disk is a CD/DVD drive (an ATAPI device when on ATA).
[[nodiscard]] bool is_optical_drive(const BlockDevice& device);

}  // namespace tarvo::platform::posix
