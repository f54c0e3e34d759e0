/*
 * Reads the storage driver's answers: little-endian 32-bit offsets and lengths point at
 * zero-terminated texts inside the buffer, and every read is bounded by the given size.
 */
#include "base/disk/storage_descriptor.h"

namespace {

std::uint32_t get_u32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

std::string text_at(const std::uint8_t* buffer, std::size_t size, std::size_t field) {
  // The offset field itself must fit in the buffer, and then its value must point inside it.
  if (field + 4 > size) return "";
  const std::uint32_t offset = get_u32(buffer + field);
  if (offset == 0 || offset >= size) return "";
  std::string text;
  // Example: an offset of 64 reads from byte 64 up to the first zero or the buffer end.
  for (std::size_t i = offset; i < size && buffer[i] != 0; ++i) text += static_cast<char>(buffer[i]);
  return text;
}

}  // namespace

void read_storage_descriptor(const std::uint8_t* buffer, std::size_t size, DiskInfo& info) {
  info.vendor = text_at(buffer, size, 12);    // VendorIdOffset
  info.product = text_at(buffer, size, 16);   // ProductIdOffset
  info.revision = text_at(buffer, size, 20);  // ProductRevisionOffset
  info.serial = text_at(buffer, size, 24);    // SerialNumberOffset
}

std::string read_media_serial(const std::uint8_t* buffer, std::size_t size) {
  constexpr std::size_t kData = 16;  // SerialNumberLength, Result, Reserved[2]
  if (size < kData) return "";
  const std::uint32_t length = get_u32(buffer);
  std::string serial;
  // Example: length 4 over bytes 'A', 'B', 0, 'C' gives "AB", as the zero ends it before the
  // length does.
  for (std::size_t i = kData; i < size && i - kData < length && buffer[i] != 0; ++i) {
    serial += static_cast<char>(buffer[i]);
  }
  return serial;
}
