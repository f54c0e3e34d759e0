/*
 * Runs the x86 CPUID instruction for a leaf and subleaf and fills EAX, EBX, ECX and EDX in that
 * order. On other architectures, both calls report no support.
 */
#include "base/platform/cpuid.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tarvo::platform {

bool cpuid_supported() {
#if defined(__x86_64__)
  // Every x86-64 processor has CPUID, so only 32-bit builds need to probe for it.
  return true;
#elif defined(__i386__)
  // The compiler's helper toggles the ID bit and gives 0 without CPUID.
  return __get_cpuid_max(0, nullptr) != 0;
#else
  return false;
#endif
}

bool cpuid(std::uint32_t leaf, std::uint32_t subleaf, std::uint32_t registers[4]) {
#if defined(__x86_64__) || defined(__i386__)
  if (!cpuid_supported()) return false;
  unsigned int a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, subleaf, a, b, c, d);
  registers[0] = a;
  registers[1] = b;
  registers[2] = c;
  registers[3] = d;
  return true;
#else
  (void)leaf;
  (void)subleaf;
  (void)registers;
  return false;
#endif
}

}  // namespace tarvo::platform
