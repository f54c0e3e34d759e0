#include "mainframe/main_frame.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/eventfilter.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "base/config/global_config.h"
#include "component/common_dialog/common_dialog.h"
#include "component/custom_gauge.h"
#include "component/imagecarouselpanel/image_carousel_panel.h"
#include "component/transparent_bitmap_button.h"
#include "component/transparent_check_box.h"
#include "component/transparent_text.h"
#include "downloadpanel/download_panel.h"
#include "downloadpanel/finish_panel.h"
#include "gui_harness.h"
#include "support/x_screen.h"
#include "mainframe/custom_event.h"
#include "mainframe/installer_state.h"
#include "setpanel/set_panel.h"
#include "base/system/system_helpers.h"
#include "support/analytics_events.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

// Positions in failure messages.
void PrintTo(const wxPoint& point, std::ostream* out) { *out << "(" << point.x << ", " << point.y << ")"; }

namespace tarvo::gui {
namespace {

using tarvo::test::TestServer;

template <typename Page>
Page* page_of(wxWindow* frame) {
  for (wxWindow* child : frame->GetChildren()) {
    if (auto* page = dynamic_cast<Page*>(child)) return page;
  }
  return nullptr;
}

// Answers the message dialogs that the frame opens (with or without the
// frame as parent): each step runs once a modal CommonDialog is on screen,
// from a timer inside its modal loop, one step per tick.
class DialogAnswerer : public wxTimer {
 public:
  explicit DialogAnswerer(std::vector<std::function<void(CommonDialog&)>> steps)
      : steps_(std::move(steps)) {
    Start(50);
  }
  ~DialogAnswerer() override { Stop(); }

  void Notify() override {
    if (busy_ || next_ >= steps_.size()) return;
    CommonDialog* dialog = OpenDialog();
    if (dialog == nullptr) return;
    busy_ = true;
    ++opened_;
    steps_[next_++](*dialog);
    busy_ = false;
  }

  size_t steps_done() const { return next_; }
  // Ticks that found a dialog open.
  int opened() const { return opened_; }

  static CommonDialog* OpenDialog() {
    for (wxWindow* top : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<CommonDialog*>(top);
      if (dialog != nullptr && dialog->IsModal() && dialog->IsShownOnScreen()) return dialog;
    }
    return nullptr;
  }

 private:
  std::vector<std::function<void(CommonDialog&)>> steps_;
  size_t next_ = 0;
  int opened_ = 0;
  bool busy_ = false;
};

// The corner button's glyph is drawn: some pixel of its square is dark.
bool glyph_shown(const wxImage& image, const wxRect& square) {
  for (int y = square.GetTop(); y <= square.GetBottom(); ++y) {
    for (int x = square.GetLeft(); x <= square.GetRight(); ++x) {
      const Rgb p = pixel(image, x, y);
      if (p.r + p.g + p.b < 3 * 170) return true;
    }
  }
  return false;
}

// Counts the paint events each window receives while it lives.
class PaintCounter : public wxEventFilter {
 public:
  PaintCounter() { wxEvtHandler::AddFilter(this); }
  ~PaintCounter() override { wxEvtHandler::RemoveFilter(this); }
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_PAINT) ++paints_[event.GetEventObject()];
    return Event_Skip;
  }
  int of(wxWindow* window) const {
    const auto found = paints_.find(window);
    return found == paints_.end() ? 0 : found->second;
  }

 private:
  std::map<wxObject*, int> paints_;
};

// Counts the ticks of the silent run's watch on the frame.
class WatchTicks : public wxEventFilter {
 public:
  WatchTicks() { wxEvtHandler::AddFilter(this); }
  ~WatchTicks() override { wxEvtHandler::RemoveFilter(this); }
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_TIMER && event.GetId() == ID_SILENT_WATCH_TIMER) ++count;
    return Event_Skip;
  }
  int count = 0;
};

// The set-up page's "安装即同意" text.
wxWindow* agreement_text(wxWindow* set_page) {
  for (wxWindow* child : set_page->GetChildren()) {
    auto* text = dynamic_cast<TransparentText*>(child);
    if (text != nullptr && text->m_label == wxString::FromUTF8("安装即同意")) return text;
  }
  return nullptr;
}

// A dialog opened by a press on the close button opens while the button is
// still held (the picture buttons act on press), so it is released first.
void press(CommonDialog& dialog, int id) {
  mouse_up();
  wxWindow* button = dialog.FindWindow(id);
  ASSERT_NE(button, nullptr) << id;
  click_centre(button);
}

