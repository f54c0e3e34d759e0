/*
 * Asks one disk device for its identity in one of three ways: the storage property and media
 * serial queries, a SMART IDENTIFY with a full command block, or one with only the command byte.
 * Each reader makes its own DiskDevice on the given root, clears the record and stores the path
 * before opening. All three fill the record through the shared descriptor and identify parsers.
 * Both SMART readers first ask SMART_GET_VERSION.
 */
#include "base/disk/disk_readers.h"

#include <algorithm>
#include <new>
#include <vector>

#include "base/disk/identify_data.h"
#include "base/disk/storage_descriptor.h"
#include "base/platform/disk_devices.h"

using tarvo::platform::DiskDevice;

namespace {

constexpr std::size_t kGetVersionSize = 24;  // GETVERSIONINPARAMS
constexpr std::size_t kPlainOutSize = 545;

// Unpacks the 256 words that follow the output header, then takes serial, revision and media type
// from them.
void take_identify_data(const std::uint8_t* out, DiskInfo& info) {
  std::uint32_t words[kIdentifyWords];
  identify_words_from_output(out, words);
  parse_identify_data(words, info);
}

// Clears the record, opens physical drive n and asks SMART_GET_VERSION.
bool open_for_smart(int drive, DiskDevice::Access access, DiskInfo& info, DiskDevice& device,
                    std::uint8_t* version) {
  // The path is stored before the open, so a failed open still leaves the record naming the device
  // that was tried.
  info.clear();
  info.device_path = physical_drive_path(drive);
  return device.open(info.device_path, access) && device.smart_get_version(version, kGetVersionSize);
}

}  // namespace

bool query_storage_descriptor(const std::string& device_path, DiskInfo& info, const std::string& device_root) {
  info.clear();
  info.device_path = device_path;
  DiskDevice device(device_root);
  if (!device.open(device_path, DiskDevice::Access::kQuery)) return false;
  std::int32_t media_type = kMediaUnknown;
  // Without a geometry answer the reader stops before either storage query.
  if (!device.drive_geometry_media_type(&media_type)) return false;
  info.media_type = media_type;

  std::vector<std::uint8_t> buffer;
  try {
    buffer.assign(kStorageAnswerSize, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // One byte short of the buffer, so the last one always ends the texts.
  const std::size_t offered = buffer.size() - 1;
  bool answered = false;
  if (device.storage_device_property(buffer.data(), offered)) {
    buffer.back() = 0;
    read_storage_descriptor(buffer.data(), buffer.size(), info);
    answered = true;
  }
  // Zeroing between the two queries keeps descriptor bytes from being read as part of the media
  // serial answer.
  std::fill(buffer.begin(), buffer.end(), 0);
  if (device.media_serial_number(buffer.data(), offered)) {
    buffer.back() = 0;
    // An empty media serial says nothing, so the descriptor's one stays.
    const std::string serial = read_media_serial(buffer.data(), buffer.size());
    if (!serial.empty()) info.serial = serial;
    answered = true;
  }
  return answered;
}

std::string physical_drive_path(int drive) { return "\\\\.\\PhysicalDrive" + std::to_string(drive); }

bool send_identify_command(DiskDevice& device, std::uint8_t* in, std::uint8_t* out, std::uint8_t command,
                           int drive) {
  fill_identify_command(in, command, drive);
  return device.smart_rcv_drive_data(in, kSendCmdInSize - 1, out, kIdentifyOutSize);
}

bool smart_identify(int drive, DiskInfo& info, const std::string& device_root) {
  DiskDevice device(device_root);
  std::uint8_t version[kGetVersionSize] = {};
  if (!open_for_smart(drive, DiskDevice::Access::kReadWrite, info, device, version)) return false;
  const std::uint8_t device_map = version[3];  // bIDEDeviceMap
  // With an empty device map no IDENTIFY is sent.
  if (device_map == 0) return false;

  std::uint8_t in[kSendCmdInSize] = {};
  std::uint8_t out[kIdentifyOutSize] = {};
  // Example: map 0x20 for drive 1 shifts to 0x10, so IDENTIFY PACKET DEVICE is sent.
  if (!send_identify_command(device, in, out, identify_command_for(device_map, drive), drive)) return false;
  take_identify_data(out, info);
  return true;
}

bool smart_identify_plain(int drive, DiskInfo& info, const std::string& device_root) {
  DiskDevice device(device_root);
  std::uint8_t version[kGetVersionSize] = {};
  if (!open_for_smart(drive, DiskDevice::Access::kReadWriteShared, info, device, version)) return false;

  std::uint8_t in[kSendCmdInSize] = {};
  std::uint8_t out[kPlainOutSize] = {};
  in[10] = kIdentifyDevice;  // bCommandReg; nothing else is set
  // The output buffer is kPlainOutSize bytes, larger than kIdentifyOutSize; take_identify_data
  // reads only the header and the 512 data bytes.
  if (!device.smart_rcv_drive_data(in, sizeof(in), out, sizeof(out))) return false;
  take_identify_data(out, info);
  return true;
}
