/*
 * Draws 16 bytes from an mt19937 seeded once from random_device, sets the version-4 and variant
 * bits, and prints them as hexadecimal.
 */
#include "base/common/uuid.h"

#include <cstdint>
#include <cstdio>
#include <random>

std::string makeUuid() {
  std::random_device device("default");
  std::mt19937 generator(device());
  std::uint8_t bytes[16];
  // The shift keeps the top eight bits of each 32-bit draw.
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(generator() >> 24);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  char text[33] = {};
  // Each snprintf writes two digits and a zero that the next call overwrites; the last zero lands
  // at text[32].
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);
  return text;
}
