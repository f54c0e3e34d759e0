#include "base/platform/signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace tarvo::platform {
namespace {

// Set on the console's control thread, read by the UI thread.
std::atomic<int> first_stop_signal{0};

// Console stop requests are recorded as the signal numbers the C runtime
// gives them; a program without a console gets none.
BOOL WINAPI record_stop(DWORD event) {
  int signal = 0;
  switch (event) {
    case CTRL_C_EVENT: signal = SIGINT; break;
    case CTRL_BREAK_EVENT: signal = SIGBREAK; break;
    case CTRL_CLOSE_EVENT: signal = SIGTERM; break;
    default: return FALSE;
  }
  int none = 0;
  first_stop_signal.compare_exchange_strong(none, signal);
  // Windows ends the process as soon as a close's handler returns. Held
  // here, this thread gives the stop sequence the grace time Windows
  // allows; the sequence's own exit ends the process, and this thread
  // with it, or Windows does when the time is up.
  if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

bool catch_stop_signals() { return SetConsoleCtrlHandler(record_stop, TRUE) != 0; }

int stop_signal_received() { return first_stop_signal.load(); }

const char* signal_name(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGBREAK: return "SIGBREAK";
    default: return "signal";
  }
}

}  // namespace tarvo::platform
