#pragma once

#include "base/platform/status.h"

// Internal to posix/: the Windows-numbered code (error_codes.h) that the
// layer's calls report for a failed system call's errno.

namespace tarvo::platform::posix {

[[nodiscard]] long error_code_from_errno(int error);

// The Status of a step that failed with the errno (success for 0).
[[nodiscard]] inline Status status_from_errno(int error) {
  return Status(static_cast<ErrorCode>(error_code_from_errno(error)), error);
}

}  // namespace tarvo::platform::posix
