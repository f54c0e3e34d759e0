#pragma once

#include <thread>

#include "base/foundation/mutex.h"
#include "base/foundation/thread_annotations.h"
#include "base/foundation/assert_failure.h"

namespace tarvo::skorvel::base::foundation {

// Wrong-thread calls are reported as every broken rule is.
inline constexpr bool kThreadChecksAbort = kAssertFailuresAbort;

// Remembers the thread an object belongs to, so that the object's public
// operations can check that they are called there (TARVO_CHECK_THREAD).
// A checker belongs to the thread that made it; after DetachFromThread it
// belongs to the thread of the next check, for objects made on one thread
// and used on another. Any thread may ask.
class ThreadChecker {
 public:
  ThreadChecker();
  ThreadChecker(const ThreadChecker&) = delete;
  ThreadChecker& operator=(const ThreadChecker&) = delete;

  // True on the owning thread; a detached checker takes the caller's thread.
  bool CalledOnValidThread() const;
  // The next check binds the checker to its thread.
  void DetachFromThread();

  // On another thread than the owner: ReportAssertFailure with the
  // caller's file and line.
  void Check(const char* file, int line) const;

 private:
  mutable Mutex lock_;
  mutable std::thread::id owner_ TARVO_GUARDED_BY(lock_);  // empty while detached
};

}  // namespace tarvo::skorvel::base::foundation

#define TARVO_CHECK_THREAD(checker) (checker).Check(__FILE__, __LINE__)
