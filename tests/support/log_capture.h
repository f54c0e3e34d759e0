#pragma once

#include <string>

#include "support/temp_dir.h"

namespace tarvo::test {

// Runs the process-wide log into a temporary file for one test. text()
// stops the log and returns what it wrote; the log stays stopped after.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text();

 private:
  TempDir dir_;
  bool running_ = false;
};

}  // namespace tarvo::test