// The frame under test talks to a local analytics sink and installs into a
// temporary data folder.
class MainFrameTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer();
    tarvo::test::Route sink;
    sink.path = "/api/analytics";
    sink.body = "{}";
    server_->add_route(sink);
    config_dir_ = new tarvo::test::TempDir();
    tarvo::test::write_file(config_dir_->file("config_def.json"),
                            R"({"common": {"channel": "official", "analytics_host": "127.0.0.1:)" +
                                std::to_string(server_->port()) + R"("}, "win": {}})");
    ASSERT_TRUE(GlobalConfig::GetInstance()->Init(config_dir_->file("config_def.json"), {}));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    delete config_dir_;
    config_dir_ = nullptr;
  }

  void SetUp() override {
    env_.set("XDG_DATA_HOME", data_.path());
    g_state = STATE_IDLE;
    server_->clear_requests();
  }

  void TearDown() override {
    if (frame_) {
      frame_->Hide();
      frame_->Destroy();
    }
    pump_until([this] { return !frame_; });
    g_state = STATE_IDLE;
  }

  MainFrame* MakeFrame() {
    auto* frame = new MainFrame(wxString::FromUTF8("TarvoSkorvelInstaller"));
    frame_ = frame;
    EXPECT_TRUE(wait_until_on_screen(frame));
    return frame;
  }

  static std::vector<std::string> Events() { return tarvo::test::analytics_events(*server_); }

  // An install request that the folder rules refused: the set-up page is
  // still up with why, and nothing started.
  static void ExpectInvalidFolderOnTheSetUpPage(MainFrame* frame) {
    auto* set_page = page_of<SetPanel>(frame);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(set_page->IsShown());
    EXPECT_FALSE(page_of<DownloadPanel>(frame)->IsShown());
    EXPECT_EQ(set_page->TipText()->m_label, wxString::FromUTF8("安装目录无效"));
    EXPECT_FALSE(set_page->InstallButton()->IsEnabled());
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(g_state, STATE_IDLE);
  }

  TransparentBitmapButton* Button(int id) {
    return dynamic_cast<TransparentBitmapButton*>(frame_->FindWindow(id));
  }

  bool Destroyed(int timeout_ms = 2000) {
    return pump_until([this] { return !frame_; }, timeout_ms);
  }

  static TestServer* server_;
  static tarvo::test::TempDir* config_dir_;
  tarvo::test::TempDir data_;
  tarvo::test::ScopedEnv env_;
  wxWeakRef<wxFrame> frame_;
};

TestServer* MainFrameTest::server_ = nullptr;
tarvo::test::TempDir* MainFrameTest::config_dir_ = nullptr;

TEST_F(MainFrameTest, BuiltCentredShownWithTheSetUpPageAndRoundedCorners) {
  MainFrame* frame = MakeFrame();
  EXPECT_EQ(frame->GetSize(), wxSize(880, 532));
  EXPECT_EQ(frame->GetClientSize(), wxSize(880, 532));
  EXPECT_EQ(frame->GetTitle(), "TarvoSkorvelInstaller");
  EXPECT_EQ(frame->GetName(), "frame");
  EXPECT_TRUE(frame->HasFlag(wxFRAME_SHAPED));
  EXPECT_TRUE(frame->IsShown());
  EXPECT_TRUE(tarvo::test::XScreen().viewable("TarvoSkorvelInstaller"));
  const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
  EXPECT_NEAR(frame->GetPosition().x, (screen.width - 880) / 2, 1);
  EXPECT_NEAR(frame->GetPosition().y, (screen.height - 532) / 2, 1);

  auto* set_page = page_of<SetPanel>(frame);
  auto* progress_page = page_of<DownloadPanel>(frame);
  auto* finish_page = page_of<FinishPanel>(frame);
  ASSERT_TRUE(set_page && progress_page && finish_page);
  EXPECT_TRUE(set_page->IsShown());
  EXPECT_FALSE(progress_page->IsShown());
  EXPECT_FALSE(finish_page->IsShown());
  EXPECT_EQ(set_page->GetRect(), wxRect(0, 0, 880, 532));
  EXPECT_TRUE(set_page->HasFlag(wxTRANSPARENT_WINDOW));

  EXPECT_EQ(Button(ID_MINIMIZE_BUTTON)->GetRect(), wxRect(880 - 68, 18, 16, 16));
  EXPECT_EQ(Button(ID_CLOSE_BUTTON)->GetRect(), wxRect(880 - 34, 18, 16, 16));
  EXPECT_TRUE(Button(ID_CLOSE_BUTTON)->IsShown());
  EXPECT_EQ(Events(), std::vector<std::string>{"start"});

  // The corners outside the rounded rectangle are not part of the window:
  // the screen shows the X server's black root there.
  const wxPoint corners[] = {wxPoint(1, 1), wxPoint(878, 1), wxPoint(1, 530), wxPoint(878, 530)};
  auto black = [](const wxImage& image, const wxPoint& at) { return near(pixel(image, at.x, at.y), Rgb{0, 0, 0}, 10); };
  auto surface = [](const wxImage& image) { return near(pixel(image, 440, 520), Rgb{255, 255, 255}, 12); };
  auto glyphs = [](const wxImage& image) {
    return glyph_shown(image, wxRect(880 - 68, 18, 16, 16)) && glyph_shown(image, wxRect(880 - 34, 18, 16, 16));
  };
  const wxImage image = screen_showing(frame, [&](const wxImage& shown) {
    for (const wxPoint& corner : corners) {
      if (!black(shown, corner)) return false;
    }
    return surface(shown) && glyphs(shown);
  });
  for (const wxPoint& corner : corners) EXPECT_TRUE(black(image, corner)) << corner.x << "," << corner.y;
  EXPECT_TRUE(surface(image)) << "the window's own surface";
  // The buttons are drawn over the page that fills the window.
  EXPECT_TRUE(glyphs(image));
}

