#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>

struct _XDisplay;  // Xlib's Display

namespace tarvo::test {

// The X server of $DISPLAY through a connection of the test's own, for what
// the toolkit's answers do not tell (IsShown() says only what was asked
// for) and for driving another process's window as a user would: windows
// found by title, their map state, pointer clicks through XTest, the
// screen's pixels as the server holds them. Throws std::runtime_error when
// there is no display.
class XScreen {
 public:
  XScreen();
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  _XDisplay* display() const { return display_; }

  // Screen rectangle of a viewable top-level window with this title.
  std::optional<wxRect> find_window(const std::string& title) const;
  // The same for the first one of this size (titles that are not Latin-1
  // reach X in another encoding).
  std::optional<wxRect> find_window(const wxSize& size) const;
  // The first window of this title at any depth below `parent` (an X
  // Window id; 0: the root window), or 0.
  unsigned long window_by_title(const std::string& title, unsigned long parent = 0) const;
  // Whether the server shows the window (its map state).
  bool viewable(unsigned long window) const;
  // The same for the first window of this title; false when there is none.
  bool viewable(const std::string& title) const { return viewable(window_by_title(title)); }
  // Moves the pointer there and presses and releases the left button, each
  // done by the server when this returns; what the window's program makes
  // of it, it does in its own time.
  void click(const wxPoint& screen_point) const;
  // The pixels shown in the rectangle now. The toolkit's screen context
  // may hand back an earlier picture of the screen.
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

}  // namespace tarvo::test
