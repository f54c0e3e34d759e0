#pragma once

namespace tarvo::platform {

// Makes a child window leave out the siblings stacked above it when it
// paints, so that small controls laid over a page stay visible. Windows
// paints overlapping siblings over each other unless the lower one clips
// them (WS_CLIPSIBLINGS), which the toolkit never asks for; GTK stacks them
// by itself, so POSIX has nothing to do. native_window: the toolkit's
// handle of the window (an HWND there). UI thread.
void clip_siblings_above(void* native_window);

// Makes a top-level window ignore the system's close command (Alt+F4, the
// taskbar's close). On Windows it is answered before the toolkit sees it,
// which would turn it into a close event; GTK's close request already
// arrives as a close event, which the window refuses itself, so POSIX has
// nothing to do. native_window: as above. UI thread.
void refuse_system_close(void* native_window);

}  // namespace tarvo::platform
