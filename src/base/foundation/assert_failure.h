#pragma once

namespace tarvo::skorvel::base::foundation {

// A broken internal rule (a call on the wrong thread, a failed result read
// as a value) stops a debug build at once, where the developer sees it; a
// release build only logs it (consistency checks never stop the program).
#ifdef NDEBUG
inline constexpr bool kAssertFailuresAbort = false;
#else
inline constexpr bool kAssertFailuresAbort = true;
#endif

// The log's "ASSERT FAIL @ file(line)" for a rule broken at `file`, `line`;
// when kAssertFailuresAbort, the same on standard error, the log written
// out, then abort. Any thread. The log hands it to the platform layer as
// that layer's programming error handler.
void ReportAssertFailure(const char* file, int line);

}  // namespace tarvo::skorvel::base::foundation
