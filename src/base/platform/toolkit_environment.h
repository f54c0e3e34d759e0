#pragma once

namespace tarvo::platform {

// Settings the window toolkit reads from the environment when it starts;
// called first thing in main, before the toolkit and before any thread.
// GTK probes for OpenGL as it starts, which loads the graphics driver's
// libraries (tens of MiB, and time) for a window that never draws with GL:
// GDK_GL=disable, unless the user has set GDK_GL (even to nothing).
// Windows has nothing of the kind.
void prepare_toolkit_environment();

}  // namespace tarvo::platform
