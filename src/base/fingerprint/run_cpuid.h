#pragma once

#include <cstdint>

// The processor's identification registers the fingerprint uses: ECX and
// EAX of leaf 1, EBX and ECX of leaf 3 (asked whatever the highest leaf
// is). False, with the outputs untouched, when the processor has no CPUID
// or reports no leaf above 0. Any thread.
bool run_cpuid(std::uint32_t& leaf1_ecx, std::uint32_t& leaf1_eax, std::uint32_t& leaf3_ebx,
               std::uint32_t& leaf3_ecx);
