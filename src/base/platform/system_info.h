#pragma once

namespace tarvo::platform {

// Processor architecture codes, numbered as the Windows system information
// numbers them, so the callers' rules read the same on every platform.
enum ProcessorArchitecture : int {
  kArchitectureX86 = 0,
  kArchitectureArm = 5,
  kArchitectureIa64 = 6,
  kArchitectureAmd64 = 9,
  kArchitectureArm64 = 12,
  kArchitectureUnknown = 0xFFFF,
};

// Whether the system's major version is at least that of Windows Vista.
[[nodiscard]] bool os_major_version_at_least_vista();

// Architecture of the machine itself (not of this process's build).
[[nodiscard]] int native_processor_architecture();

}  // namespace tarvo::platform
