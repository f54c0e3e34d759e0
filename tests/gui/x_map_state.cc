/*
 * Reports whether an X window with a given title is viewable. It opens its own display connection,
 * searches the window tree depth-first from the root for an exact name match, and reads that
 * window's map state.
 */
#include "x_map_state.h"

#include <X11/Xlib.h>

namespace tarvo::gui {
namespace {

Window find_by_title(Display* display, Window parent, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, parent, &name) != 0 && name != nullptr) {
    const bool match = title == name;
    XFree(name);
    if (match) return parent;
  }
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  // If the tree query fails, the branch counts as not found.
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
  Window found = 0;
  // Each window's name is checked before its children, and the search stops at the first match.
  for (unsigned i = 0; i < count && found == 0; ++i) found = find_by_title(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

bool viewable_on_x(const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Window window = find_by_title(display, DefaultRootWindow(display), title);
  XWindowAttributes attributes{};
  // IsViewable requires the window and all its ancestors to be mapped. A window that is not found
  // gives false.
  const bool viewable = window != 0 && XGetWindowAttributes(display, window, &attributes) != 0 &&
                        attributes.map_state == IsViewable;
  XCloseDisplay(display);
  return viewable;
}

}  // namespace tarvo::gui
