#include "support/log_capture.h"

#include "base/log/log.h"

namespace tarvo::test {

LogCapture::LogCapture() { running_ = log_init(dir_.file("test.log")); }

LogCapture::~LogCapture() {
  if (running_) log_shutdown();
}

std::string LogCapture::text() {
  if (running_) {
    log_shutdown();
    running_ = false;
  }
  return read_file(dir_.file("test.log"));
}

}  // namespace tarvo::test
