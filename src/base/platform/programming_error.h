#pragma once

namespace tarvo::platform {

// A broken rule of the layer's contract found at runtime (a failed Result
// read as if it held a value) stops a debug build at once, where the
// developer sees it; a release build reports it and goes on.
#ifdef NDEBUG
inline constexpr bool kProgrammingErrorsAbort = false;
#else
inline constexpr bool kProgrammingErrorsAbort = true;
#endif

// Receives the caller's file and line. The layer cannot reach the log
// above it, so the program hands it a handler that can.
using ProgrammingErrorHandler = void (*)(const char* file, int line);

// Installs `handler` (null: the default, a line on standard error). Any
// thread.
void set_programming_error_handler(ProgrammingErrorHandler handler);

// Reports a programming error at `file`(`line`) to the handler, then
// aborts when kProgrammingErrorsAbort. Any thread.
void report_programming_error(const char* file, int line);

// The same for an error the program cannot go on from, in every build:
// reported, put on standard error, then abort.
[[noreturn]] void fail_on_programming_error(const char* file, int line);

}  // namespace tarvo::platform
