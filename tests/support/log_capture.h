#pragma once

#include <string>

#include "support/temp_dir.h"

namespace tarvo::test {

// Runs the process-wide log into a temporary file for the object's life.
// Lines queued before it started are written too.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Stops the log and gives everything written (lines end with CR LF).
  std::string finish();

 private:
  TempDir dir_;
  bool running_ = false;
};

}  // namespace tarvo::test