TEST_F(MainFrameTest, CloseButtonHidesAndReturnsByTheTableOfShowAndForce) {
  MainFrame* frame = MakeFrame();
  auto* minimize = Button(ID_MINIMIZE_BUTTON);
  auto* close = Button(ID_CLOSE_BUTTON);
  struct Step {
    bool show, force;
    bool close_shown;
    int minimize_x;
  } steps[] = {
      {false, false, false, 880 - 34},  // hidden: minimise takes its place
      {false, false, false, 880 - 34},  // twice: no change
      {true, false, false, 880 - 34},   // show without force does nothing while hidden
      {true, true, true, 880 - 68},     // forced back
      {true, false, true, 880 - 68},    // shown stays shown
      {false, true, false, 880 - 34},
  };
  for (const Step& s : steps) {
    frame->ShowCloseButton(s.show, s.force);
    EXPECT_EQ(close->IsShown(), s.close_shown) << s.show << s.force;
    EXPECT_EQ(minimize->GetPosition(), wxPoint(s.minimize_x, 18)) << s.show << s.force;
    EXPECT_EQ(close->GetPosition(), wxPoint(880 - 34, 18));
  }

  // Shown again, the close button is drawn in its normal look even if the
  // pointer left it while it was hidden; the same for ResetButtonHover.
  frame->ShowCloseButton(true, true);
  close->m_hover = true;
  minimize->m_hover = true;
  frame->ShowCloseButton(true, false);
  frame->ResetButtonHover();
  EXPECT_TRUE(pump_until([&] { return !close->m_hover && !minimize->m_hover; }))
      << close->m_hover << minimize->m_hover;
}

TEST_F(MainFrameTest, ResizeGrowsAndShrinksAtTheBottomEdge) {
  MainFrame* frame = MakeFrame();
  const wxPoint top_left = frame->GetPosition();
  auto* set_page = page_of<SetPanel>(frame);
  frame->Resize(true);
  EXPECT_TRUE(pump_until([&] { return set_page->GetSize() == wxSize(880, 568); }));
  EXPECT_EQ(frame->GetSize(), wxSize(880, 568));
  EXPECT_EQ(frame->GetPosition(), top_left);
  EXPECT_EQ(set_page->GetSize(), wxSize(880, 568));
  EXPECT_EQ(Button(ID_CLOSE_BUTTON)->GetPosition(), wxPoint(846, 18));
  frame->Resize(false);
  EXPECT_TRUE(pump_until([&] { return set_page->GetSize() == wxSize(880, 532); }));
  EXPECT_EQ(frame->GetSize(), wxSize(880, 532));
  EXPECT_EQ(frame->GetPosition(), top_left);
  EXPECT_EQ(set_page->GetSize(), wxSize(880, 532));
}

TEST_F(MainFrameTest, DraggingThePageMovesTheWindowByTheMousesMovement) {
  MainFrame* frame = MakeFrame();
  auto* set_page = page_of<SetPanel>(frame);
  const wxPoint start = frame->GetPosition();
  // A spot of the page that no control covers.
  const wxPoint grip(12, 300);
  mouse_move(set_page, grip);
  mouse_down();
  EXPECT_TRUE(set_page->HasCapture());
  for (int i = 1; i <= 4; ++i) mouse_move_to(frame->GetPosition() + grip + wxPoint(10, 5));
  mouse_up();
  EXPECT_EQ(frame->GetPosition(), start + wxPoint(40, 20));
  EXPECT_FALSE(set_page->HasCapture());

  // Motion without a press does not move it.
  const wxPoint after = frame->GetPosition();
  mouse_move(set_page, grip + wxPoint(30, 30));
  EXPECT_EQ(frame->GetPosition(), after);
}

