// Clicks the install button of the installer's set-up page, for the window
// run of the download bench: finds the top-level window by its title on
// $DISPLAY, waits until the page is drawn (the install button's blue,
// 40 pixels or more high, in the window's middle column) and clicks it
// through XTest. Exits 0 after the click, 1 when nothing to click turns up
// within 30 seconds. With --no-click it exits 0 as soon as the page is
// drawn, for timing the first paint (tools/bench/first_paint.py).
//
// bench_click_install [--no-click] TITLE

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr int kColumn = 440;  // the window's middle: the install button's

bool install_blue(unsigned long pixel, const XImage* image) {
  const unsigned long r = (pixel & image->red_mask) >> 16, g = (pixel & image->green_mask) >> 8,
                      b = pixel & image->blue_mask;
  return b > 200 && r < 120 && g < 200;
}

bool find_window(Display* display, const std::string& title, XWindowAttributes* found) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return false;
  bool ok = false;
  for (unsigned int i = 0; i < count && !ok; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (title == name) {
        *found = attributes;
        ok = true;
      }
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return ok;
}

// The middle row of the longest blue run in the window's middle column, or -1.
int button_row(Display* display, const XWindowAttributes& window) {
  XImage* column = XGetImage(display, DefaultRootWindow(display), window.x + kColumn, window.y, 1,
                             static_cast<unsigned int>(window.height), AllPlanes, ZPixmap);
  if (column == nullptr) return -1;
  int best_top = -1, best_length = 0, top = -1;
  for (int y = 0; y <= window.height; ++y) {
    const bool in = y < window.height && install_blue(XGetPixel(column, 0, y), column);
    if (in && top < 0) top = y;
    if (!in && top >= 0) {
      if (y - top > best_length) {
        best_length = y - top;
        best_top = top;
      }
      top = -1;
    }
  }
  XDestroyImage(column);
  return best_length >= 40 ? best_top + best_length / 2 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool click = !(argc == 3 && std::string(argv[1]) == "--no-click");
  if (argc != 2 && click) {
    std::fprintf(stderr, "usage: bench_click_install [--no-click] TITLE\n");
    return 2;
  }
  const std::string title = argv[argc - 1];
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "bench_click_install: no X display\n");
    return 1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int row = -1;
  XWindowAttributes window{};
  while (row < 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(click ? 50 : 10));
    if (find_window(display, title, &window)) row = button_row(display, window);
  }
  if (row >= 0 && click) {
    XTestFakeMotionEvent(display, -1, window.x + kColumn, window.y + row, 0);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    XTestFakeButtonEvent(display, 1, True, 0);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    XTestFakeButtonEvent(display, 1, False, 0);
    XFlush(display);
  }
  XCloseDisplay(display);
  return row >= 0 ? 0 : 1;
}
