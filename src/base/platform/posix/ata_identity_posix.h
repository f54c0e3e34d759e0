#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo::platform::posix {

constexpr std::size_t kIdentifySectorSize = 512;

// HDIO_GET_IDENTITY hands the IDENTIFY sector back with its text fields
// (serial number, firmware revision, model) already in reading order and
// its other words in the machine's byte order. Windows hands the drive's
// words as they are: little-endian, each text word's first character in its
// high byte. This turns the former into the latter.
void identity_to_identify_sector(const std::uint8_t* identity, std::uint8_t* sector);

}  // namespace tarvo::platform::posix
