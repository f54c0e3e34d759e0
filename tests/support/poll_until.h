#pragma once

#include <chrono>
#include <thread>

namespace tarvo::test {

// Checks the condition every `every` until it holds or the time is up,
// then once more; returns whether it held. For what another process or thread
// brings about, so that a test waits for the event, never a fixed time.
template <typename Condition>
bool poll_until(Condition&& done, std::chrono::milliseconds limit,
                std::chrono::milliseconds every = std::chrono::milliseconds(50)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace tarvo::test
