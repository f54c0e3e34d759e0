#include "base/platform/process.h"

namespace tarvo::platform {

// The same on every platform: each half only says how an end is taken in.
bool Process::is_running() { return data_ && !ended_ && !take_end(false); }

int Process::wait() {
  if (!data_) return -1;
  if (!ended_) (void)take_end(true);
  return code_;
}

}  // namespace tarvo::platform
