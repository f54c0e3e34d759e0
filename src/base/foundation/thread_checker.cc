#include "base/foundation/thread_checker.h"

#include <cstdio>
#include <cstdlib>

#include "base/log/log.h"

namespace tarvo::skorvel::base::foundation {

ThreadChecker::ThreadChecker() : owner_(std::this_thread::get_id()) {}

bool ThreadChecker::CalledOnValidThread() const {
  const std::thread::id caller = std::this_thread::get_id();
  MutexLock guard(lock_);
  if (owner_ == std::thread::id()) owner_ = caller;
  return owner_ == caller;
}

void ThreadChecker::DetachFromThread() {
  MutexLock guard(lock_);
  owner_ = std::thread::id();
}

void ThreadChecker::Check(const char* file, int line) const {
  if (CalledOnValidThread()) return;
  TARVO_ASSERT_FAIL_AT(file, line);
  if (!kThreadChecksAbort) return;
  // The log is written by a thread of its own: stderr shows the line even
  // without a log, and the shutdown gets it into the file before the end.
  std::fprintf(stderr, "ASSERT FAIL @ %s(%d)\n", file, line);
  std::fflush(stderr);
  log_shutdown();
  std::abort();
}

}  // namespace tarvo::skorvel::base::foundation
