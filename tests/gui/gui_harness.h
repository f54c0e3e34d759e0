#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "support/x_screen.h"

class wxDialog;
class wxDirDialog;
class wxWindow;

// Helpers for GUI tests that run under an X server (Xvfb): pumping the
// toolkit's events, real pointer input through XTest, and reading a
// window's pixels back. Everything runs on the test's (the UI) thread.
namespace tarvo::gui {

// Handles pending toolkit and X events (and idle work, such as deferred
// window deletion) for about the given time.
void pump_events(int milliseconds = 30);

// Pumps until done() holds or the time is up; returns done().
bool pump_until(const std::function<bool()>& done, int timeout_milliseconds = 3000);

// Shows and raises a top-level window and waits until it is on screen and
// painted.
void show_and_settle(wxWindow* top);

// One tick of the timer, delivered to its owner now, as the event loop
// would deliver it.
void fire_timer(const wxTimer& timer);

// Real pointer input, in a window's client coordinates. Each call waits for
// the toolkit to deliver what it caused.
void mouse_move(wxWindow* window, const wxPoint& client_point);
void mouse_down();
void mouse_up();
void click(wxWindow* window, const wxPoint& client_point);
void click_centre(wxWindow* window);

// The pixels the window shows now, client area only (read from the X
// server after a repaint).
wxImage capture(wxWindow* window);
using tarvo::test::save_png;

// Colour helpers for pixel checks.
struct Rgb {
  int r, g, b;
};
Rgb pixel(const wxImage& image, int x, int y);
bool near(const Rgb& a, const Rgb& b, int tolerance = 6);

// Runs a modal dialog and feeds it steps from a timer inside its modal
// loop, one step per tick once the dialog is on screen. If the dialog is
// still open after the last step and a grace time, the test fails and the
// dialog is ended with wxID_ABORT, so a test never hangs.
int run_modal(wxDialog& dialog, std::vector<std::function<void()>> steps);

// Answers each folder dialog (wxDirDialog) that opens while it lives, once
// it is on screen, as a user would: Cancel, or choosing `folder` in it (or
// taking the folder it opened on, when `folder` is empty) and accepting.
// Before that the pointer moves to `pointer` (screen coordinates) when one
// is given, as it moves to the dialog's buttons. The toolkit's
// modal-dialog hook hands the dialog over; a timer acts inside its loop.
class DirDialogAnswer : public wxModalDialogHook, public wxTimer {
 public:
  DirDialogAnswer(bool accept, const wxString& folder, const wxPoint& pointer = wxDefaultPosition);
  ~DirDialogAnswer() override;

  int shown = 0;     // dialogs seen
  wxString message;  // of the last one

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;
  void Notify() override;

 private:
  bool accept_;
  wxString folder_;
  wxPoint pointer_;
  wxDirDialog* dialog_ = nullptr;
  int ticks_ = 0;
  int waiting_ = 0;
};

}  // namespace tarvo::gui
