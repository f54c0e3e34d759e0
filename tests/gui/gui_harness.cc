#include "gui_harness.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/uiaction.h>
#include <wx/window.h>

namespace tarvo::gui {
namespace {

using Clock = std::chrono::steady_clock;

void pump_once() {
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (loop != nullptr) {
    while (loop->Pending()) loop->Dispatch();
  }
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessIdle();
}

}  // namespace

void pump_events(int milliseconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    pump_once();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (Clock::now() < end);
}

bool pump_until(const std::function<bool()>& done, int timeout_milliseconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_milliseconds);
  while (!done()) {
    if (Clock::now() >= end) return done();
    pump_events(5);
  }
  return true;
}

void show_and_settle(wxWindow* top) {
  top->Show(true);
  top->Raise();
  pump_until([top] { return top->IsShownOnScreen(); });
  top->Refresh();
  top->Update();
  pump_events(80);
}

void mouse_move(wxWindow* window, const wxPoint& client_point) {
  wxUIActionSimulator sim;
  sim.MouseMove(window->ClientToScreen(client_point));
  pump_events(40);
}

void mouse_down() {
  wxUIActionSimulator sim;
  sim.MouseDown();
  pump_events(40);
}

void mouse_up() {
  wxUIActionSimulator sim;
  sim.MouseUp();
  pump_events(40);
}

void click(wxWindow* window, const wxPoint& client_point) {
  mouse_move(window, client_point);
  mouse_down();
  mouse_up();
}

void click_centre(wxWindow* window) {
  const wxSize size = window->GetClientSize();
  click(window, wxPoint(size.GetWidth() / 2, size.GetHeight() / 2));
}

void fire_timer(const wxTimer& timer) { const_cast<wxTimer&>(timer).Notify(); }

wxImage capture(wxWindow* window) {
  window->Refresh();
  window->Update();
  pump_events(60);
  const wxSize size = window->GetClientSize();
  if (size.GetWidth() <= 0 || size.GetHeight() <= 0) return wxImage();
  // A client DC as the source reads the window's pixels back from the X
  // server, child controls included (they share its native window).
  wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
  {
    wxMemoryDC memory(bitmap);
    wxClientDC client(window);
    memory.Blit(0, 0, size.GetWidth(), size.GetHeight(), &client, 0, 0);
  }
  return bitmap.ConvertToImage();
}

Rgb pixel(const wxImage& image, int x, int y) {
  return Rgb{image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

namespace {

// Feeds the steps to the modal loop from a repeating timer.
class ModalDriver : public wxTimer {
 public:
  ModalDriver(wxDialog& dialog, std::vector<std::function<void()>> steps)
      : dialog_(dialog), steps_(std::move(steps)) {}

  void Notify() override {
    if (busy_) return;  // a step pumps events, and with them this timer
    busy_ = true;
    if (!dialog_.IsModal()) {
      busy_ = false;
      return;
    }
    if (!dialog_.IsShownOnScreen()) {
      busy_ = false;
      return;
    }
    if (next_ < steps_.size()) {
      steps_[next_++]();
    } else if (++grace_ticks_ > 40) {
      ADD_FAILURE() << "the dialog was still open after its last step";
      Stop();
      dialog_.EndModal(wxID_ABORT);
    }
    busy_ = false;
  }

 private:
  wxDialog& dialog_;
  std::vector<std::function<void()>> steps_;
  size_t next_ = 0;
  int grace_ticks_ = 0;
  bool busy_ = false;
};

}  // namespace

int run_modal(wxDialog& dialog, std::vector<std::function<void()>> steps) {
  ModalDriver driver(dialog, std::move(steps));
  driver.Start(50);
  const int result = dialog.ShowModal();
  driver.Stop();
  return result;
}

DirDialogAnswer::DirDialogAnswer(bool accept, const wxString& folder, const wxPoint& pointer)
    : accept_(accept), folder_(folder), pointer_(pointer) {
  Register();
  Start(50);
}

DirDialogAnswer::~DirDialogAnswer() {
  Stop();
  Unregister();
}

int DirDialogAnswer::Enter(wxDialog* dialog) {
  dialog_ = dynamic_cast<wxDirDialog*>(dialog);
  if (dialog_ == nullptr) return wxID_NONE;
  ++shown;
  message = dialog_->GetMessage();
  ticks_ = 0;
  waiting_ = 0;
  return wxID_NONE;
}

void DirDialogAnswer::Exit(wxDialog*) { dialog_ = nullptr; }

void DirDialogAnswer::Notify() {
  if (dialog_ == nullptr) return;
  if (!dialog_->IsShownOnScreen()) {
    // Never on screen: end it rather than hang the test.
    if (++waiting_ > 100) {
      ADD_FAILURE() << "the folder dialog did not show";
      dialog_->EndModal(wxID_CANCEL);
      dialog_ = nullptr;
    }
    return;
  }
  ++ticks_;
  if (ticks_ == 1 && !folder_.empty()) dialog_->SetPath(folder_);
  if (ticks_ == 1 && pointer_ != wxDefaultPosition) wxUIActionSimulator().MouseMove(pointer_);
  // The chooser changes folder asynchronously; give it a few ticks.
  if (ticks_ < 6) return;
  wxDirDialog* dialog = dialog_;
  dialog_ = nullptr;
  if (accept_) {
    dialog->GTKOnAccept();
  } else {
    dialog->GTKOnCancel();
  }
}

}  // namespace tarvo::gui
