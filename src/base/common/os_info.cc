/*
 * Thin forwards to the platform layer's version and processor-architecture queries.
 */
#include "base/common/os_info.h"

#include "base/platform/system_info.h"

bool isWindowsVistaOrLater() { return tarvo::platform::os_major_version_at_least_vista(); }

// Only the two 64-bit codes count; any other value, unknown ones included, gives false.
bool isArchitecture64Bit(int architecture) {
  return architecture == tarvo::platform::kArchitectureAmd64 || architecture == tarvo::platform::kArchitectureIa64;
}

bool is64BitWindows() { return isArchitecture64Bit(tarvo::platform::native_processor_architecture()); }
