#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/platform/printf_format.h"

// The process-wide asynchronous log. log_write may be called from any thread
// at any time; a single writer thread appends the queued lines to the file
// and flushes once per batch. Lines logged before log_init are written when
// it succeeds; lines logged after log_shutdown stay queued and are dropped.
// While no writer runs (before log_init, after log_shutdown, or all along
// when the file cannot be opened) the queue keeps its first
// kLogLinesWithoutWriter lines and drops the rest, so that a run without a
// log file does not hold every line in memory.

inline constexpr std::size_t kLogLinesWithoutWriter = 1000;

enum LogLevel : std::int32_t {
  LOG_DEBUG = 16,
  LOG_INFO = 32,
  LOG_WARN = 48,
  LOG_ERROR = 64,
  LOG_CRITICAL = 80,
};

// Opens the file (UTF-8 path) for appending and starts the writer thread.
// False when the file cannot be opened or the log already runs.
bool log_init(const std::string& utf8_path);

// Formats the message (cut at 4095 bytes), stamps it and queues it.
// Always true.
bool log_write(std::int32_t level, const char* format, ...)
    __attribute__((format(TARVO_PRINTF_FORMAT, 2, 3)));

// Writes everything queued, closes the file and joins the writer.
void log_shutdown();

// "%Y-%m-%d %H:%M:%S", local time, now.
std::string log_timestamp();

// "DEBUG", "INFO", "WARN", "ERROR", "CRITICAL", or "UNKNOWN".
const char* log_level_name(std::int32_t level);

// Internal consistency check that never stops the program.
#define TARVO_ASSERT_FAIL() TARVO_ASSERT_FAIL_AT(__FILE__, __LINE__)
// The same for a check made on behalf of a caller at `file`, `line`.
#define TARVO_ASSERT_FAIL_AT(file, line) log_write(LOG_ERROR, "ASSERT FAIL @ %s(%d)", (file), (line))
