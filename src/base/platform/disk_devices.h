#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvo::platform {

// One disk device, answering the queries the disk readers make in the
// layouts Windows' DeviceIoControl uses, so that one set of parsers reads
// the answers on every platform. Devices are named the Windows way:
// "\\.\X:" for the volume of drive letter X (letters as volume.h lends
// them), "\\.\PhysicalDriveN" for the Nth physical disk.
//
// POSIX: PhysicalDriveN is the Nth whole disk of /sys/block in name order,
// loop, ram, zram and dm devices left out; a volume stands for the whole
// disk that holds it. Geometry and descriptors come from sysfs and need no
// rights. IDENTIFY data comes from the HDIO_GET_IDENTITY ioctl on the disk's
// device node, which needs rights to open the disk; without them, or on a
// disk that does not speak ATA, the SMART requests simply do not answer.
// The media serial number request has no counterpart and never answers.
//
// One thread at a time per object. No call waits for media or a device.
class DiskDevice {
 public:
  enum class Access {
    kQuery,            // no data access: geometry and descriptors only
    kReadWrite,        // read and write, sharing read and write
    kReadWriteShared,  // read and write, sharing read, write and delete
  };

  // device_root: the folder the system's device tree hangs from ("" is the
  // system's own; tests give a fixture folder holding sys/ and dev/).
  explicit DiskDevice(std::string device_root = "");
  ~DiskDevice();
  DiskDevice(const DiskDevice&) = delete;
  DiskDevice& operator=(const DiskDevice&) = delete;

  // False when there is no such device or it cannot be opened.
  [[nodiscard]] bool open(const std::string& device_path, Access access);
  void close();

  // IOCTL_DISK_GET_DRIVE_GEOMETRY: the geometry's MediaType.
  [[nodiscard]] bool drive_geometry_media_type(std::int32_t* media_type);
  // IOCTL_STORAGE_QUERY_PROPERTY with StorageDeviceProperty and
  // PropertyStandardQuery: a STORAGE_DEVICE_DESCRIPTOR and the texts its
  // offsets point to, written into the first size bytes of buffer.
  [[nodiscard]] bool storage_device_property(std::uint8_t* buffer, std::size_t size);
  // IOCTL_STORAGE_GET_MEDIA_SERIAL_NUMBER: a MEDIA_SERIAL_NUMBER_DATA.
  [[nodiscard]] bool media_serial_number(std::uint8_t* buffer, std::size_t size);
  // SMART_GET_VERSION: a GETVERSIONINPARAMS (24 bytes).
  [[nodiscard]] bool smart_get_version(std::uint8_t* out, std::size_t size);
  // SMART_RCV_DRIVE_DATA: a SENDCMDINPARAMS in; a SENDCMDOUTPARAMS out (a
  // 16-byte header, then the 512-byte sector).
  [[nodiscard]] bool smart_rcv_drive_data(const std::uint8_t* in, std::size_t in_size, std::uint8_t* out,
                                          std::size_t out_size);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarvo::platform
