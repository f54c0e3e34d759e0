#pragma once

#include <string>

#include "support/temp_dir.h"

namespace tarvo::test {

// Runs the process-wide log into a temporary file for the life of the
// object, so a test can read the lines its code wrote from then on (lines
// left queued by earlier tests of the process are cut off). One at a time.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Stops the log (everything queued is written) and returns the file.
  // Later calls return the same text.
  const std::string& text();
  // text() holds this message somewhere.
  bool contains(const std::string& message);

 private:
  TempDir dir_;
  bool stopped_ = false;
  std::string text_;
};

}  // namespace tarvo::test
