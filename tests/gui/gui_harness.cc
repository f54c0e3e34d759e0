#include "gui_harness.h"

#include <chrono>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/utils.h>
#include <wx/window.h>

// After gtest and the toolkit's headers, whose names X's macros (None,
// Bool) would spoil.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

namespace tarvo::gui {
namespace {

using Clock = std::chrono::steady_clock;

// The paints the toolkit delivered, counted for the painted window and
// every window it lies in.
class Paints : public wxEventFilter {
 public:
  Paints() { wxEvtHandler::AddFilter(this); }

  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_PAINT) {
      for (auto* w = dynamic_cast<wxWindow*>(event.GetEventObject()); w != nullptr; w = w->GetParent()) ++count[w];
    }
    return Event_Skip;
  }

  std::map<wxWindow*, long> count;
};

// Installed for the whole program; the toolkit keeps a pointer to it.
Paints& paints() {
  static Paints* const watch = new Paints();
  return *watch;
}

long paints_in(wxWindow* window) {
  const auto found = paints().count.find(window);
  return found == paints().count.end() ? 0 : found->second;
}

Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// A window of GTK's own, never shown. A property changed on it comes back
// as an event behind every event the X server sent before, which the
// toolkit handles in order: its arrival tells that those were handled,
// whichever window they went to (a disabled one, one outside a dialog's
// grab, a native dialog) and however the toolkit held them (it keeps the
// last motion back until its next frame, and pauses events while it
// draws one).
class Barrier {
 public:
  Barrier() : widget_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    gtk_widget_add_events(widget_, GDK_PROPERTY_CHANGE_MASK);
    gtk_widget_realize(widget_);
    g_signal_connect(widget_, "property-notify-event", G_CALLBACK(&Barrier::Arrived), this);
    window_ = gdk_x11_window_get_xid(gtk_widget_get_window(widget_));
    atom_ = XInternAtom(x_display(), "TARVO_TEST_BARRIER", False);
  }

  // Waits until the toolkit has handled every event sent to it so far.
  void Pass() {
    const long ticket = ++sent_;
    XChangeProperty(x_display(), window_, atom_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&ticket), 1);
    XFlush(x_display());
    EXPECT_TRUE(pump_until([&] { return arrived_ >= ticket; })) << "the toolkit did not catch up with the X server";
  }

 private:
  static gboolean Arrived(GtkWidget*, GdkEventProperty* event, gpointer data) {
    auto* self = static_cast<Barrier*>(data);
    if (gdk_x11_atom_to_xatom(event->atom) == self->atom_) ++self->arrived_;
    return FALSE;
  }

  GtkWidget* widget_;
  ::Window window_ = 0;
  Atom atom_ = 0;
  long sent_ = 0;
  long arrived_ = 0;
};

// Made on first use, for the whole program.
void toolkit_caught_up() {
  static Barrier* const barrier = new Barrier();
  barrier->Pass();
}

bool viewable_on_server(wxWindow* top) {
  GtkWidget* widget = static_cast<GtkWidget*>(top->GetHandle());
  GdkWindow* window = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
  if (window == nullptr) return false;
  XWindowAttributes attributes{};
  return XGetWindowAttributes(x_display(), gdk_x11_window_get_xid(window), &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// When the X server had stamped the last press the harness sent.
Clock::time_point last_press{};

std::chrono::milliseconds double_click_time() {
  gint ms = 400;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &ms, nullptr);
  return std::chrono::milliseconds(ms);
}

// The folder the chooser would hand over if accepted now.
wxString chooser_folder(wxDirDialog& dialog) {
  gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog.GetHandle()));
  const wxString folder = name != nullptr ? wxString::FromUTF8(name) : wxString();
  g_free(name);
  return folder;
}

void send_button(bool down) {
  XTestFakeButtonEvent(x_display(), 1, down ? True : False, CurrentTime);
  XSync(x_display(), False);
  if (down) last_press = Clock::now();
  toolkit_caught_up();
}

}  // namespace

void pump_pending() {
  // Posted events and idle work may queue more of each other; a loop that
  // keeps asking for more is cut off rather than followed for ever.
  for (int round = 0; round < 50; ++round) {
    bool handled = false;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop != nullptr) {
      while (loop->Pending()) {
        loop->Dispatch();
        handled = true;
      }
    }
    if (wxTheApp->HasPendingEvents()) {
      wxTheApp->ProcessPendingEvents();
      handled = true;
    }
    wxTheApp->ProcessIdle();
    if (!handled) return;
  }
}

