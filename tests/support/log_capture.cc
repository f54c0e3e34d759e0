/*
 * Points the process log at a file in its own temporary folder and writes a start marker; the
 * first text() shuts the log down, reads the file and drops everything through the marker's line,
 * and the destructor makes that call so the log always stops.
 */
#include "support/log_capture.h"

#include <stdexcept>

#include "base/log/log.h"

namespace tarvo::test {

namespace {
const char* const kStartMarker = "----- log capture starts -----";
}

LogCapture::LogCapture() {
  if (!log_init(dir_.file("test.log"))) throw std::runtime_error("log_init failed");
  // Lines queued while no log ran (an earlier test's) are written first.
  log_write(LOG_INFO, "%s", kStartMarker);
}

LogCapture::~LogCapture() { text(); }

const std::string& LogCapture::text() {
  if (!stopped_) {
    log_shutdown();
    stopped_ = true;
    text_ = read_file(dir_.file("test.log"));
    const std::size_t start = text_.find(kStartMarker);
    // When the marker has no newline after it, npos + 1 wraps to 0 and nothing is cut.
    if (start != std::string::npos) text_.erase(0, text_.find('\n', start) + 1);
  }
  return text_;
}

bool LogCapture::contains(const std::string& message) { return text().find(message) != std::string::npos; }

}  // namespace tarvo::test
