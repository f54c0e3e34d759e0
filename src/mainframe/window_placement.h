#pragma once

class wxWindow;

// Restores a minimised window, brings it to the front without keeping it
// on top, and centres it on the work area of the display it is on. A null
// or not yet created window is logged (ERROR) and left alone.
// UI thread only.
void bring_to_front_and_center(wxWindow* window);
