#pragma once

#include <windows.h>

#include "base/platform/scoped_generic.h"
#include "base/platform/status.h"

// Internal to win32/: owners of the system's handles, and the Status of a
// Win32 code.

namespace tarvo::platform::win32 {

struct HandleTraits {
  static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
  static void free(HANDLE handle) { CloseHandle(handle); }
};

// Process and token handles are null when absent, not INVALID_HANDLE_VALUE.
struct NullableHandleTraits {
  static HANDLE invalid() { return nullptr; }
  static void free(HANDLE handle) { CloseHandle(handle); }
};

struct KeyTraits {
  static HKEY invalid() { return nullptr; }
  static void free(HKEY key) { RegCloseKey(key); }
};

using ScopedHandle = ScopedGeneric<HANDLE, HandleTraits>;
using ScopedNullableHandle = ScopedGeneric<HANDLE, NullableHandleTraits>;
using ScopedKey = ScopedGeneric<HKEY, KeyTraits>;

// Win32 codes are the numbers error_codes.h names, so the code is both.
inline Status status_from_win32(unsigned long code) {
  return Status(static_cast<ErrorCode>(static_cast<long>(code)), static_cast<long>(code));
}

}  // namespace tarvo::platform::win32
