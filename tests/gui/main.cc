// The GUI tests' program: the toolkit is brought up once, under the X
// server of the test command (xvfb-run), and every test runs on this
// thread. The toolkit's assertions and error messages fail the running
// test instead of opening a dialog.
//
// "gui_tests --screenshots=DIR" writes the look of the dialogs and of the
// gauge as PNG files into DIR instead of running the tests.

#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "screenshots.h"
#include "support/test_toolkit.h"

namespace {

// Errors and warnings of the toolkit fail the test; the rest goes to stderr.
class TestLog : public wxLog {
 protected:
  void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
    if (level <= wxLOG_Warning) {
      ADD_FAILURE() << "toolkit message: " << text.utf8_str();
    } else if (level <= wxLOG_Info) {
      fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string screenshot_dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--screenshots=", 14) == 0) screenshot_dir = argv[i] + 14;
  }
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no X server.
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  if (!tarvo::test::start_test_toolkit(argc, argv)) {
    fprintf(stderr, "cannot start the toolkit (no X server?)\n");
    return 2;
  }
  delete wxLog::SetActiveTarget(new TestLog());
  wxInitAllImageHandlers();
  // Tests close their windows one by one; the last one must not end a loop.
  wxTheApp->SetExitOnFrameDelete(false);

  int result = 0;
  {
    // The tests and their helpers pump this loop; modal dialogs run their own.
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    result = screenshot_dir.empty() ? RUN_ALL_TESTS() : make_screenshots(screenshot_dir);
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