void pump_events(int milliseconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    pump_pending();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (Clock::now() < end);
}

bool pump_until(const std::function<bool()>& done, int timeout_milliseconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_milliseconds);
  for (;;) {
    pump_pending();
    if (done()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void sync_with_server() {
  // The answer comes after every event the requests caused, which the
  // toolkit then finds queued.
  XSync(x_display(), False);
  pump_pending();
}

void destroy_window(wxWindow* top) {
  top->Destroy();
  EXPECT_TRUE(pump_until([top] { return !wxTheApp->IsScheduledForDestruction(top); }))
      << "the window was not deleted";
}

bool wait_until_on_screen(wxWindow* top) {
  if (!pump_until([top] { return top->IsShownOnScreen() && viewable_on_server(top); })) {
    ADD_FAILURE() << "the X server does not show the window";
    return false;
  }
  return repaint(top);
}

void show_and_settle(wxWindow* top) {
  top->Show(true);
  top->Raise();
  wait_until_on_screen(top);
}

bool repaint(wxWindow* window) {
  const long before = paints_in(window);
  window->Refresh();
  window->Update();
  const bool painted = pump_until([&] { return paints_in(window) > before; });
  EXPECT_TRUE(painted) << "the window was not painted";
  sync_with_server();
  return painted;
}

bool next_frame_drawn(wxWindow* marker) {
  const long before = paints_in(marker);
  marker->RefreshRect(wxRect(0, 0, 1, 1), false);
  const bool drawn = pump_until([&] { return paints_in(marker) > before; });
  EXPECT_TRUE(drawn) << "no frame was drawn";
  return drawn;
}

void pointer_to(const wxPoint& screen_point) {
  XTestFakeMotionEvent(x_display(), -1, screen_point.x, screen_point.y, CurrentTime);
  XSync(x_display(), False);
}

void mouse_move_to(const wxPoint& screen_point) {
  XTestFakeMotionEvent(x_display(), -1, screen_point.x, screen_point.y, CurrentTime);
  toolkit_caught_up();
}

void mouse_move(wxWindow* window, const wxPoint& client_point) { mouse_move_to(window->ClientToScreen(client_point)); }

void mouse_down() {
  // The toolkit pairs presses by the server's stamps, which come no earlier
  // than the requests.
  const auto unpaired = last_press + double_click_time() + std::chrono::milliseconds(10);
  if (Clock::now() < unpaired) pump_until([&] { return Clock::now() >= unpaired; });
  send_button(true);
}

void mouse_up() { send_button(false); }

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
  repaint(window);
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

wxImage screen_showing(wxWindow* top, const std::function<bool(const wxImage&)>& wanted) {
  const tarvo::test::XScreen screen;
  wxImage image;
  pump_until([&] {
    sync_with_server();
    image = screen.capture(top->GetScreenRect());
    return wanted(image);
  });
  return image;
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
    } else if (++grace_ticks_ > 200) {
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
    if (++waiting_ > 400) {
      ADD_FAILURE() << "the folder dialog did not show";
      dialog_->EndModal(wxID_CANCEL);
      dialog_ = nullptr;
    }
    return;
  }
  ++ticks_;
  if (ticks_ == 1) {
    if (!folder_.empty()) dialog_->SetPath(folder_);
    expected_ = folder_;
    if (pointer_ != wxDefaultPosition) pointer_to(pointer_);
  }
  // The chooser takes up a folder asynchronously, and accepting takes what
  // it shows: no folder at all at first.
  const wxString shown_folder = chooser_folder(*dialog_);
  if (accept_ && (shown_folder.empty() || (!expected_.empty() && shown_folder != expected_))) {
    if (ticks_ <= 400) return;
    ADD_FAILURE() << "the folder chooser shows \"" << shown_folder.utf8_string() << "\", not \""
                  << expected_.utf8_string() << "\"";
    accept_ = false;  // accepting no folder would break the toolkit
  }
  wxDirDialog* dialog = dialog_;
  dialog_ = nullptr;
  if (accept_) {
    dialog->GTKOnAccept();
  } else {
    dialog->GTKOnCancel();
  }
}

}  // namespace tarvo::gui
