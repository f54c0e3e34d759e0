#include "base/platform/signals.h"

#include <signal.h>

#include <atomic>
#include <initializer_list>

namespace tarvo::platform {

namespace {

// Written inside a signal handler: only a lock-free atomic may be touched.
std::atomic<int> first_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

void record_stop(int signal) {
  int none = 0;
  first_stop_signal.compare_exchange_strong(none, signal);
}

// Caught rather than ignored, so that started programs get the default back.
void ignore_broken_pipe(int) {}

bool catch_signal(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Calls interrupted by the signal carry on, as they would without it.
  action.sa_flags = SA_RESTART;
  return sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

bool catch_stop_signals() {
  bool all = catch_signal(SIGPIPE, ignore_broken_pipe);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) all = catch_signal(signal, record_stop) && all;
  return all;
}

int stop_signal_received() { return first_stop_signal.load(); }

const char* signal_name(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
  }
}

}  // namespace tarvo::platform
