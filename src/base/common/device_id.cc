/*
 * Builds the checksummed device identifier: a base identifier ending in eight placeholder zeros, a
 * CRC-32 over the prefixed whole string, and then those eight digits written over the zeros.
 */
#include "base/common/device_id.h"

#include <zlib.h>

#include <cstdio>

#include "base/common/uuid.h"
#include "base/fingerprint/create_pc_guid.h"

namespace {

const char kPrefix[] = "QRVLKV2-O_";
constexpr std::size_t kBaseLength = 24;

}  // namespace

std::uint32_t crc32(const std::string& bytes) {
  const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
  return static_cast<std::uint32_t>(::crc32_z(::crc32_z(0L, Z_NULL, 0), data, bytes.size()));
}

// The fingerprint is taken from the machine on every call; the overload below does all the
// building.
std::string makeDeviceId(bool random, std::string& id) {
  std::string fingerprint;
  CreatePCGuid().get_pc_guid(fingerprint);
  return makeDeviceId(random, id, fingerprint);
}

std::string makeDeviceId(bool random, std::string& id, const std::string& fingerprint) {
  if (random) {
    if (id.empty()) id = makeUuid();
    id = id.substr(0, kBaseLength) + "00000000";
  } else {
    id = std::string(32, '0');
  }
  // Nine bytes, since "%08X" writes eight upper-case digits and a terminating zero: a CRC of
  // 0x1A2B gives "00001A2B".
  char digits[9] = {};
  std::snprintf(digits, sizeof(digits), "%08X", crc32(kPrefix + id + "-" + fingerprint));
  id = id.substr(0, kBaseLength) + digits;
  return kPrefix + id + "-" + fingerprint;
}
