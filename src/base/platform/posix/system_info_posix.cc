/*
 * Answers the platform layer's system questions: the Windows-version test always passes, and the
 * processor architecture is derived from the machine name `uname` reports.
 */
#include "base/platform/system_info.h"

#include <sys/utsname.h>

#include <cstring>

namespace tarvo::platform {

bool os_major_version_at_least_vista() { return true; }

int native_processor_architecture() {
  utsname name{};
  if (uname(&name) != 0) return kArchitectureUnknown;
  const char* machine = name.machine;
  if (std::strcmp(machine, "x86_64") == 0 || std::strcmp(machine, "amd64") == 0) {
    return kArchitectureAmd64;
  }
  if (std::strcmp(machine, "ia64") == 0) return kArchitectureIa64;
  if (std::strcmp(machine, "aarch64") == 0 || std::strcmp(machine, "arm64") == 0) {
    return kArchitectureArm64;
  }
  if (std::strncmp(machine, "arm", 3) == 0) return kArchitectureArm;
  // Matches "i", any one character, then "86", as in i386 or i686.
  if (machine[0] == 'i' && std::strcmp(machine + 2, "86") == 0) return kArchitectureX86;
  return kArchitectureUnknown;
}

}  // namespace tarvo::platform
