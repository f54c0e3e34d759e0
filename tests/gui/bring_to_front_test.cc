/*
 * Tests bring_to_front_and_center against a real X server that runs no window manager. show_frame
 * opens a frame with a unique title and waits until X reports it viewable. minimise iconizes the
 * frame and unmaps its X window itself. The tests then read the window's origin straight from the
 * server and compare it with a centred position computed from the work area. TearDown destroys the
 * frame and waits until wx and the server have both let it go. The error test needs no fixture or
 * X window.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "mainframe/window_placement.h"
#include "support/log_capture.h"
#include "support/x_screen.h"

namespace {

// The test server runs no window manager, so the test does the manager's
// part of minimising (unmapping the window) itself, and looks at the
// window through its own X connection.
class BringToFront : public ::testing::Test {
 protected:
  // With no frame shown there is nothing to wait for. Otherwise the wait ends only once wx no
  // longer holds the frame for deferred deletion and the server no longer lists a window with this
  // title.
  void TearDown() override {
    if (frame == nullptr) return;
    wxFrame* const gone = frame;
    frame->Destroy();
    EXPECT_TRUE(pump_until([&] { return !wxTheApp->IsScheduledForDestruction(gone) && screen.window_by_title(title) == 0; }))
        << "the window was not deleted";
  }

  // Yields to wx before each check, so pending events and deletions are processed; done() runs at
  // least once, and false means the deadline passed first.
  static bool pump_until(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      wxYield();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void show_frame(const wxSize& size) {
    // The process id and test name keep the title unique, so window_by_title cannot match another
    // window.
    title = "bring-to-front " + std::to_string(getpid()) + " " +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    frame = new wxFrame(nullptr, wxID_ANY, title, wxPoint(7, 9), size);
    frame->Show();
    ASSERT_TRUE(pump_until([this] { return (window = screen.window_by_title(title)) != 0 && viewable(); }));
  }

  bool viewable() { return screen.viewable(window); }

  wxPoint x_position() {
    int x = 0, y = 0;
    Window child = 0;
    // Translating the window's origin to the root gives the position the server holds, not wx's
    // cached one.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y};
  }

  void minimise() {
    frame->Iconize(true);
    XUnmapWindow(display, window);
    // Flushes so the unmap reaches the server before the polling below.
    XFlush(display);
    ASSERT_TRUE(pump_until([this] { return frame->IsIconized() && !viewable(); }));
  }

  // Where the window belongs: centred on the work area, halves truncated.
  wxPoint centred() const {
    const wxRect area = wxDisplay(frame).GetClientArea();
    const wxSize size = frame->GetSize();
    // Example with a 1024 x 768 work area at 0,0 and a 401 x 303 frame: (1024-401)/2 = 311 and
    // (768-303)/2 = 232.
    return {area.x + (area.width - size.x) / 2, area.y + (area.height - size.y) / 2};
  }

  tarvo::test::XScreen screen;
  Display* const display = screen.display();
  wxFrame* frame = nullptr;
  std::string title;
  Window window = 0;
};

TEST_F(BringToFront, MinimisedFrameIsRestoredAndCentredOnTheWorkArea) {
  show_frame(wxSize(401, 303));
  minimise();

  bring_to_front_and_center(frame);

  const wxPoint expected = centred();
  // The expected spot must differ from the starting point (7, 9); otherwise a frame that never
  // moved would pass.
  EXPECT_NE(expected, wxPoint(7, 9));
  EXPECT_TRUE(pump_until([&] { return viewable() && x_position() == expected; }))
      << "at " << x_position().x << "," << x_position().y << ", expected " << expected.x << "," << expected.y;
  EXPECT_FALSE(frame->IsIconized());
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(frame->GetPosition(), expected);
}

// A frame larger than the work area by an odd amount: the halves truncate
// toward zero, which lands on -1, a real position.
TEST_F(BringToFront, LargerFrameOverhangsEvenly) {
  const wxRect area = wxDisplay(0u).GetClientArea();
  show_frame(wxSize(area.width + 3, area.height + 3));
  ASSERT_EQ(frame->GetSize(), wxSize(area.width + 3, area.height + 3)) << "the server did not take the size";

  bring_to_front_and_center(frame);

  // (width - (width+3))/2 = -3/2, which truncates to -1, so both coordinates are one pixel before
  // the work area.
  const wxPoint expected(area.x - 1, area.y - 1);
  EXPECT_EQ(centred(), expected);
  EXPECT_TRUE(pump_until([&] { return x_position() == expected; }))
      << "at " << x_position().x << "," << x_position().y;
}

TEST(BringToFrontErrors, NullAndUncreatedWindowsAreLoggedAndLeftAlone) {
  tarvo::test::LogCapture log;
  bring_to_front_and_center(nullptr);
  auto* uncreated = new wxFrame;
  bring_to_front_and_center(uncreated);
  // The frame was never created, so the call must not show it.
  EXPECT_FALSE(uncreated->IsShown());
  delete uncreated;
  const std::string text = log.text();
  EXPECT_NE(text.find("[ERROR] bring_to_front_and_center window is null\r\n"), std::string::npos);
  EXPECT_NE(text.find("[ERROR] bring_to_front_and_center is not window\r\n"), std::string::npos);
}

}  // namespace
