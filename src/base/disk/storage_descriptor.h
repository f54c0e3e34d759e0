#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/disk/disk_info.h"

// Reading the answers of the storage queries, in the Windows layouts
// (STORAGE_DEVICE_DESCRIPTOR, MEDIA_SERIAL_NUMBER_DATA). Pure; any thread.

// The answer buffer the storage reader offers (its last byte stays zero).
constexpr std::size_t kStorageAnswerSize = 40960;

// Product, serial, vendor and revision from the zero-terminated texts the
// descriptor's offsets point to, as they are (blanks included). An offset of
// 0, or one outside the buffer, leaves its field empty; a text never reads
// past the buffer's end.
void read_storage_descriptor(const std::uint8_t* buffer, std::size_t size, DiskInfo& info);

// The serial number bytes of a MEDIA_SERIAL_NUMBER_DATA, up to its length,
// the buffer's end or the first zero byte.
std::string read_media_serial(const std::uint8_t* buffer, std::size_t size);
