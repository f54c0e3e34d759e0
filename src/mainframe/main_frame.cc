#include "mainframe/main_frame.h"

#include <chrono>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/iconbndl.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include "base/common/send_log.h"
#include "base/config/global_config.h"
#include "base/log/log.h"
#include "base/platform/child_windows.h"
#include "base/system/system_helpers.h"
#include "component/transparent_paint.h"
#include "component/common_dialog/common_dialog.h"
#include "component/picture.h"
#include "component/transparent_bitmap_button.h"
#include "component/ui_text.h"
#include "downloadpanel/download_panel.h"
#include "downloadpanel/finish_panel.h"
#include "mainframe/custom_event.h"
#include "mainframe/installer_state.h"
#include "setpanel/set_panel.h"

namespace {

constexpr int kWidth = 880;
constexpr int kHeight = 532;
constexpr int kExpandedHeight = 568;
constexpr double kCornerRadius = 24.0;
constexpr int kButtonTop = 18;
constexpr int kButtonSize = 16;
// Distances of the buttons' left edges from the right edge.
constexpr int kOuterButtonOffset = 34;
constexpr int kInnerButtonOffset = 68;
constexpr int kSilentWatchMs = 500;
// How long the window may take to reach the screen before start-up goes on.
constexpr int kFirstPaintWaitMs = 2000;
constexpr int kFirstPaintPollMs = 5;

const char* const kDialogTitle = "Tarvo网盘";
const char* const kExitQuestion = "确定要退出Tarvo网盘安装吗？";
const char* const kOverwriteQuestion = "您的电脑已安装Tarvo网盘，是否覆盖？";
const char* const kDowngradeNotice =
    "您的电脑已安装版本更高的Tarvo网盘客户端，\n如需降级安装，请先卸载当前版本。";

// An enter and then a leave event, queued: the button ends in its normal
// look whatever hover state it was left in.
void post_hover_reset(wxWindow* button) {
  for (wxEventType type : {wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW}) {
    wxMouseEvent event(type);
    event.SetEventObject(button);
    wxPostEvent(button, event);
  }
}

// A press that a control leaves unhandled may reach the page under it (GTK
// hands unhandled events on to the parent widget): the window drags only
// from the page's own empty surface.
bool on_page_surface(wxObject* object, const wxPoint& point) {
  const wxWindow* page = wxDynamicCast(object, wxWindow);
  if (page == nullptr) return true;
  for (const wxWindow* child : page->GetChildren()) {
    if (!child->IsTopLevel() && child->IsShown() && child->GetRect().Contains(point)) return false;
  }
  return true;
}

}  // namespace

wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
  EVT_PAINT(MainFrame::OnPaint)
  EVT_CUSTOM_INSTALL(MainFrame::OnInstall)
  EVT_CUSTOM_INSTALL_OK(MainFrame::OnInstallOk)
  EVT_CUSTOM_CLOSE_APP(MainFrame::OnCloseApp)
wxEND_EVENT_TABLE()

