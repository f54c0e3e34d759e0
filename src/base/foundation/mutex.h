#pragma once

#include <condition_variable>
#include <mutex>

#include "base/foundation/thread_annotations.h"

namespace tarvo::skorvel::base::foundation {

// std::mutex as the thread-safety analysis sees it: members marked
// TARVO_GUARDED_BY(a Mutex) may be touched only while a MutexLock on it
// lives, which is the only way to lock it. Any thread may lock; not
// recursive.
class TARVO_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds the mutex from construction until Unlock or destruction.
class TARVO_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) TARVO_ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() TARVO_RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // Lets go of the mutex before the end of the scope; call once.
  void Unlock() TARVO_RELEASE() { lock_.unlock(); }

  // Lets go of the mutex until the condition variable is notified (or wakes
  // spuriously) and takes it again before returning, so callers wait in a
  // loop over the state the mutex guards.
  void Wait(std::condition_variable& condition) { condition.wait(lock_); }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace tarvo::skorvel::base::foundation
