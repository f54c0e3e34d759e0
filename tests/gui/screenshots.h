#pragma once

#include <string>

// Writes PNG pictures of the three message-dialog kinds, of the gauge at 0,
// 37 and 100 percent, of the transparent controls on the window's
// background, of the set-up page (collapsed, refusing a folder, open) and
// of the progress page (during a download and after a failure) into the
// folder, as the X server shows them. The dialog's pictures are read from
// the current folder's resource/. Returns the process exit code (0: all
// written).
int make_screenshots(const std::string& folder);
