/*
 * Reads CPUID leaves 0, 1 and 3 through the platform layer into one reused register array, and
 * hands four of those registers to the caller.
 */
#include "base/fingerprint/run_cpuid.h"

#include "base/platform/cpuid.h"

bool run_cpuid(std::uint32_t& leaf1_ecx, std::uint32_t& leaf1_eax, std::uint32_t& leaf3_ebx,
               std::uint32_t& leaf3_ecx) {
  if (!tarvo::platform::cpuid_supported()) return false;
  std::uint32_t registers[4] = {};  // EAX, EBX, ECX, EDX
  if (!tarvo::platform::cpuid(0, 0, registers) || registers[0] == 0) return false;
  if (!tarvo::platform::cpuid(1, 0, registers)) return false;
  // Leaf 1's values are copied out before the leaf 3 call overwrites the same array.
  const std::uint32_t ecx1 = registers[2];
  const std::uint32_t eax1 = registers[0];
  if (!tarvo::platform::cpuid(3, 0, registers)) return false;
  // The outputs are written only here, after every call has succeeded, so any failure leaves them
  // untouched.
  leaf1_ecx = ecx1;
  leaf1_eax = eax1;
  leaf3_ebx = registers[1];
  leaf3_ecx = registers[2];
  return true;
}
