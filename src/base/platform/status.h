#pragma once

#include <string>
#include <utility>

#include "base/platform/error_codes.h"

namespace tarvo::platform {

// The outcome of a platform call that can fail for a reason its callers
// tell apart or log. code() is numbered as Windows numbers it (error_codes.h)
// on every platform, so callers compare one set of values; system_error()
// is the system's own number of the failed step (errno here, the Win32 code
// there), which log lines print; message() a text for people, where the
// call has one.
class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  // A failure the layer finds itself: its number is the code.
  explicit Status(ErrorCode code) : code_(code), system_error_(code) {}
  Status(ErrorCode code, long system_error, std::string message = {})
      : code_(code), system_error_(system_error), message_(std::move(message)) {}

  static Status success() { return Status(); }

  bool ok() const { return code_ == kErrorSuccess; }
  ErrorCode code() const { return code_; }
  long system_error() const { return system_error_; }
  const std::string& message() const { return message_; }

 private:
  ErrorCode code_ = kErrorSuccess;
  long system_error_ = 0;
  std::string message_;
};

// A Status and, when it is ok, the value the call produced. A failed
// result holds a default value.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result() = default;  // success with a default value
  Result(T value) : value_(std::move(value)) {}  // NOLINT: success converts implicitly
  Result(Status status) : status_(std::move(status)) {}  // NOLINT: so does a failure

  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }

  T& value() & { return value_; }
  const T& value() const& { return value_; }
  T&& value() && { return std::move(value_); }

 private:
  Status status_;
  T value_{};
};

}  // namespace tarvo::platform
