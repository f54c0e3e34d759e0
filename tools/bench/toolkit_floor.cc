// The bare toolkit's floor for the download bench's memory figures: a
// wxWidgets (GTK) program that shows one frame of the installer window's
// size and exits after the given milliseconds (default 1000).
//
// bench_toolkit_floor [MILLISECONDS]

#include <cstdlib>

#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/wx.h>

namespace {

class FloorApp : public wxApp {
 public:
  bool OnInit() override {
    const long milliseconds = argc > 1 ? std::atol(argv[1].utf8_str()) : 1000;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench_toolkit_floor", wxDefaultPosition, wxSize(880, 532));
    frame->Show(true);
    timer.Bind(wxEVT_TIMER, [frame](wxTimerEvent&) { frame->Destroy(); });
    timer.StartOnce(static_cast<int>(milliseconds));
    return true;
  }

 private:
  wxTimer timer;
};

}  // namespace

wxIMPLEMENT_APP(FloorApp);
