/*
 * Sends each programming-error report to the installed handler, else to a line on standard error,
 * then aborts in debug builds; the fatal form aborts in every build.
 */
#include "base/platform/programming_error.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tarvo::platform {
namespace {

// Atomic so that installing a handler and reporting may run on different threads; null selects the
// standard-error line.
std::atomic<ProgrammingErrorHandler> installed_handler{nullptr};

void print_place(const char* file, int line) {
  std::fprintf(stderr, "ASSERT FAIL @ %s(%d)\n", file, line);
  std::fflush(stderr);
}

}  // namespace

void set_programming_error_handler(ProgrammingErrorHandler handler) { installed_handler.store(handler); }

void report_programming_error(const char* file, int line) {
  if (const ProgrammingErrorHandler handler = installed_handler.load()) {
    handler(file, line);
  } else {
    print_place(file, line);
  }
  if (kProgrammingErrorsAbort) std::abort();
}

void fail_on_programming_error(const char* file, int line) {
  report_programming_error(file, line);
  // A release build's handler only queued the line for the log.
  if (installed_handler.load() != nullptr) print_place(file, line);
  std::abort();
}

}  // namespace tarvo::platform
