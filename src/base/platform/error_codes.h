#pragma once

namespace tarvo::platform {

// Result codes of the layer's registry-like calls, numbered as Windows
// numbers them, so callers log and compare the same values on every
// platform.
enum ErrorCode : long {
  kErrorSuccess = 0,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorAccessDenied = 5,
  kErrorNotEnoughMemory = 8,
  kErrorGenFailure = 31,
  kErrorDiskFull = 112,
  kErrorInvalidParameter = 87,
  kErrorFilenameTooLong = 206,
  kErrorMoreData = 234,
};

}  // namespace tarvo::platform