MainFrame::MainFrame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(kWidth, kHeight),
              wxBORDER_NONE | wxFRAME_SHAPED, "frame"),
      m_timer(this, ID_MAIN_TIMER),
      m_silentWatch(this, ID_SILENT_WATCH_TIMER) {
  {
    // The same multi-size icon that the Windows build embeds as a resource.
    wxLogNull quiet;
    wxIconBundle icons(wxString(to_wide(get_exe_dir() + "resource/main.ico")), wxBITMAP_TYPE_ICO);
    if (icons.IsOk()) SetIcons(icons);
  }
  Show(false);

  m_bgBitmap = load_resource_picture("resource/background.png");
  SetBackgroundStyle(wxBG_STYLE_PAINT);

  const wxSize client = GetClientSize();
  const int width = client.GetWidth();
  m_setPanel = new SetPanel(this, wxBitmap(m_bgBitmap), wxPoint(0, 0), wxSize(kWidth, kHeight));
  m_setPanel->SetWindowStyleFlag(m_setPanel->GetWindowStyleFlag() | wxTRANSPARENT_WINDOW);
  m_downloadPanel = new DownloadPanel(this, wxPoint(0, 0), wxSize(kWidth, kHeight));
  m_finishPanel = new FinishPanel(this);

  // GTK draws sibling windows in the order they were created, so the two
  // buttons come after the pages that they lie on.
  m_minimizeButton = MakeCornerButton(ID_MINIMIZE_BUTTON, "resource/minimize.png",
                                      "resource/minimize_hover.png",
                                      wxPoint(width - kInnerButtonOffset, kButtonTop));
  m_minimizeButton->Bind(wxEVT_BUTTON, &MainFrame::OnMinimize, this);
  m_closeButton = MakeCornerButton(ID_CLOSE_BUTTON, "resource/close.png", "resource/close_hover.png",
                                   wxPoint(width - kOuterButtonOffset, kButtonTop));
  m_closeButton->Bind(wxEVT_BUTTON, &MainFrame::ConfirmExit, this);

  for (wxWindow* page : {static_cast<wxWindow*>(m_setPanel), static_cast<wxWindow*>(m_downloadPanel)}) {
    page->Bind(wxEVT_LEFT_DOWN, &MainFrame::OnMouseDown, this);
    page->Bind(wxEVT_LEFT_UP, &MainFrame::OnMouseUp, this);
    page->Bind(wxEVT_MOTION, &MainFrame::OnMouseMove, this);
  }

  // The corner buttons lie over the pages.
  for (wxWindow* page : {static_cast<wxWindow*>(m_setPanel), static_cast<wxWindow*>(m_downloadPanel),
                         static_cast<wxWindow*>(m_finishPanel)}) {
    tarvo::platform::clip_siblings_above(reinterpret_cast<void*>(page->GetHandle()));
  }

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_setPanel, 1, wxEXPAND, 0);
  sizer->Add(m_downloadPanel, 1, wxEXPAND, 0);
  sizer->Add(m_finishPanel, 1, wxEXPAND, 0);
  Bind(wxEVT_TIMER, &MainFrame::OnTimer, this, ID_MAIN_TIMER);
  Bind(wxEVT_TIMER, &MainFrame::OnSilentWatch, this, ID_SILENT_WATCH_TIMER);
  // Refuses the system's close command (Alt+F4, taskbar) where the toolkit
  // turns it into a close event; on Windows it is answered before that.
  Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
  tarvo::platform::refuse_system_close(reinterpret_cast<void*>(GetHandle()));
  Bind(wxEVT_ICONIZE, &MainFrame::OnIconize, this);
  // The window goes on screen with the set-up page alone, not the three
  // pages stacked.
  m_downloadPanel->Hide();
  m_finishPanel->Hide();
  SetSizer(sizer);
  Layout();

  ApplyShape();

  Refresh(true);
  Update();
  Centre(wxBOTH);
  Show(true);
  Raise();
  PaintNow();

  sendLog("start", "");

  m_downloadPanel->Hide();
  m_finishPanel->Hide();
  m_setPanel->Show();
  RaiseCornerButtons();
}

MainFrame::~MainFrame() = default;

TransparentBitmapButton* MainFrame::MakeCornerButton(wxWindowID id, const char* normal,
                                                     const char* hover, const wxPoint& position) {
  auto* button = new TransparentBitmapButton(this, id, m_bgBitmap, load_resource_picture(normal),
                                             load_resource_picture(hover), wxString(), position,
                                             wxSize(kButtonSize, kButtonSize));
  button->SetCursor(wxCursor(wxCURSOR_HAND));
  return button;
}

bool MainFrame::Show(bool show) {
  TARVO_CHECK_THREAD(m_uiThread);
  const bool changed = wxFrame::Show(show);
  if (show) {
    // The toolkit counts a window as shown again when the map notice of an
    // earlier show comes in after a hide (start-up hides the frame for its
    // questions at once); its Show then does nothing and, without a window
    // manager, the window stays unmapped. Presenting it maps it in any case.
    Raise();
    RaiseCornerButtons();
  }
  return changed;
}

