#pragma once

// Internal to posix/: the Windows-numbered code (error_codes.h) that the
// registry-like calls report for a failed system call's errno.

namespace tarvo::platform::posix {

long error_code_from_errno(int error);

}  // namespace tarvo::platform::posix