// Presses on the controls of the pages, from the pointer.
TEST_F(MainFrameTest, PressesOnTheControlsOfAPageDoNotDragTheWindow) {
  MainFrame* frame = MakeFrame();
  auto* set_page = page_of<SetPanel>(frame);
  auto* progress_page = page_of<DownloadPanel>(frame);
  // Drags with the left button from the middle of the window, 30 pixels
  // right and down in three steps; returns how far the window moved.
  auto drag_from = [&](wxWindow* window) {
    const wxPoint start = frame->GetPosition();
    mouse_move(window, wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2));
    mouse_down();
    const wxPoint grip = wxGetMousePosition();
    for (int i = 1; i <= 3; ++i) mouse_move_to(grip + wxPoint(10 * i, 10 * i));
    mouse_up();
    return frame->GetPosition() - start;
  };

  wxWindow* agreement = agreement_text(set_page);
  ASSERT_NE(agreement, nullptr);
  EXPECT_EQ(drag_from(agreement), wxPoint(0, 0)) << "agreement text";
  EXPECT_FALSE(agreement->HasCapture() || set_page->HasCapture());

  send_custom_event(set_page, EVT_INSTALL);
  EXPECT_TRUE(pump_until([&] { return progress_page->IsShownOnScreen(); }));
  sync_with_server();  // the page's windows are mapped where the pointer goes
  struct Control {
    wxWindow* window;
    const char* name;
  } controls[] = {
      {progress_page->GetCarousel(), "carousel"},
      {progress_page->GetProgressText(), "progress text"},
      {progress_page->GetGauge(), "gauge"},
  };
  for (const Control& c : controls) EXPECT_EQ(drag_from(c.window), wxPoint(0, 0)) << c.name;
}

// GTK passes a press that a control leaves unhandled on to the window
// below it, so the page's handlers can see presses that lie on a control:
// those start no drag; the page's own empty surface does.
TEST_F(MainFrameTest, PressesHandedUpFromAControlDoNotDragTheWindow) {
  MainFrame* frame = MakeFrame();
  auto* set_page = page_of<SetPanel>(frame);
  auto* progress_page = page_of<DownloadPanel>(frame);
  // The press, motion and release as the page's handlers receive them, at
  // a point of the page; returns how far the window moved.
  auto drag_at = [&](wxWindow* page, const wxPoint& point) {
    const wxPoint start = frame->GetPosition();
    mouse_move(page, point);
    auto send = [page](wxEventType type, const wxPoint& at, bool left_down) {
      wxMouseEvent event(type);
      event.SetEventObject(page);
      event.SetPosition(at);
      event.m_leftDown = left_down;
      page->GetEventHandler()->ProcessEvent(event);
    };
    send(wxEVT_LEFT_DOWN, point, true);
    send(wxEVT_MOTION, point + wxPoint(30, 30), true);
    send(wxEVT_LEFT_UP, point + wxPoint(30, 30), false);
    pump_pending();
    EXPECT_FALSE(page->HasCapture());
    return frame->GetPosition() - start;
  };
  auto centre_of = [](wxWindow* control) {
    return control->GetPosition() + wxPoint(control->GetSize().x / 2, control->GetSize().y / 2);
  };

  wxWindow* agreement = agreement_text(set_page);
  ASSERT_NE(agreement, nullptr);
  EXPECT_EQ(drag_at(set_page, centre_of(agreement)), wxPoint(0, 0)) << "agreement text";
  EXPECT_EQ(drag_at(set_page, wxPoint(12, 300)), wxPoint(30, 30)) << "the page's surface";

  send_custom_event(set_page, EVT_INSTALL);
  EXPECT_TRUE(pump_until([&] { return progress_page->IsShownOnScreen(); }));
  sync_with_server();
  EXPECT_EQ(drag_at(progress_page, centre_of(progress_page->GetCarousel())), wxPoint(0, 0)) << "carousel";
  EXPECT_EQ(drag_at(progress_page, centre_of(progress_page->GetProgressText())), wxPoint(0, 0))
      << "progress text";
  EXPECT_EQ(drag_at(progress_page, wxPoint(440, 20)), wxPoint(30, 30)) << "above the carousel";
}

TEST_F(MainFrameTest, SystemCloseIsRefusedAndSendsNothing) {
  MainFrame* frame = MakeFrame();
  server_->clear_requests();
  EXPECT_FALSE(frame->Close(false));
  // A close that went ahead would delete the window in the idle work done here.
  pump_pending();
  EXPECT_TRUE(frame_);
  EXPECT_TRUE(frame->IsShown());
  EXPECT_TRUE(Events().empty());
}

TEST_F(MainFrameTest, QuitQuestionCancelKeepsGoingAndOkSendsTheStateAndCloses) {
  MainFrame* frame = MakeFrame();
  server_->clear_requests();
  {
    DialogAnswerer answers({[](CommonDialog& dialog) { press(dialog, wxID_CANCEL); }});
    click_centre(Button(ID_CLOSE_BUTTON));
    EXPECT_TRUE(pump_until([&] { return answers.steps_done() == 1 && !DialogAnswerer::OpenDialog(); }));
  }
  pump_pending();  // where a close that went ahead would delete the window
  EXPECT_TRUE(frame_);
  EXPECT_TRUE(Events().empty());

  {
    wxWindow* parent = nullptr;
    DialogAnswerer answers({[&](CommonDialog& dialog) {
      parent = dialog.GetParent();
      press(dialog, wxID_OK);
    }});
    click_centre(Button(ID_CLOSE_BUTTON));
    EXPECT_TRUE(Destroyed());
    EXPECT_EQ(parent, frame);
  }
  EXPECT_EQ(Events(), std::vector<std::string>{"manual_close=0"});
}

