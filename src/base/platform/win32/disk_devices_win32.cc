/*
 * Wraps a Windows disk or volume device handle and sends it device control requests. Open picks
 * the access rights and sharing, and each query method builds its input and passes the caller's
 * buffers through State::control. Every query fails while no handle is open. Opening again, or
 * destroying the object, closes the earlier handle first.
 */
#include "base/platform/disk_devices.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>

#include "base/platform/win32/scoped_win32.h"

namespace tarvo::platform {

struct DiskDevice::State {
  win32::ScopedHandle handle;

  // Sizes are cast to DWORD, and the byte count the call returns is dropped, so callers see only
  // success or failure.
  bool control(DWORD code, const void* in, std::size_t in_size, void* out, std::size_t out_size) const {
    if (!handle.is_valid()) return false;
    DWORD returned = 0;
    return DeviceIoControl(handle.get(), code, const_cast<void*>(in), static_cast<DWORD>(in_size), out,
                           static_cast<DWORD>(out_size), &returned, nullptr) != 0;
  }
};

// The device root is ignored here, and State starts with no handle.
DiskDevice::DiskDevice(std::string /*device_root*/) : state_(new State) {}

DiskDevice::~DiskDevice() { close(); }

bool DiskDevice::open(const std::string& device_path, Access access) {
  close();
  DWORD rights = 0;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // kQuery opens with no read or write rights; every other access asks for both.
  if (access != Access::kQuery) rights = GENERIC_READ | GENERIC_WRITE;
  if (access == Access::kReadWriteShared) share |= FILE_SHARE_DELETE;
  state_->handle.reset(CreateFileA(device_path.c_str(), rights, share, nullptr, OPEN_EXISTING, 0, nullptr));
  return state_->handle.is_valid();
}

void DiskDevice::close() { state_->handle.reset(); }

bool DiskDevice::drive_geometry_media_type(std::int32_t* media_type) {
  DISK_GEOMETRY geometry{};
  if (!state_->control(IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof(geometry))) return false;
  *media_type = static_cast<std::int32_t>(geometry.MediaType);
  return true;
}

bool DiskDevice::storage_device_property(std::uint8_t* buffer, std::size_t size) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  return state_->control(IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), buffer, size);
}

bool DiskDevice::media_serial_number(std::uint8_t* buffer, std::size_t size) {
  return state_->control(IOCTL_STORAGE_GET_MEDIA_SERIAL_NUMBER, nullptr, 0, buffer, size);
}

bool DiskDevice::smart_get_version(std::uint8_t* out, std::size_t size) {
  // Buffers under 24 bytes are refused before the driver is asked.
  return size >= 24 && state_->control(SMART_GET_VERSION, nullptr, 0, out, size);
}

bool DiskDevice::smart_rcv_drive_data(const std::uint8_t* in, std::size_t in_size, std::uint8_t* out,
                                      std::size_t out_size) {
  return state_->control(SMART_RCV_DRIVE_DATA, in, in_size, out, out_size);
}

}  // namespace tarvo::platform
