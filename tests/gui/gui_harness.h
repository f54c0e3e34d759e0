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
// Each helper waits for the event it needs, never for a fixed time.
namespace tarvo::gui {

// Handles pending toolkit and X events (and idle work, such as deferred
// window deletion) for about the given time. Only for a test that checks
// that nothing happens within a window of time, which it justifies.
void pump_events(int milliseconds);

// Handles what the toolkit has to do now (X events received, posted
// events, idle work such as deferred deletion) until nothing is left.
void pump_pending();

// Pumps until done() holds or the time is up; returns done().
bool pump_until(const std::function<bool()>& done, int timeout_milliseconds = 10000);

// Waits until the X server has carried out every request the toolkit made
// so far, then handles what came back.
void sync_with_server();

// Destroys a top-level window and waits until the toolkit has deleted it.
void destroy_window(wxWindow* top);

// Waits until the X server shows the top-level window and it has been
// painted since; false when that does not happen.
bool wait_until_on_screen(wxWindow* top);

// Shows and raises a top-level window and waits until it is on screen and
// painted.
void show_and_settle(wxWindow* top);

// Asks the window to repaint and waits until it (or a window inside it)
// has been painted and the drawing has reached the X server.
bool repaint(wxWindow* window);

// Waits until the toolkit has drawn a frame after this call: it repaints
// one pixel at the corner of `marker` and waits for that paint. A repaint
// that anything asked for before this call is done by then (the toolkit
// draws all of a window's pending repaints in one frame), so a test can
// tell that a window was not asked to repaint. `marker` must not overlap
// the window the test watches.
bool next_frame_drawn(wxWindow* marker);

// One tick of the timer, delivered to its owner now, as the event loop
// would deliver it.
void fire_timer(const wxTimer& timer);

// Real pointer input, in a window's client coordinates or on the screen.
// Each call waits until the toolkit has handled what it caused. A press
// never makes a double click with the one before: it waits until the
// toolkit's double-click time since that one has passed.
void mouse_move(wxWindow* window, const wxPoint& client_point);
void mouse_move_to(const wxPoint& screen_point);
void mouse_down();
void mouse_up();
void click(wxWindow* window, const wxPoint& client_point);
void click_centre(wxWindow* window);
// Moves the pointer without waiting for the toolkit, which may not be told
// (over a native dialog, or while another window holds a grab): only for
// the X server to have moved it.
void pointer_to(const wxPoint& screen_point);

// The pixels the window shows now, client area only (read from the X
// server after a repaint). Outside a shaped window's shape they are
// undefined.
wxImage capture(wxWindow* window);
// What the screen shows in a top-level window's rectangle (its shape and
// the windows over it included) once it shows what `wanted` looks for; the
// last picture when it never does.
wxImage screen_showing(wxWindow* top, const std::function<bool(const wxImage&)>& wanted);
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
// taking the folder it opened on, when `folder` is empty) and accepting
// once the chooser shows that folder. Before that the pointer moves to
// `pointer` (screen coordinates) when one is given, as it moves to the
// dialog's buttons. The toolkit's modal-dialog hook hands the dialog over;
// a timer acts inside its loop.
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
  wxString expected_;  // the folder the chooser must show before accepting (empty: any)
  int ticks_ = 0;
  int waiting_ = 0;
};

}  // namespace tarvo::gui