// The question's grab keeps the leave event from the close button that
// opened it; once it is answered the cross is drawn as the pointer says.
TEST_F(MainFrameTest, CloseCrossLosesItsHoverLookWhenTheQuitQuestionEnds) {
  MainFrame* frame = MakeFrame();
  auto* close = Button(ID_CLOSE_BUTTON);
  auto red = [](const Rgb& p) { return p.r > 200 && p.g < 140 && p.b < 140; };
  auto red_pixels = [&](const wxImage& image) {
    int count = 0;
    for (int y = 18; y < 34; ++y) {
      for (int x = 880 - 34; x < 880 - 18; ++x) count += red(pixel(image, x, y)) ? 1 : 0;
    }
    return count;
  };
  mouse_move(close, wxPoint(8, 8));
  ASSERT_TRUE(close->m_hover);
  ASSERT_GT(red_pixels(screen_showing(frame, [&](const wxImage& image) { return red_pixels(image) > 5; })), 5)
      << "the hover cross is red";
  {
    DialogAnswerer answers({[](CommonDialog& dialog) { press(dialog, wxID_CANCEL); }});
    click_centre(close);
    EXPECT_TRUE(pump_until([&] { return answers.steps_done() == 1 && !DialogAnswerer::OpenDialog(); }));
  }
  EXPECT_TRUE(pump_until([&] { return !close->m_hover; }));
  EXPECT_TRUE(frame_);
  EXPECT_EQ(red_pixels(screen_showing(frame, [&](const wxImage& image) { return red_pixels(image) == 0; })), 0);
  // Back over the cross, it turns red again.
  mouse_move(close, wxPoint(8, 8));
  EXPECT_TRUE(close->m_hover);
}

// Restored from the task bar, the minimise button the pointer left while
// the window was away shows its normal look.
TEST_F(MainFrameTest, MinimiseButtonLosesItsHoverLookWhenTheWindowIsRestored) {
  MainFrame* frame = MakeFrame();
  auto* minimize = Button(ID_MINIMIZE_BUTTON);
  minimize->m_hover = true;
  mouse_move(frame, wxPoint(440, 300));
  wxIconizeEvent restored(frame->GetId(), false);
  restored.SetEventObject(frame);
  frame->HandleWindowEvent(restored);
  EXPECT_TRUE(pump_until([&] { return !minimize->m_hover; }));
}

TEST_F(MainFrameTest, InstallSuccessDuringTheQuitQuestionClosesAfterTheQuestionEnds) {
  MainFrame* frame = MakeFrame();
  server_->clear_requests();
  auto* progress_page = page_of<DownloadPanel>(frame);
  bool alive_after_event = false;
  {
    DialogAnswerer answers({[&](CommonDialog&) {
      // What the progress page's install timer does inside the modal loop.
      send_custom_event(progress_page, EVT_INSTALL_OK);
      pump_pending();  // where a close that went ahead would delete the window
      alive_after_event = static_cast<bool>(frame_);
    }});
    click_centre(Button(ID_CLOSE_BUTTON));
    EXPECT_TRUE(Destroyed());
    EXPECT_EQ(answers.steps_done(), 1u);
  }
  EXPECT_TRUE(alive_after_event) << "deleted under its own modal loop";
  EXPECT_EQ(DialogAnswerer::OpenDialog(), nullptr);
  EXPECT_EQ(Events(), std::vector<std::string>{"installok"});
}

// The package starts while the quit question is open: its button goes, and
// the question with it, as if cancelled; the window shows the install on.
TEST_F(MainFrameTest, QuitQuestionOpenWhenThePackageStartsIsAnsweredAsCancel) {
  MainFrame* frame = MakeFrame();
  server_->clear_requests();
  bool still_open = false;
  {
    DialogAnswerer answers({[&](CommonDialog&) {
                              // What the progress page does as it starts the package.
                              g_state = STATE_INSTALLING;
                              frame->ShowCloseButton(false, false);
                            },
                            [&](CommonDialog& dialog) {
                              still_open = true;
                              press(dialog, wxID_CANCEL);
                            }});
    click_centre(Button(ID_CLOSE_BUTTON));
    EXPECT_TRUE(pump_until([&] { return answers.steps_done() >= 1 && DialogAnswerer::OpenDialog() == nullptr; }));
    pump_pending();  // where a close that went ahead would delete the window
  }
  EXPECT_FALSE(still_open) << "the question stayed open";
  ASSERT_TRUE(frame_) << "the window went";
  EXPECT_TRUE(frame->IsShown());
  EXPECT_FALSE(Button(ID_CLOSE_BUTTON)->IsShown());
  EXPECT_TRUE(Events().empty());
}

