/*
 * Opens the default X display for the object's life and uses it to find windows, click and capture
 * pixels in tests. Windows are found either among the root's direct children, by exact title or
 * size, or by a depth-first title search over the whole tree. click() fakes pointer events through
 * the XTest extension, and capture() copies an area of the root window into a wxImage. The free
 * functions then inspect such images, for example for a column of blue pixels at x = 440.
 */
#include "support/x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

namespace tarvo::test {

XScreen::XScreen() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) throw std::runtime_error("no X display");
}

XScreen::~XScreen() { XCloseDisplay(display_); }

std::optional<wxRect> XScreen::find_window(const std::string& title) const {
  return find_top_level(&title, nullptr);
}

std::optional<wxRect> XScreen::find_window(const wxSize& size) const { return find_top_level(nullptr, &size); }

// Looks only at the root's direct children that are viewable, comparing by size when one is given
// and by title otherwise; the first match ends the loop. The child list from XQueryTree is freed
// after the loop.
std::optional<wxRect> XScreen::find_top_level(const std::string* title, const wxSize* size) const {
  ::Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<wxRect> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    const wxRect rect(attributes.x, attributes.y, attributes.width, attributes.height);
    if (size != nullptr) {
      if (rect.GetSize() == *size) found = rect;
      continue;
    }
    char* name = nullptr;
    if (XFetchName(display_, children[i], &name) && name != nullptr) {
      if (*title == name) found = rect;
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

unsigned long XScreen::window_by_title(const std::string& title, unsigned long parent) const {
  // A parent of 0 means start at the root. The window itself is checked before its children, depth
  // first, and the first match anywhere wins; a result of 0 means no match.
  const ::Window top = parent != 0 ? parent : DefaultRootWindow(display_);
  char* name = nullptr;
  if (XFetchName(display_, top, &name) != 0 && name != nullptr) {
    const bool match = title == name;
    XFree(name);
    if (match) return top;
  }
  ::Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display_, top, &root, &up, &children, &count) == 0) return 0;
  unsigned long found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) found = window_by_title(title, children[i]);
  if (children != nullptr) XFree(children);
  return found;
}

bool XScreen::viewable(unsigned long window) const {
  // Window 0 is reported as not viewable without asking the server.
  XWindowAttributes attributes{};
  return window != 0 && XGetWindowAttributes(display_, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

void XScreen::click(const wxPoint& screen_point) const {
  // The server has done each step before the next is asked for, so the
  // window's client gets the motion, the press and the release in order.
  XTestFakeMotionEvent(display_, -1, screen_point.x, screen_point.y, 0);
  XSync(display_, False);
  XTestFakeButtonEvent(display_, 1, True, 0);
  XSync(display_, False);
  XTestFakeButtonEvent(display_, 1, False, 0);
  XSync(display_, False);
}

wxImage XScreen::capture(const wxRect& area) const {
  XImage* shot = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y, area.width, area.height,
                           AllPlanes, ZPixmap);
  // When XGetImage returns nothing, the result is an empty image whose IsOk() is false.
  if (shot == nullptr) return wxImage();
  wxImage image(area.width, area.height);
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      const unsigned long value = XGetPixel(shot, x, y);
      // Each channel is the value's bits under that channel's mask, shifted down by 16, 8 and 0
      // bits.
      image.SetRGB(x, y, (value & shot->red_mask) >> 16, (value & shot->green_mask) >> 8, value & shot->blue_mask);
    }
  }
  XDestroyImage(shot);
  return image;
}

bool save_png(const wxImage& image, const std::string& path) {
  // The PNG handler is registered only when absent, so repeated saves do not add it twice.
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler());
  return image.IsOk() && image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

std::optional<Run> longest_run(const wxImage& image, int x,
                               bool (*wanted)(unsigned char, unsigned char, unsigned char)) {
  std::optional<Run> best;
  int start = -1;
  // The loop runs to y == height inclusive, treated as not wanted, so a run reaching the bottom
  // edge is still closed and counted.
  for (int y = 0; y <= image.GetHeight(); ++y) {
    const bool in = y < image.GetHeight() &&
                    wanted(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    if (in && start < 0) start = y;
    if (!in && start >= 0) {
      // Only a strictly longer run replaces the best, so of equal runs the topmost stays. Wanted
      // pixels at rows 2 to 4 and 7 to 8 give the run {2, 4}.
      if (!best || y - 1 - start > best->bottom - best->top) best = Run{start, y - 1};
      start = -1;
    }
  }
  return best;
}

bool install_blue(unsigned char r, unsigned char g, unsigned char b) { return b > 200 && r < 120 && g < 200; }

bool install_button_shown(const wxImage& window) {
  // Column 440 must exist, so narrower images count as no button. The run must span at least 41
  // rows (bottom - top >= 40).
  if (!window.IsOk() || window.GetWidth() <= 440) return false;
  const auto button = longest_run(window, 440, install_blue);
  return button.has_value() && button->bottom - button->top >= 40;
}

}  // namespace tarvo::test
