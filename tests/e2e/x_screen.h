#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>

struct _XDisplay;  // Xlib's Display

namespace tarvo::e2e {

// The X server of $DISPLAY as a user meets it: top-level windows found by
// title, pointer clicks through XTest, the screen's pixels read back. For
// tests that drive another process's window. Throws std::runtime_error
// when there is no display.
class XScreen {
 public:
  XScreen();
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  // Screen rectangle of a viewable top-level window with this title.
  std::optional<wxRect> find_window(const std::string& title) const;
  // The same for the first one of this size (titles that are not Latin-1
  // reach X in another encoding).
  std::optional<wxRect> find_window(const wxSize& size) const;
  void click(const wxPoint& screen_point) const;
  // The pixels shown in the rectangle now.
  wxImage capture(const wxRect& area) const;

 private:
  std::optional<wxRect> find_top_level(const std::string* title, const wxSize* size) const;

  _XDisplay* display_ = nullptr;
};

bool save_png(const wxImage& image, const std::string& path);

// Longest vertical run of pixels in column x for which wanted(r, g, b)
// holds: its top and bottom rows, or nullopt.
struct Run {
  int top, bottom;
};
std::optional<Run> longest_run(const wxImage& image, int x,
                               bool (*wanted)(unsigned char r, unsigned char g, unsigned char b));

// The blue of the install button and of the dialogs' blue buttons.
bool install_blue(unsigned char r, unsigned char g, unsigned char b);
// The set-up page is drawn in this picture of the window: its install
// button (352 x 56, blue) in the middle column.
bool install_button_shown(const wxImage& window);

}  // namespace tarvo::e2e