TEST_F(MainFrameTest, InstallRequestSwitchesToTheProgressPageWithTheButtonsOnTop) {
  MainFrame* frame = MakeFrame();
  server_->clear_requests();
  auto* set_page = page_of<SetPanel>(frame);
  auto* progress_page = page_of<DownloadPanel>(frame);
  send_custom_event(set_page, EVT_INSTALL);
  EXPECT_TRUE(pump_until([&] { return progress_page->IsShownOnScreen(); }));
  EXPECT_FALSE(set_page->IsShown());
  EXPECT_EQ(progress_page->GetRect(), wxRect(0, 0, 880, 532));
  ASSERT_FALSE(Events().empty());
  EXPECT_EQ(Events().front(), "installing");
  auto glyphs = [](const wxImage& image) {
    return glyph_shown(image, wxRect(880 - 68, 18, 16, 16)) && glyph_shown(image, wxRect(880 - 34, 18, 16, 16));
  };
  EXPECT_TRUE(glyphs(screen_showing(frame, glyphs)));

  // The close button still takes its clicks over the page shown last.
  server_->clear_requests();
  const int state = g_state;
  DialogAnswerer answers({[](CommonDialog& dialog) { press(dialog, wxID_OK); }});
  click_centre(Button(ID_CLOSE_BUTTON));
  EXPECT_TRUE(Destroyed());
  EXPECT_EQ(Events(), std::vector<std::string>{"manual_close=" + std::to_string(state)});
}

