#pragma once

#include <cstdint>

namespace tarvo::platform {

// Whether the processor has the CPUID instruction (the flags register's ID
// bit can be changed). Always on x86_64; never on processors of other kinds.
[[nodiscard]] bool cpuid_supported();

// Runs CPUID with the leaf and sub-leaf: registers EAX, EBX, ECX, EDX.
// False, with the registers untouched, where there is no CPUID.
[[nodiscard]] bool cpuid(std::uint32_t leaf, std::uint32_t subleaf, std::uint32_t registers[4]);

}  // namespace tarvo::platform
