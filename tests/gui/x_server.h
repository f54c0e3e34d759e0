#pragma once

#include <string>

#include <wx/gdicmn.h>
#include <wx/image.h>

struct _XDisplay;

// The X server as the tests' own connection sees it, for what the toolkit's
// answers do not tell. UI thread of the tests.
namespace tarvo::gui {

// Whether the X server shows the top-level window of this title (its map
// state; IsShown() reports only what the toolkit asked for). False when no
// window of the title exists.
bool viewable_on_x(const std::string& title);

// The first window of this title at or below `parent` (an X Window id), or
// 0, through the given connection.
unsigned long x_window_by_title(_XDisplay* display, unsigned long parent, const std::string& title);

// The screen's pixels in the rectangle as the server holds them now. The
// toolkit's screen context may hand back an earlier picture of the screen.
wxImage x_screen_pixels(const wxRect& area);

}  // namespace tarvo::gui
