#include "downloadpanel/finish_panel.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>

#include "base/common/send_log.h"
#include "base/common/wx_text.h"
#include "base/config/global_config.h"
#include "base/log/log.h"
#include "base/system/launch_with_normal_privilege.h"
#include "base/system/system_helpers.h"
#include "component/picture.h"
#include "component/transparent_bitmap_button.h"
#include "component/transparent_paint.h"
#include "mainframe/custom_event.h"

namespace {
constexpr int kFinishTimerId = 6000;  // the frame's timer id too; the owners differ
constexpr int kClientStartDelayMs = 5000;
}  // namespace

std::string build_client_command_line(const std::string& install_dir, char separator,
                                      const std::string& client_name,
                                      const std::string& decoded_params) {
  return "\"" + install_dir + separator + client_name + "\" --installer " + decoded_params;
}

FinishPanel::FinishPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
              "panel"),
      m_timer(this, kFinishTimerId) {
  paint_only_in_paint_handler(this);
  SetBackgroundColour(*wxWHITE);
  Bind(wxEVT_PAINT, &FinishPanel::OnPaint, this);

  // The picture's background: white, as large as the page is now (a bitmap
  // needs at least one pixel each way).
  const wxSize size = GetSize();
  wxBitmap background(std::max(size.GetWidth(), 1), std::max(size.GetHeight(), 1), 32);
  {
    wxMemoryDC dc(background);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
  }
  const wxBitmap picture = load_resource_picture("resource/start_bg.png");
  // Clicking the picture does nothing on this page.
  auto* image = new TransparentBitmapButton(this, wxID_ANY, background, picture, wxNullBitmap);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddSpacer(117);
  sizer->Add(image, 0, wxALIGN_CENTER_HORIZONTAL, 0);
  SetSizer(sizer);
  Layout();

  Bind(wxEVT_TIMER, &FinishPanel::OnTimer, this, kFinishTimerId);
}

FinishPanel::~FinishPanel() = default;

void FinishPanel::SetInstallDir(const std::string& install_dir) {
  TARVO_CHECK_THREAD(m_uiThread);
  m_installDir = install_dir;
}

void FinishPanel::StartTimer() {
  TARVO_CHECK_THREAD(m_uiThread);
  m_timer.Start(kClientStartDelayMs, wxTIMER_CONTINUOUS);
}

void FinishPanel::OnTimer(wxTimerEvent& /*event*/) {
  TARVO_CHECK_THREAD(m_uiThread);
  // One start per page: the frame's destruction may wait (a modal question
  // can be open), and a second tick must not start the client again.
  m_timer.Stop();
  sendLog("start tarvoskorvel", "");
  const std::shared_ptr<GlobalConfig> config = GlobalConfig::GetInstance();
  const std::string command =
      build_client_command_line(m_installDir, get_path_separator(), config->GetValue("name"),
                                decodeParams(config->GetParams()));
  log_write(LOG_DEBUG, "start tarvoskorvel: %s", command.c_str());
  if (launch_with_normal_privilege(command)) {
    log_write(LOG_DEBUG, "CreateProcess success");
  } else {
    log_write(LOG_ERROR, "CreateProcess failed");
  }
  send_custom_event(this, EVT_CLOSE_APP);
}

void FinishPanel::OnPaint(wxPaintEvent& /*event*/) {
  TARVO_CHECK_THREAD(m_uiThread);
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
}
