#include "support/log_capture.h"

#include <stdexcept>

#include "base/log/log.h"

namespace tarvo::test {

LogCapture::LogCapture() {
  if (!log_init(dir_.file("test.log"))) throw std::runtime_error("log_init failed");
}

LogCapture::~LogCapture() { text(); }

const std::string& LogCapture::text() {
  if (!stopped_) {
    log_shutdown();
    stopped_ = true;
    text_ = read_file(dir_.file("test.log"));
  }
  return text_;
}

bool LogCapture::contains(const std::string& message) { return text().find(message) != std::string::npos; }

}  // namespace tarvo::test
