#pragma once

#include <string>

// Writes PNG pictures of the three message-dialog kinds, of the gauge at 0,
// 37 and 100 percent, of the transparent controls on the window's
// background, of the set-up page (collapsed, refusing a folder, after a
// cancelled folder dialog, open), of the progress page (during a download
// and after a failure) and of the window on its failed progress page into
// the folder, as the X server shows them. Every picture comes from the
// resource folder next to the program, whatever the current folder.
// Returns the process exit code (0: all written).
int make_screenshots(const std::string& folder);
