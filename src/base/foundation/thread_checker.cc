/*
 * Keeps the owning thread id under a mutex, so checks from any thread see one owner.
 */
#include "base/foundation/thread_checker.h"

#include "base/foundation/assert_failure.h"

namespace tarvo::skorvel::base::foundation {

ThreadChecker::ThreadChecker() : owner_(std::this_thread::get_id()) {}

bool ThreadChecker::CalledOnValidThread() const {
  const std::thread::id caller = std::this_thread::get_id();
  MutexLock guard(lock_);
  // An empty id marks a detached checker: the first caller then becomes the owner, so its own
  // check passes.
  if (owner_ == std::thread::id()) owner_ = caller;
  return owner_ == caller;
}

void ThreadChecker::DetachFromThread() {
  MutexLock guard(lock_);
  owner_ = std::thread::id();
}

void ThreadChecker::Check(const char* file, int line) const {
  if (!CalledOnValidThread()) ReportAssertFailure(file, line);
}

}  // namespace tarvo::skorvel::base::foundation