// A page that is shown (mapped) goes to the top of its siblings, above the
// buttons created before it.
void MainFrame::RaiseCornerButtons() {
  if (m_minimizeButton != nullptr) m_minimizeButton->Raise();
  if (m_closeButton != nullptr) m_closeButton->Raise();
}

void MainFrame::ApplyShape() {
  std::unique_ptr<wxGraphicsContext> measure(wxGraphicsContext::Create());
  if (!measure) return;
  measure->SetAntialiasMode(wxANTIALIAS_DEFAULT);
  wxGraphicsPath path = measure->CreatePath();
  const wxSize client = GetClientSize();
  path.AddRoundedRectangle(0, 0, client.GetWidth(), client.GetHeight(), kCornerRadius);
  measure.reset();
  SetShape(path);
}

// Start-up's requests block the UI thread before the event loop runs, and
// the toolkit maps (GTK) and paints (both) a shown window only from that
// loop: without this the window stays off screen, or one flat colour, for
// as long as the service keeps them waiting. Only the toolkit's UI events
// are handled here; clicks, keys and timers wait for the loop, so nothing
// of the flow runs before start-up has decided. A window that no paint
// reaches in time (no display to speak of) is left to the loop.
void MainFrame::PaintNow() {
  TARVO_CHECK_THREAD(m_uiThread);
  std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
  m_painted = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFirstPaintWaitMs);
  while (!m_painted && std::chrono::steady_clock::now() < deadline) {
    loop->YieldFor(wxEVT_CATEGORY_UI);
    if (!m_painted) wxMilliSleep(kFirstPaintPollMs);
  }
  // The pages and controls paint after the frame.
  loop->YieldFor(wxEVT_CATEGORY_UI);
  Update();
}

void MainFrame::OnPaint(wxPaintEvent&) {
  m_painted = true;
  wxAutoBufferedPaintDC dc(this);
  paint_white_then_picture(dc, this, m_bgBitmap);
}

void MainFrame::OnMouseDown(wxMouseEvent& event) {
  if (event.LeftDown() && on_page_surface(event.GetEventObject(), event.GetPosition())) {
    m_lastDragPoint = ClientToScreen(event.GetPosition());
    m_dragging = true;
    m_dragWindow = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (m_dragWindow != nullptr) m_dragWindow->CaptureMouse();
  }
  event.Skip();
}

void MainFrame::OnMouseMove(wxMouseEvent& event) {
  if (m_dragging && event.Dragging() && event.LeftIsDown()) {
    const wxPoint point = ClientToScreen(event.GetPosition());
    Move(GetPosition() + (point - m_lastDragPoint));
    m_lastDragPoint = point;
  }
  event.Skip();
}

void MainFrame::OnMouseUp(wxMouseEvent& event) {
  if (m_dragging && event.GetButton() == wxMOUSE_BTN_LEFT) {
    m_dragging = false;
    if (m_dragWindow != nullptr && m_dragWindow->HasCapture()) {
      m_dragWindow->ReleaseMouse();
      m_dragWindow = nullptr;
    }
  }
  event.Skip();
}

void MainFrame::OnMinimize(wxCommandEvent&) { Iconize(true); }

// The pointer was on the minimise button when the window went away and
// its leave event went with it.
void MainFrame::OnIconize(wxIconizeEvent& event) {
  if (!event.IsIconized()) sync_hover_with_pointer(this);
  event.Skip();
}

void MainFrame::OnClose(wxCloseEvent& event) {
  if (event.CanVeto()) {
    event.Veto();
    return;
  }
  Destroy();
}

void MainFrame::OnForceClose(wxCommandEvent&) { Close(true); }

void MainFrame::OnTimer(wxTimerEvent&) {}

