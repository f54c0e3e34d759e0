/*
 * Converts the sector from HDIO_GET_IDENTITY into the drive's raw IDENTIFY layout, one 16-bit word
 * at a time. Text words get their two bytes swapped, and every other word is written
 * little-endian.
 */
#include "base/platform/posix/ata_identity_posix.h"

#include <cstring>

namespace tarvo::platform::posix {
namespace {

bool is_text_word(std::size_t word) {
  return (word >= 10 && word <= 19) || (word >= 23 && word <= 46);  // serial; firmware and model
}

}  // namespace

void identity_to_identify_sector(const std::uint8_t* identity, std::uint8_t* sector) {
  for (std::size_t word = 0; word < kIdentifySectorSize / 2; ++word) {
    const std::uint8_t* from = identity + 2 * word;
    std::uint8_t* to = sector + 2 * word;
    if (is_text_word(word)) {
      to[0] = from[1];
      to[1] = from[0];
    } else {
      // On a little-endian machine this copies the two bytes unchanged. On a big-endian one it
      // reverses them.
      std::uint16_t value = 0;
      std::memcpy(&value, from, 2);
      to[0] = static_cast<std::uint8_t>(value & 0xFF);
      to[1] = static_cast<std::uint8_t>(value >> 8);
    }
  }
}

}  // namespace tarvo::platform::posix
