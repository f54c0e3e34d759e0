#pragma once

namespace tarvo::platform {

// Makes a child window leave out the siblings stacked above it when it
// paints, so that small controls laid over a page stay visible. Windows
// paints overlapping siblings over each other unless the lower one clips
// them (WS_CLIPSIBLINGS), which the toolkit never asks for; GTK stacks them
// by itself, so POSIX has nothing to do. native_window: the toolkit's
// handle of the window (an HWND there). UI thread.
void clip_siblings_above(void* native_window);

}  // namespace tarvo::platform
