#pragma once

#include <chrono>
#include <thread>

namespace tarvo::test {

// Checks the condition every 50 ms until it holds or the time is up, then
// once more; returns whether it held. For what another process or thread
// brings about, so that a test waits for the event, never a fixed time.
template <typename Condition>
bool poll_until(Condition&& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace tarvo::test
