/*
 * Maps Windows disk device names onto Linux block devices by reading sysfs, with every path placed
 * under device_root. "\\.\PhysicalDriveN" picks the Nth whole disk in name order. "\\.\X:" goes
 * from the drive letter to a folder, and from that folder's device number to its whole disk. The
 * resulting BlockDevice feeds read_media_type, build_storage_descriptor and is_optical_drive,
 * which read text files in its sysfs folder.
 */
#include "base/platform/posix/block_devices_posix.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "base/platform/posix/drive_letters_posix.h"
#include "base/platform/posix/scoped_posix.h"
#include "base/platform/posix/sysfs_posix.h"

namespace tarvo::platform::posix {
namespace {

constexpr std::size_t kDescriptorHeader = 40;  // sizeof(STORAGE_DEVICE_DESCRIPTOR)

bool starts_with(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Whole disks in name order. Loop, RAM and device-mapper devices stand for
// no hardware, and Windows lists no such physical drives.
std::vector<std::string> physical_disks(const std::string& device_root) {
  std::vector<std::string> names;
  // If the sysfs block folder cannot be opened, the list is empty, so every PhysicalDriveN lookup
  // fails.
  const ScopedDir folder(::opendir(under_root(device_root, "/sys/block").c_str()));
  if (!folder.is_valid()) return names;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || starts_with(name, "loop") || starts_with(name, "ram") ||
        starts_with(name, "zram") || starts_with(name, "dm-")) {
      continue;
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string node_of(const std::string& device_root, const std::string& sysfs_name) {
  std::string name = sysfs_name;
  std::replace(name.begin(), name.end(), '!', '/');  // sysfs writes "cciss/c0d0" as "cciss!c0d0"
  return under_root(device_root, "/dev/") + name;
}

bool physical_drive_number(const std::string& device_path, int* number) {
  // Worked example: "\\.\PhysicalDrive2" gives 2. A name with no digits or more than three digits
  // is refused, so the number stays within 0 to 999.
  static const std::string kPrefix = "\\\\.\\PhysicalDrive";
  if (device_path.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  const std::string digits = device_path.substr(kPrefix.size());
  if (digits.empty() || digits.size() > 3) return false;
  // Digits only: from_chars alone would take a leading "-".
  if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
  return std::from_chars(digits.data(), digits.data() + digits.size(), *number).ec == std::errc();
}

// The whole disk holding a folder's file system: a volume's queries answer
// for its disk, as on Windows.
bool disk_of_folder(const std::string& device_root, const std::string& folder, BlockDevice* device) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return false;
  const std::string link = under_root(device_root, "/sys/dev/block/") + std::to_string(major(info.st_dev)) + ":" +
                           std::to_string(minor(info.st_dev));
  char resolved[PATH_MAX];
  if (::realpath(link.c_str(), resolved) == nullptr) return false;
  std::string dir = resolved;
  // A partition's sysfs folder sits inside its disk's folder and holds a "partition" file. Cutting
  // the last component turns .../sda/sda1 into .../sda.
  if (path_exists(dir + "/partition")) dir = dir.substr(0, dir.rfind('/'));
  device->sysfs_dir = dir;
  device->node = node_of(device_root, base_name(dir));
  return true;
}

// A SCSI unit serial number page (VPD 0x80): a 4-byte header whose last
// two bytes give the length of the serial that follows.
bool read_vpd_serial(const std::string& path, std::string* serial) {
  std::string page;
  if (!read_sysfs_text(path, &page) || page.size() < 4) return false;
  // The length is big-endian, so bytes 0x00 0x0C give 12. substr stops at the end of the page if
  // the length claims more.
  const std::size_t length = (static_cast<unsigned char>(page[2]) << 8) | static_cast<unsigned char>(page[3]);
  *serial = page.substr(4, length);
  return true;
}

bool read_serial(const std::string& dir, std::string* serial) {
  // The three sources are tried in turn, and the first that can be read supplies the serial.
  return read_sysfs_text(dir + "/serial", serial) || read_sysfs_text(dir + "/device/serial", serial) ||
         read_vpd_serial(dir + "/device/vpd_pg80", serial);
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

bool find_block_device(const std::string& device_root, const std::string& device_path, BlockDevice* device) {
  int number = -1;
  if (physical_drive_number(device_path, &number)) {
    const std::vector<std::string> disks = physical_disks(device_root);
    // N counts only the disks listed above, so adding or removing a disk renumbers the disks after
    // it.
    if (number >= static_cast<int>(disks.size())) return false;
    const std::string& name = disks[static_cast<std::size_t>(number)];
    device->sysfs_dir = under_root(device_root, "/sys/block/") + name;
    device->node = node_of(device_root, name);
    device->physical_drive = number;
    return true;
  }
  char letter = 0;
  std::string folder;
  if (!drive_letter_of(device_path, &letter) || !folder_of_drive(letter, &folder)) return false;
  return disk_of_folder(device_root, folder, device);
}

bool read_media_type(const BlockDevice& device, std::int32_t* media_type) {
  std::string removable;
  if (!read_sysfs_text(device.sysfs_dir + "/removable", &removable)) return false;
  *media_type = removable == "0" ? 12 : 11;
  return true;
}

bool build_storage_descriptor(const BlockDevice& device, std::uint8_t* buffer, std::size_t size) {
  struct Text {
    std::size_t offset_field;
    std::string value;
    bool present;
  };
  const std::string& dir = device.sysfs_dir;
  // Header offsets 12, 16, 20 and 24 hold the offsets of the vendor, product, revision and serial
  // strings.
  Text texts[4] = {{12, "", false}, {16, "", false}, {20, "", false}, {24, "", false}};
  texts[0].present = read_sysfs_text(dir + "/device/vendor", &texts[0].value);
  texts[1].present = read_sysfs_text(dir + "/device/model", &texts[1].value);
  texts[2].present = read_sysfs_text(dir + "/device/rev", &texts[2].value);
  texts[3].present = read_serial(dir, &texts[3].value);

  // Each present string takes its length plus a NUL. For example, vendor "ATA" and model "X1" with
  // no revision or serial give 40 + 4 + 3 = 47 bytes.
  std::size_t total = kDescriptorHeader;
  for (const Text& text : texts) {
    if (text.present) total += text.value.size() + 1;
  }
  if (total > size) return false;
  // Zeroing supplies every string's NUL terminator and the zero offsets of absent texts. It also
  // clears the header fields this code never sets.
  std::memset(buffer, 0, total);
  std::int32_t media_type = 0;
  put_u32(buffer, static_cast<std::uint32_t>(kDescriptorHeader));  // Version
  put_u32(buffer + 4, static_cast<std::uint32_t>(total));          // Size
  // When sysfs does not say whether the disk is removable, the flag stays 0.
  buffer[10] = read_media_type(device, &media_type) && media_type != 12 ? 1 : 0;  // RemovableMedia
  std::size_t next = kDescriptorHeader;
  for (const Text& text : texts) {
    if (!text.present) continue;  // offset 0: the device gives no such text
    put_u32(buffer + text.offset_field, static_cast<std::uint32_t>(next));
    std::memcpy(buffer + next, text.value.data(), text.value.size());
    next += text.value.size() + 1;
  }
  return true;
}

bool is_optical_drive(const BlockDevice& device) {
  std::string type;
  // In the SCSI peripheral device types, 5 is a CD/DVD device. The sysfs file gives the type as
  // decimal text.
  return read_sysfs_text(device.sysfs_dir + "/device/type", &type) && type == "5";  // TYPE_ROM
}

}  // namespace tarvo::platform::posix
