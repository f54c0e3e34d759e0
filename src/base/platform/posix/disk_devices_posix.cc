/*
 * Implements DiskDevice over Linux block devices. open resolves a Windows device name to a sysfs
 * disk and, unless only querying, opens its device node. The query methods answer Windows-style
 * disk requests from sysfs text or from the HDIO_GET_IDENTITY ioctl. State holds the resolved
 * device, an open flag and the descriptor. open always closes first, so a failed open leaves the
 * object closed.
 */
#include "base/platform/disk_devices.h"

#include <fcntl.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "base/platform/posix/ata_identity_posix.h"
#include "base/platform/posix/block_devices_posix.h"
#include "base/platform/posix/scoped_posix.h"

namespace tarvo::platform {

struct DiskDevice::State {
  std::string device_root;
  posix::BlockDevice device;
  bool open = false;
  posix::ScopedFd fd;

  // Needs a descriptor, so it always fails for a device opened with Access::kQuery.
  bool identity(std::uint8_t* out) const {
    return fd.is_valid() && ::ioctl(fd.get(), HDIO_GET_IDENTITY, out) == 0;
  }
};

DiskDevice::DiskDevice(std::string device_root) : state_(new State) {
  state_->device_root = std::move(device_root);
}

DiskDevice::~DiskDevice() { close(); }

bool DiskDevice::open(const std::string& device_path, Access access) {
  close();
  posix::BlockDevice device;
  if (!posix::find_block_device(state_->device_root, device_path, &device)) return false;
  if (access != Access::kQuery) {
    // Not blocking: a drive without media answers at once instead of waiting.
    state_->fd.reset(::open(device.node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!state_->fd.is_valid()) return false;
  }
  state_->device = device;
  state_->open = true;
  return true;
}

void DiskDevice::close() {
  state_->fd.reset();
  state_->open = false;
}

bool DiskDevice::drive_geometry_media_type(std::int32_t* media_type) {
  return state_->open && posix::read_media_type(state_->device, media_type);
}

bool DiskDevice::storage_device_property(std::uint8_t* buffer, std::size_t size) {
  return state_->open && posix::build_storage_descriptor(state_->device, buffer, size);
}

bool DiskDevice::media_serial_number(std::uint8_t*, std::size_t) { return false; }

bool DiskDevice::smart_get_version(std::uint8_t* out, std::size_t size) {
  std::uint8_t identity[posix::kIdentifySectorSize] = {};
  // The output is the 24-byte GETVERSIONINPARAMS, and a version is reported only when the drive
  // answers IDENTIFY.
  if (size < 24 || !state_->identity(identity)) return false;
  std::memset(out, 0, 24);
  out[0] = 1;  // bVersion
  out[1] = 1;  // bRevision
  // bIDEDeviceMap: a device is there; its ATAPI bit, where the map has one,
  // makes the reader ask IDENTIFY PACKET DEVICE.
  const int drive = state_->device.physical_drive;
  std::uint8_t map = 0x01;
  // Worked example: an optical PhysicalDrive1 gives 0x01 | 0x20 = 0x21. Volumes (-1) and drives
  // numbered 4 or higher get no ATAPI bit.
  if (posix::is_optical_drive(state_->device) && drive >= 0 && drive < 4) {
    map = static_cast<std::uint8_t>(map | (0x10 << drive));
  }
  out[3] = map;
  out[4] = 0x07;  // fCapabilities: ATA and ATAPI IDENTIFY, SMART
  return true;
}

bool DiskDevice::smart_rcv_drive_data(const std::uint8_t* in, std::size_t in_size, std::uint8_t* out,
                                      std::size_t out_size) {
  constexpr std::size_t kHeader = 16;
  // Byte 10 of the input holds the command register, and the output needs its 16-byte header plus
  // one 512-byte sector.
  if (in_size < 11 || out_size < kHeader + posix::kIdentifySectorSize) return false;
  const std::uint8_t command = in[10];  // irDriveRegs.bCommandReg
  // 0xEC is IDENTIFY DEVICE and 0xA1 is IDENTIFY PACKET DEVICE, and both get the same ioctl
  // sector.
  if (command != 0xEC && command != 0xA1) return false;
  std::uint8_t identity[posix::kIdentifySectorSize] = {};
  if (!state_->identity(identity)) return false;
  std::memset(out, 0, kHeader);
  // cBufferSize is little-endian: 512 is 0x0200, so only byte 1 is non-zero.
  out[1] = static_cast<std::uint8_t>(posix::kIdentifySectorSize >> 8);  // cBufferSize 512
  posix::identity_to_identify_sector(identity, out + kHeader);
  return true;
}

}  // namespace tarvo::platform
