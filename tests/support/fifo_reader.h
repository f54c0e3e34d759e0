#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace tarvo::test {

// Runs `read` on a thread and tells whether it returned by itself within
// 10 s. A read still blocked on the FIFO then (opening it without a writer)
// is released by opening the FIFO's writing end, so the test fails instead
// of hanging.
template <typename Read>
bool returns_without_a_writer(const std::string& fifo, Read read) {
  std::atomic<bool> done{false};
  std::thread reader([&] {
    read();
    done = true;
  });
  for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool returned = done;
  while (!done) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  return returned;
}

}  // namespace tarvo::test
