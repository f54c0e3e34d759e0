#pragma once

#include <cstdint>
#include <string>

// The device identifier every analytics event carries:
// "QRVLKV2-O_" + 32-character identifier part + "-" + machine fingerprint,
// where the identifier part's last 8 characters are the CRC-32 of the whole
// string built with "00000000" in their place. Built once at start-up on
// the main thread.

// Fixed mode (random false, the one the install flow uses): the base
// identifier is 32 zeros, whatever id held. Random mode: a new UUID when id
// is empty, cut to 24 characters, then 8 zeros. id keeps the identifier part
// with its CRC digits. Returns the identifier before encoding.
std::string makeDeviceId(bool random, std::string& id);

// The same over a fingerprint already made.
std::string makeDeviceId(bool random, std::string& id, const std::string& fingerprint);

// The standard CRC-32 (zlib's, PNG's, IEEE 802.3's) of the bytes.
std::uint32_t crc32(const std::string& bytes);
