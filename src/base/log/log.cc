#include "base/log/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <condition_variable>
#include <thread>
#include <vector>

#include "base/foundation/mutex.h"
#include "base/foundation/thread_annotations.h"
#include "base/foundation/assert_failure.h"
#include "base/platform/clock.h"
#include "base/platform/diagnostics.h"
#include "base/platform/append_file.h"
#include "base/platform/file.h"
#include "base/platform/programming_error.h"

namespace {

using tarvo::skorvel::base::foundation::Mutex;
using tarvo::skorvel::base::foundation::MutexLock;

struct LogEntry {
  std::int32_t level;
  std::string time;
  std::string text;
};

constexpr std::size_t kMessageBuffer = 4096;

// Process-wide log state: lives until process exit, so lines logged by
// static destructors still find a queue.
struct LogState {
  Mutex lock;
  std::deque<LogEntry> queue TARVO_GUARDED_BY(lock);
  std::condition_variable wake_up;
  bool stop TARVO_GUARDED_BY(lock) = false;
  // From log_init until the writer has written its last line: while it is
  // false nobody will take the queued lines, so the queue is bounded.
  bool writing TARVO_GUARDED_BY(lock) = false;
  std::thread writer;
  tarvo::platform::ScopedFile file;
};

LogState& state() {
  static LogState* instance = new LogState;  // never destroyed: see above
  return *instance;
}

// The file format ends every line with CR LF (what a Windows text-mode
// stream stores for "\n"); the POSIX stream stores bytes as given.
void write_line(std::FILE* file, const LogEntry& entry) {
  std::string line = "[" + entry.time + "] [" + log_level_name(entry.level) + "] " + entry.text + "\n";
  std::string out;
  out.reserve(line.size() + 8);
  for (char c : line) {
    if (c == '\n') out += '\r';
    out += c;
  }
  std::fwrite(out.data(), 1, out.size(), file);
}

// The folder part of a path with its trailing separator, or "./" for a bare
// name (the current folder).
std::string folder_of(const std::string& path) {
  const std::size_t last = path.find_last_of("/\\");
  return last == std::string::npos ? std::string("./") : path.substr(0, last + 1);
}

void writer_thread() {
  LogState& s = state();
  if (s.file == nullptr) {
    std::fputs("Log writer thread: Log file not opened properly during initialization.\n", stderr);
    return;
  }
  std::vector<LogEntry> batch;
  for (;;) {
    {
      MutexLock guard(s.lock);
      while (s.queue.empty()) {
        if (s.stop) {
          s.writing = false;
          guard.Unlock();
          s.file.reset();
          std::fputs("Log writer thread terminated.\n", stdout);
          return;
        }
        guard.Wait(s.wake_up);
      }
      batch.assign(std::make_move_iterator(s.queue.begin()), std::make_move_iterator(s.queue.end()));
      s.queue.clear();
    }
    for (const LogEntry& entry : batch) write_line(s.file.get(), entry);
    std::fflush(s.file.get());
    batch.clear();
  }
}

}  // namespace

const char* log_level_name(std::int32_t level) {
  switch (level) {
    case LOG_DEBUG: return "DEBUG";
    case LOG_INFO: return "INFO";
    case LOG_WARN: return "WARN";
    case LOG_ERROR: return "ERROR";
    case LOG_CRITICAL: return "CRITICAL";
    default: return "UNKNOWN";
  }
}

std::string log_timestamp() {
  char buffer[128] = {};
  std::tm local{};
  if (tarvo::platform::local_time(std::time(nullptr), &local)) {
    std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
  }
  return buffer;
}

bool log_write(std::int32_t level, const char* format, ...) {
  char buffer[kMessageBuffer] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);  // cuts at 4095 bytes
  va_end(args);

  LogEntry entry{level, log_timestamp(), buffer};
  LogState& s = state();
  {
    MutexLock guard(s.lock);
    if (!s.writing && s.queue.size() >= kLogLinesWithoutWriter) return true;
    s.queue.push_back(std::move(entry));
  }
  s.wake_up.notify_one();
  return true;
}

bool log_init(const std::string& utf8_path) {
  LogState& s = state();
  if (s.writer.joinable()) {
    std::fputs("Error: Log system already initialized.\n", stderr);
    return false;
  }
  // The name is predictable: a link planted at it is refused, not followed.
  tarvo::platform::Result<tarvo::platform::ScopedFile> file = tarvo::platform::open_file_for_append(utf8_path);
  if (!file.ok()) {
    const int reason = static_cast<int>(file.status().system_error());
    tarvo::platform::debug_output("Error: Could not open log file ");
    // Start-up goes on without a log, so this line is all that tells the
    // user where the program could not write.
    std::fprintf(stderr, "%s (%s): the folder %s cannot be written; running without a log file.\n",
                 utf8_path.c_str(), std::strerror(reason), folder_of(utf8_path).c_str());
    return false;
  }
  s.file = std::move(file).value();
  {
    MutexLock guard(s.lock);
    s.stop = false;
    s.writing = true;
  }
  s.writer = std::thread(writer_thread);
  // The platform layer's broken rules then reach the file like every other.
  tarvo::platform::set_programming_error_handler(&tarvo::skorvel::base::foundation::ReportAssertFailure);
  log_write(LOG_INFO, "***************** Log system initialized *****************");
  return true;
}

void log_shutdown() {
  LogState& s = state();
  if (!s.writer.joinable()) {
    std::fputs("Log system not running or already shut down.\n", stdout);
    return;
  }
  tarvo::platform::set_programming_error_handler(nullptr);
  {
    MutexLock guard(s.lock);
    s.stop = true;
  }
  s.wake_up.notify_one();
  s.writer.join();
  std::fputs("Log system shut down successfully.\n", stdout);
}
