/*
 * Asks the X server directly, through a fresh Xlib connection for each call, about windows and
 * screen pixels that the toolkit reports only as it believes them. A depth-first title search
 * walks the window tree from a given parent, and both the map-state check and the exported lookup
 * use it. The screen grab copies a rectangle of the root window into a wxImage. Each public call
 * opens and closes its own display, so no state is kept between calls.
 */
#include "x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tarvo::gui {
namespace {

// Pre-order depth-first search: a window's own name is tested before its children, and the loop
// stops at the first child subtree that yields a match. With two windows of one title, the one
// earlier in XQueryTree's order wins.
Window find_by_title(Display* display, Window parent, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, parent, &name) != 0 && name != nullptr) {
    const bool match = title == name;
    XFree(name);
    if (match) return parent;
  }
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  // A failed tree query ends only this branch, returning 0 so that the search goes on among the
  // siblings.
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) found = find_by_title(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

unsigned long x_window_by_title(_XDisplay* display, unsigned long parent, const std::string& title) {
  return find_by_title(display, parent, title);
}

bool viewable_on_x(const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Window window = find_by_title(display, DefaultRootWindow(display), title);
  XWindowAttributes attributes{};
  // Short-circuit order matters here: attributes are read only for a found window, and a failed
  // read counts as not viewable. IsViewable also needs every ancestor mapped, so a mapped child of
  // an unmapped parent reports false.
  const bool viewable = window != 0 && XGetWindowAttributes(display, window, &attributes) != 0 &&
                        attributes.map_state == IsViewable;
  XCloseDisplay(display);
  return viewable;
}

wxImage x_screen_pixels(const wxRect& area) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return wxImage();
  XImage* shot = XGetImage(display, DefaultRootWindow(display), area.x, area.y, area.width,
                           area.height, AllPlanes, ZPixmap);
  wxImage image;
  // A null image, as on a failed grab, leaves the result empty, the same as a failed connection.
  if (shot != nullptr) {
    image.Create(area.width, area.height);
    for (int y = 0; y < area.height; ++y) {
      for (int x = 0; x < area.width; ++x) {
        const unsigned long value = XGetPixel(shot, x, y);
        image.SetRGB(x, y, (value & shot->red_mask) >> 16, (value & shot->green_mask) >> 8,
                     value & shot->blue_mask);
      }
    }
    XDestroyImage(shot);
  }
  XCloseDisplay(display);
  return image;
}

}  // namespace tarvo::gui