bool MainFrame::Destroy() {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_exitDialog != nullptr) {
    m_destroyPending = true;
    if (m_exitDialog->IsModal()) m_exitDialog->EndModal(wxID_CANCEL);
    return true;
  }
  return wxFrame::Destroy();
}

void MainFrame::ConfirmExit(wxCommandEvent&) {
  if (m_exitDialog != nullptr) return;  // a second click delivered inside the open question
  int answer = wxID_CANCEL;
  {
    CommonDialog dialog(this, utf8(kDialogTitle), utf8(kExitQuestion), DK_CONFIRM);
    m_exitDialog = &dialog;
    answer = dialog.ShowModal();
    m_exitDialog = nullptr;
  }
  // The question's grab kept the close button's leave event.
  sync_hover_with_pointer(this);
  if (m_destroyPending) {
    // The flow ended while the question was open (the install succeeded):
    // that end stands, the question's answer does not.
    wxFrame::Destroy();
    return;
  }
  // The package may have started in the same turn of the loop as the OK:
  // a running package is never given up, so that answer counts as Cancel.
  if (answer != wxID_OK || GetStatus() == STATE_INSTALLING) return;
  int state = 0;
  if (m_downloadPanel != nullptr) {
    state = m_downloadPanel->GetStatus();
    m_downloadPanel->CancelDownload();
  }
  sendLog("manual_close", std::to_string(state));
  Destroy();
}

void MainFrame::AskOverwrite() {
  TARVO_CHECK_THREAD(m_uiThread);
  Show(false);
  CommonDialog dialog(nullptr, utf8(kDialogTitle), utf8(kOverwriteQuestion), DK_CONFIRM_WITH_OPTION);
  if (dialog.ShowModal() != wxID_OK) {
    Destroy();
    return;
  }
  Show(true);
  const bool viewer = dialog.IsImageViewerChecked();
  if (m_setPanel == nullptr) {
    TARVO_ASSERT_FAIL();
    return;
  }
  m_setPanel->SetDefaultViewerChecked(viewer);
  // The installed client's folder went through the folder rules as any
  // folder does; one they refuse stays on the set-up page with its
  // message, for the user to choose another.
  if (!m_setPanel->IsInstallDirAccepted()) return;
  wxCommandEvent install(wxEVT_BUTTON, 0);
  OnInstall(install);
}

void MainFrame::ShowDowngradeDialog() {
  TARVO_CHECK_THREAD(m_uiThread);
  Show(false);
  {
    CommonDialog dialog(nullptr, utf8(kDialogTitle), utf8(kDowngradeNotice), DK_NOTICE);
    dialog.ShowModal();
  }
  sendLog("degrade_close", "");
  Destroy();
}

void MainFrame::StartSilently() {
  TARVO_CHECK_THREAD(m_uiThread);
  Show(false);
  wxCommandEvent install(wxEVT_BUTTON, 0);
  OnInstall(install);
  m_silentWatch.Start(kSilentWatchMs);
}

void MainFrame::OnSilentWatch(wxTimerEvent&) {
  const int state = GetStatus();
  if (state != STATE_DOWNLOAD_FAILED && state != STATE_INSTALL_FAILED) return;
  m_silentWatch.Stop();
  log_write(LOG_INFO, "MainFrame::OnSilentWatch silent install failed, state = %d", state);
  Destroy();
}

