#pragma once

// The toolkit brought up for a test program: an application object that
// makes no window of its own, and the toolkit's assertions failing the
// running test instead of opening a dialog. Header only, so that the
// Windows test programs, which build no support library, share it.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

namespace tarvo::test {

class TestToolkitApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

inline void fail_on_toolkit_assert(const wxString& file, int line, const wxString& func, const wxString& cond,
                                   const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_str(), line)
      << "toolkit assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}

// False when the toolkit cannot start (no X server, say).
inline bool start_test_toolkit(int& argc, char** argv) {
  wxApp::SetInstance(new TestToolkitApp());
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return false;
  wxSetAssertHandler(fail_on_toolkit_assert);
  return true;
}

}  // namespace tarvo::test
