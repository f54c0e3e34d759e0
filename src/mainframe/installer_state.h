#pragma once

#include <cstdint>

// How far the install got; the process exit code after a normal run.
// UI thread only: written by the progress page, read by the frame and the
// application after its event loop.
enum InstallerState : std::int32_t {
  STATE_IDLE = 0,
  STATE_DOWNLOADING = 1,
  STATE_DOWNLOAD_FAILED = 2,
  STATE_INSTALLING = 3,
  STATE_INSTALL_OK = 4,
  STATE_INSTALL_FAILED = 5,
};

extern std::int32_t g_state;
