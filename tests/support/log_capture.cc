#include "support/log_capture.h"

#include <stdexcept>

#include "base/log/log.h"

namespace tarvo::test {

LogCapture::LogCapture() {
  if (!log_init(dir_.file("test.log"))) throw std::runtime_error("log_init failed");
  running_ = true;
}

LogCapture::~LogCapture() {
  if (running_) log_shutdown();
}

std::string LogCapture::finish() {
  if (running_) log_shutdown();
  running_ = false;
  return read_file(dir_.file("test.log"));
}

}  // namespace tarvo::test
