#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace tarvo::test {

// Runs `call` on a thread and tells whether it returned by itself within
// 10 s. A call still blocked then on opening the FIFO is released by
// opening the FIFO's other end (`release_flags`), so the test fails
// instead of hanging.
template <typename Call>
bool returns_without_a_partner(const std::string& fifo, int release_flags, Call call) {
  std::atomic<bool> done{false};
  std::thread caller([&] {
    call();
    done = true;
  });
  for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool returned = done;
  while (!done) {
    const int fd = open(fifo.c_str(), release_flags | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  caller.join();
  return returned;
}

// `read` does not wait for a writer of the FIFO.
template <typename Read>
bool returns_without_a_writer(const std::string& fifo, Read read) {
  return returns_without_a_partner(fifo, O_WRONLY, read);
}

// `write` does not wait for a reader of the FIFO.
template <typename Write>
bool returns_without_a_reader(const std::string& fifo, Write write) {
  return returns_without_a_partner(fifo, O_RDONLY, write);
}

}  // namespace tarvo::test
