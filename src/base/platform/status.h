#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/platform/error_codes.h"
#include "base/platform/programming_error.h"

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

// A Status and, when it is ok, the value the call produced. Reading the
// value of a failed result is a programming error: it is reported at the
// caller's place (programming_error.h), which stops a debug build; a
// release build then gets a default value where T has one and stops too
// where it has none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result() : value_(std::in_place) {}  // success with a default value
  Result(T value) : value_(std::move(value)) {}  // NOLINT: success converts implicitly
  // A success status carries no value, so it stands for a failure of no
  // known kind here.
  Result(Status status)  // NOLINT: so does a failure
      : status_(status.ok() ? Status(kErrorGenFailure) : std::move(status)) {}

  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }

  // The defaults name the caller's place (a GCC and clang builtin).
  T& value(const char* file = __builtin_FILE(), int line = __builtin_LINE()) & {
    checked(file, line);
    return *value_;
  }
  const T& value(const char* file = __builtin_FILE(), int line = __builtin_LINE()) const& {
    checked(file, line);
    return *value_;
  }
  T&& value(const char* file = __builtin_FILE(), int line = __builtin_LINE()) && {
    checked(file, line);
    return std::move(*value_);
  }

 private:
  void checked(const char* file, int line) const {
    if (status_.ok()) return;
    if constexpr (std::is_default_constructible_v<T>) {
      report_programming_error(file, line);
      if (!value_.has_value()) value_.emplace();
    } else {
      fail_on_programming_error(file, line);  // there is nothing to hand out
    }
  }

  Status status_;
  // Mutable only for the default a release build hands out on a misuse.
  mutable std::optional<T> value_;
};

}  // namespace tarvo::platform
