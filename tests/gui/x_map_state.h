#pragma once

#include <string>

namespace tarvo::gui {

// Whether the X server itself shows the top-level window of this title:
// its map state, read through a connection of the test's own (IsShown()
// reports only what the toolkit asked for). False when no window of the
// title exists.
bool viewable_on_x(const std::string& title);

}  // namespace tarvo::gui