void MainFrame::OnInstall(wxCommandEvent&) {
  if (m_setPanel == nullptr || m_downloadPanel == nullptr || m_finishPanel == nullptr) {
    TARVO_ASSERT_FAIL();
    return;
  }
  // Every way here (a click, the overwrite question, the silent start)
  // meets the rules once more, with the sizes known by now: the folder
  // shown may not have been checked since it changed, or at all by anyone.
  wxString refusal;
  if (!m_setPanel->RecheckInstallDir(refusal)) {
    const wxString folder = m_setPanel->PathField() != nullptr ? m_setPanel->PathField()->GetLabel() : wxString();
    log_write(LOG_ERROR, "MainFrame::OnInstall install folder refused: %s, folder = %s",
              to_narrow(refusal.ToStdWstring()).c_str(), to_narrow(folder.ToStdWstring()).c_str());
    // Shown, the set-up page says why and waits for another folder. Hidden
    // (silent), nobody can choose one: the install fails here, before
    // anything is downloaded.
    if (!IsShown()) m_downloadPanel->RefuseInstall(refusal);
    return;
  }
  sendLog("installing", "");
  m_setPanel->Hide();
  m_finishPanel->Hide();
  // The progress page has the normal height only; the set-up page may have
  // left the frame tall with its options open.
  if (GetClientSize().GetHeight() != kHeight) Resize(false);
  if (!GlobalConfig::GetInstance()->IsSilent()) m_downloadPanel->Show();
  RaiseCornerButtons();
  // The corner buttons start on the progress page in their normal look,
  // whatever hover look the pointer left them in. Done here, where the page
  // comes up: from the page's paint, their repaints would paint it again.
  ResetButtonHover();
  ShowCloseButton(true, false);
  Layout();
  const bool restart_explorer = m_setPanel->IsRestartExplorerChecked();
  const bool office_plugin = m_setPanel->IsOfficePluginChecked();
  const bool default_viewer = m_setPanel->IsDefaultViewerChecked();
  const std::string folder = m_setPanel->GetInstallDir();
  m_downloadPanel->StartDownload(folder, default_viewer, office_plugin, restart_explorer);
}

void MainFrame::OnInstallOk(wxCommandEvent&) {
  sendLog("installok", "");
  Destroy();
}

void MainFrame::OnCloseApp(wxCommandEvent&) { Destroy(); }

void MainFrame::SetInstallDir(const wxString& folder) {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_setPanel == nullptr) {
    TARVO_ASSERT_FAIL();
    return;
  }
  m_setPanel->SetInstallDir(folder);
}

void MainFrame::CloseOnStopRequest() {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_downloadPanel != nullptr) m_downloadPanel->CancelDownload();
  Destroy();
}

int MainFrame::GetStatus() const {
  TARVO_CHECK_THREAD(m_uiThread);
  return m_downloadPanel != nullptr ? m_downloadPanel->GetStatus() : 0;
}

void MainFrame::Resize(bool expanded) {
  TARVO_CHECK_THREAD(m_uiThread);
  const int height = expanded ? kExpandedHeight : kHeight;
  Freeze();
  SetSize(wxSize(kWidth, height));
  if (m_setPanel != nullptr) m_setPanel->SetSize(wxSize(kWidth, height));
  ApplyShape();
  for (wxWindow* button : {static_cast<wxWindow*>(m_minimizeButton), static_cast<wxWindow*>(m_closeButton)}) {
    if (button == nullptr) continue;
    button->Refresh();
    button->Update();
  }
  Layout();
  Thaw();
}

void MainFrame::ShowCloseButton(bool show, bool force) {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_minimizeButton == nullptr || m_closeButton == nullptr) {
    TARVO_ASSERT_FAIL();
    return;
  }
  const int width = GetClientSize().GetWidth();
  if (show) {
    if (!force && !m_closeButton->IsShown()) return;
    m_minimizeButton->Move(width - kInnerButtonOffset, kButtonTop);
    m_closeButton->Show();
    post_hover_reset(m_closeButton);
  } else {
    // The question belongs to the button: once the button goes (the package
    // runs) the question is answered as if cancelled, and the install is
    // shown to its end.
    if (m_exitDialog != nullptr && m_exitDialog->IsModal()) m_exitDialog->EndModal(wxID_CANCEL);
    if (!m_closeButton->IsShown()) return;
    m_closeButton->Hide();
    m_minimizeButton->Move(width - kOuterButtonOffset, kButtonTop);
  }
}

void MainFrame::ResetButtonHover() {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_minimizeButton == nullptr) {
    TARVO_ASSERT_FAIL();
    return;
  }
  post_hover_reset(m_minimizeButton);
}
