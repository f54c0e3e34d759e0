/*
 * Tells whether the processor has the CPUID instruction and runs it for a leaf and subleaf,
 * copying the four result registers out. On a 64-bit build the instruction is always taken as
 * present.
 */
#include "base/platform/cpuid.h"

#include <intrin.h>

namespace tarvo::platform {

bool cpuid_supported() {
#if defined(_M_X64) || defined(__x86_64__)
  return true;
#else
  // CPUID is there when the flags register's ID bit can be changed.
  constexpr unsigned kIdBit = 1u << 21;
  // The bit is flipped, read back and then restored, so the flags end as they began.
  const unsigned before = __readeflags();
  __writeeflags(before ^ kIdBit);
  const unsigned after = __readeflags();
  __writeeflags(before);
  return ((before ^ after) & kIdBit) != 0;
#endif
}

bool cpuid(std::uint32_t leaf, std::uint32_t subleaf, std::uint32_t registers[4]) {
  if (!cpuid_supported()) return false;
  int values[4] = {};
  __cpuidex(values, static_cast<int>(leaf), static_cast<int>(subleaf));
  for (int i = 0; i < 4; ++i) registers[i] = static_cast<std::uint32_t>(values[i]);
  return true;
}

}  // namespace tarvo::platform
