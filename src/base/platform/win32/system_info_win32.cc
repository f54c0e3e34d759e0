/*
 * Two system queries: whether the major version is at least 6, and the native processor
 * architecture code, which GetNativeSystemInfo reports for the machine rather than for a WOW64
 * process.
 */
#include "base/platform/system_info.h"

#include <windows.h>

namespace tarvo::platform {

bool os_major_version_at_least_vista() {
  OSVERSIONINFOEXW wanted{};
  wanted.dwOSVersionInfoSize = sizeof(wanted);
  wanted.dwMajorVersion = 6;  // Vista
  const DWORDLONG condition = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&wanted, VER_MAJORVERSION, condition) != 0;
}

int native_processor_architecture() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture;
}

}  // namespace tarvo::platform
