#pragma once

namespace tarvo::platform {

// Stop requests from outside the program (SIGTERM, SIGINT and SIGHUP here)
// would end the process on the spot, in the middle of a download or an
// install. catch_stop_signals takes them away from their default action and
// only records them; the UI thread asks stop_signal_received and ends the
// program through its own stop sequence. A write to a closed pipe or socket
// then fails with an error instead of ending the process (the download
// engine relies on that). Programs started later begin with the default
// actions, since exec resets caught signals. Windows: a console's Ctrl+C,
// Ctrl+Break and close come as SIGINT, SIGBREAK and SIGTERM; Windows ends
// the process a few seconds after a close whatever it does, so the stop
// sequence has that long.
//
// Call once, early, on the main thread; false when a handler cannot be
// installed (the signals then keep their previous actions).
[[nodiscard]] bool catch_stop_signals();

// The first stop request since catch_stop_signals, as its signal number, or
// 0 when none came. Any thread; never blocks.
[[nodiscard]] int stop_signal_received();

// "SIGTERM", "SIGINT", "SIGHUP", or "signal" for any other number.
[[nodiscard]] const char* signal_name(int signal);

}  // namespace tarvo::platform