// The options opened the frame to 568 pixels; the progress page, 532 high,
// comes up in a frame of its own height and looks as it does after an
// install started with the options closed: the carousel's picture neither
// scaled up nor cut at its sides.
TEST_F(MainFrameTest, ProgressPageAfterTheOptionsWereOpenHasTheNormalHeight) {
  struct RestoreConfig {
    ~RestoreConfig() { (void)GlobalConfig::GetInstance()->Init(config_dir_->file("config_def.json"), {}); }
  } restore;
  tarvo::test::write_file(config_dir_->file("carousel.json"),
                          R"({"common": {"channel": "official", "analytics_host": "127.0.0.1:)" +
                              std::to_string(server_->port()) +
                              R"(", "carousel": {"tickcount": 600000, "res": [{"img": "carousel_1.png", "url": ""}]}}})");
  ASSERT_TRUE(GlobalConfig::GetInstance()->Init(config_dir_->file("carousel.json"), {}));
  // The progress page's carousel as an install shows it, after the
  // options were opened or not.
  auto install = [&](bool open_options) {
    MainFrame* frame = MakeFrame();
    auto* set_page = page_of<SetPanel>(frame);
    auto* progress_page = page_of<DownloadPanel>(frame);
    if (open_options) {
      click_centre(set_page->CustomizeButton());
      EXPECT_TRUE(pump_until([&] { return frame->GetSize() == wxSize(880, 568); }));
    }
    const wxPoint top_left = frame->GetPosition();
    click_centre(set_page->InstallButton());
    EXPECT_TRUE(pump_until([&] { return progress_page->IsShownOnScreen(); }));
    EXPECT_EQ(frame->GetSize(), wxSize(880, 532));
    EXPECT_EQ(frame->GetClientSize(), wxSize(880, 532));
    EXPECT_EQ(frame->GetPosition(), top_left);
    EXPECT_EQ(progress_page->GetRect(), wxRect(0, 0, 880, 532));
    const std::pair<wxRect, wxImage> shown{progress_page->GetCarousel()->GetRect(),
                                           capture(progress_page->GetCarousel())};
    frame->Hide();
    frame->Destroy();
    EXPECT_TRUE(Destroyed());
    return shown;
  };
  const auto [closed_rect, closed] = install(false);
  const auto [opened_rect, opened] = install(true);
  EXPECT_EQ(opened_rect, closed_rect);
  ASSERT_EQ(opened.GetSize(), closed.GetSize());
  int differing = 0, sampled = 0;
  for (int y = 0; y < closed.GetHeight(); y += 4) {
    for (int x = 0; x < closed.GetWidth(); x += 4, ++sampled) {
      if (!near(pixel(opened, x, y), pixel(closed, x, y), 8)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0) << "of " << sampled << " sampled pixels";
}

// Nothing changes on a failed progress page (here: an install folder that
// cannot be created), so nothing is painted again once it is on screen.
TEST_F(MainFrameTest, IdleProgressPageIsNotPaintedAgain) {
  MainFrame* frame = MakeFrame();
  auto* progress_page = page_of<DownloadPanel>(frame);
  // The rules look at the folder above the client's, which is fine; a file
  // stands where the client's folder is to be made.
  const std::string client = data_.file("taken/TarvoSkorvel");
  ASSERT_EQ(mkdir(data_.file("taken").c_str(), 0700), 0);
  tarvo::test::write_file(client, "a file");
  frame->SetInstallDir(wxString(to_wide(client)));
  send_custom_event(page_of<SetPanel>(frame), EVT_INSTALL);
  ASSERT_EQ(g_state, STATE_INSTALL_FAILED);
  ASSERT_TRUE(pump_until([&] { return progress_page->IsShownOnScreen(); }));
  EXPECT_TRUE(Button(ID_CLOSE_BUTTON)->IsShown());
  // The switch's own paints are done before the count starts.
  sync_with_server();
  next_frame_drawn(frame);

  // A page that repaints itself comes round on its timers, the quickest
  // of which ticks every 300 ms: a second sees it at least three times.
  // One late paint may still come in.
  PaintCounter paints;
  pump_events(1000);
  EXPECT_LE(paints.of(progress_page), 2);
  EXPECT_LE(paints.of(Button(ID_MINIMIZE_BUTTON)), 2);
  EXPECT_LE(paints.of(Button(ID_CLOSE_BUTTON)), 2);

  // Shown, the page still leaves both corner buttons in their normal look
  // where they belong.
  auto glyphs = [](const wxImage& image) {
    return glyph_shown(image, wxRect(880 - 68, 18, 16, 16)) && glyph_shown(image, wxRect(880 - 34, 18, 16, 16));
  };
  EXPECT_TRUE(glyphs(screen_showing(frame, glyphs)));
  EXPECT_FALSE(Button(ID_MINIMIZE_BUTTON)->m_hover);
  EXPECT_FALSE(Button(ID_CLOSE_BUTTON)->m_hover);
}

TEST_F(MainFrameTest, OverwriteQuestionOkInstallsWithTheViewerChoiceAndCancelCloses) {
  MainFrame* frame = MakeFrame();
  server_->clear_requests();
  bool frame_hidden_during_question = false;
  wxWindow* parent = frame;
  {
    DialogAnswerer answers({[&](CommonDialog& dialog) {
      frame_hidden_during_question = !frame->IsShown();
      parent = dialog.GetParent();
      ASSERT_NE(dialog.m_checkboxImgViewer, nullptr);
      mouse_up();
      click(dialog.m_checkboxImgViewer, wxPoint(6, dialog.m_checkboxImgViewer->GetClientSize().y / 2));
      press(dialog, wxID_OK);
    }});
    frame->AskOverwrite();
  }
  EXPECT_TRUE(frame_hidden_during_question);
  EXPECT_EQ(parent, nullptr);
  EXPECT_TRUE(frame->IsShown());
  // Shown for the X server too, with no window manager to map it.
  EXPECT_TRUE(pump_until([] { return tarvo::test::XScreen().viewable("TarvoSkorvelInstaller"); }));
  EXPECT_FALSE(page_of<SetPanel>(frame)->IsDefaultViewerChecked());
  EXPECT_TRUE(page_of<DownloadPanel>(frame)->IsShown());
  ASSERT_FALSE(Events().empty());
  EXPECT_EQ(Events().front(), "installing");

  frame->Destroy();
  ASSERT_TRUE(Destroyed());
  frame = MakeFrame();
  server_->clear_requests();
  {
    DialogAnswerer answers({[](CommonDialog& dialog) { press(dialog, wxID_CANCEL); }});
    frame->AskOverwrite();
  }
  EXPECT_TRUE(Destroyed());
  EXPECT_TRUE(Events().empty());
}

// An earlier client's folder whose name is no UTF-8 text (a byte 0xFF) is
// shown with U+FFFD in its place; installing there would create that other
// folder. The rules refuse it, and OK leaves the set-up page up with why.
TEST_F(MainFrameTest, OverwriteOkWithAFolderTheRulesRefuseStaysOnTheSetUpPage) {
  const std::string old_client = data_.file("old\xff");
  ASSERT_EQ(mkdir(old_client.c_str(), 0700), 0);
  MainFrame* frame = MakeFrame();
  frame->SetInstallDir(wxString(to_wide(old_client + "/TarvoSkorvel")));
  server_->clear_requests();
  {
    DialogAnswerer answers({[](CommonDialog& dialog) { press(dialog, wxID_OK); }});
    frame->AskOverwrite();
  }
  pump_pending();  // where an install that went ahead would start
  ExpectInvalidFolderOnTheSetUpPage(frame);
  EXPECT_FALSE(wxDirExists(wxString::FromUTF8(data_.file("old\uFFFD"))));
}

// The folder passed the rules when it was shown and was removed since; an
// install request, by a click or by the overwrite question's OK, meets the
// rules again and stays on the set-up page with why, making nothing.
TEST_F(MainFrameTest, InstallRequestWithAFolderRefusedSinceItsCheckStaysOnTheSetUpPage) {
  for (const bool by_overwrite_question : {false, true}) {
    SCOPED_TRACE(by_overwrite_question ? "overwrite question" : "click");
    const std::string old_client = data_.file(by_overwrite_question ? "old2" : "old1");
    ASSERT_EQ(mkdir(old_client.c_str(), 0700), 0);
    MainFrame* frame = MakeFrame();
    frame->SetInstallDir(wxString(to_wide(old_client + "/TarvoSkorvel")));
    auto* set_page = page_of<SetPanel>(frame);
    ASSERT_TRUE(set_page->IsInstallDirAccepted());
    ASSERT_EQ(rmdir(old_client.c_str()), 0);
    server_->clear_requests();
    if (by_overwrite_question) {
      DialogAnswerer answers({[](CommonDialog& dialog) { press(dialog, wxID_OK); }});
      frame->AskOverwrite();
    } else {
      send_custom_event(set_page, EVT_INSTALL);
    }
    pump_pending();  // where an install that went ahead would start
    ExpectInvalidFolderOnTheSetUpPage(frame);
    EXPECT_FALSE(wxDirExists(wxString(to_wide(old_client)))) << "the folder was made";
    frame->Destroy();
    ASSERT_TRUE(Destroyed());
  }
}

// Start-up asks right after building the frame, before its first map has
// reached the toolkit, and no window manager runs here to map it later.
TEST_F(MainFrameTest, OverwriteQuestionAtStartUpLeavesTheWindowOnScreen) {
  auto* frame = new MainFrame(wxString::FromUTF8("TarvoSkorvelInstaller"));
  frame_ = frame;
  {
    DialogAnswerer answers({[](CommonDialog& dialog) { press(dialog, wxID_OK); }});
    frame->AskOverwrite();
  }
  EXPECT_TRUE(frame->IsShown());
  EXPECT_TRUE(pump_until([] { return tarvo::test::XScreen().viewable("TarvoSkorvelInstaller"); }))
      << "the X server does not show the window";
  EXPECT_TRUE(page_of<DownloadPanel>(frame)->IsShownOnScreen());
}

TEST_F(MainFrameTest, DowngradeNoticeSendsDegradeCloseAndCloses) {
  MainFrame* frame = MakeFrame();
  server_->clear_requests();
  int kind_buttons = 0;
  {
    DialogAnswerer answers({[&](CommonDialog& dialog) {
      kind_buttons = (dialog.FindWindow(wxID_OK) != nullptr) + (dialog.FindWindow(wxID_CANCEL) != nullptr);
      EXPECT_FALSE(frame->IsShown());
      press(dialog, wxID_OK);
    }});
    frame->ShowDowngradeDialog();
  }
  EXPECT_EQ(kind_buttons, 1) << "the notice has one button";
  EXPECT_TRUE(Destroyed());
  EXPECT_EQ(Events(), std::vector<std::string>{"degrade_close"});
}

TEST_F(MainFrameTest, SilentStartHidesTheWindowAndEndsOnlyOnAFailedState) {
  MainFrame* frame = MakeFrame();
  server_->clear_requests();
  frame->StartSilently();
  EXPECT_FALSE(frame->IsShown());
  ASSERT_FALSE(Events().empty());
  EXPECT_EQ(Events().front(), "installing");
  // Downloading and installing go on unseen; the progress page moves the
  // state, here by hand. The frame's watch looks at each state and leaves
  // the window.
  WatchTicks ticks;
  for (int state : {STATE_DOWNLOADING, STATE_INSTALLING}) {
    g_state = state;
    const int before = ticks.count;
    EXPECT_TRUE(pump_until([&] { return ticks.count > before; })) << state;
    pump_pending();  // where a close that went ahead would delete the window
    EXPECT_TRUE(frame_) << state;
  }
  g_state = STATE_INSTALL_FAILED;
  EXPECT_TRUE(Destroyed());
}

// A data folder whose name is no text (bytes that are not UTF-8, or the
// UTF-8 form of a lone surrogate) gives a default folder that the rules
// refuse. Silent, nobody can choose another: the run ends with state 5,
// without "installing", and the log names the rule.
TEST_F(MainFrameTest, SilentStartWithAFolderTheRulesRefuseEndsWithStateFiveAndNoInstall) {
  for (const char* bytes : {"\xff\xfe", "\xed\xa0\x80"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    env_.set("XDG_DATA_HOME", data_.file(std::string("data") + bytes));
    g_state = STATE_IDLE;
    tarvo::test::LogCapture log;
    MainFrame* frame = MakeFrame();
    server_->clear_requests();
    frame->StartSilently();
    EXPECT_FALSE(frame->IsShown());
    EXPECT_TRUE(Destroyed(10000));
    EXPECT_EQ(g_state, STATE_INSTALL_FAILED);
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(log.contains("[ERROR] MainFrame::OnInstall install folder refused: 安装目录无效, folder = "))
        << log.text();
  }
}

}  // namespace
}  // namespace tarvo::gui
