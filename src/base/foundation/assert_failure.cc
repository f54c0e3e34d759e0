#include "base/foundation/assert_failure.h"

#include <cstdio>
#include <cstdlib>

#include "base/log/log.h"

namespace tarvo::skorvel::base::foundation {

void ReportAssertFailure(const char* file, int line) {
  TARVO_ASSERT_FAIL_AT(file, line);
  if (!kAssertFailuresAbort) return;
  // The log is written by a thread of its own: stderr shows the line even
  // without a log, and the shutdown gets it into the file before the end.
  std::fprintf(stderr, "ASSERT FAIL @ %s(%d)\n", file, line);
  std::fflush(stderr);
  log_shutdown();
  std::abort();
}

}  // namespace tarvo::skorvel::base::foundation
