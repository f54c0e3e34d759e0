#include "app/installer_app.h"

#include <ctime>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/sysopt.h>

#include "base/common/version.h"
#include "base/config/global_config.h"
#include "base/download_manager/download_manager.h"
#include "base/log/log.h"
#include "base/platform/signals.h"
#include "base/system/client_registry.h"
#include "base/system/system_helpers.h"
#include "downloadConfig/download_config.h"
#include "mainframe/installer_state.h"
#include "mainframe/main_frame.h"

namespace {

constexpr int kStopWatchMs = 100;
// Timer events that no window handles end up at the app: this one has an
// id of its own, apart from the frame's (6000, 6005) and the progress
// page's (6003, 6004).
constexpr int kStopWatchTimerId = 6006;

// Ends every modal dialog that is open (the quit, overwrite or downgrade
// question, a folder chooser) as if cancelled; true when there was one.
// Their loops run on the stack below the caller, so the stop itself waits
// until they have returned.
bool end_modal_dialogs() {
  bool any = false;
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog == nullptr || !dialog->IsModal()) continue;
    dialog->EndModal(wxID_CANCEL);
    any = true;
  }
  return any;
}

}  // namespace

std::string program_log_path(long long start_second) {
  return get_exe_dir() + std::to_string(start_second) + "_log.log";
}

bool TarvoSkorvelInstallApp::OnInit() {
  // Before anything runs that a signal's default action would cut short.
  const bool signals_caught = tarvo::platform::catch_stop_signals();
  // Without a log file start-up goes on; the log says why on stderr.
  log_init(program_log_path(static_cast<long long>(std::time(nullptr))));
  if (!signals_caught) log_write(LOG_WARN, "Stop signals keep their default actions.");
  wxInitAllImageHandlers();
  wxSystemOptions::SetOption("mac.window-plain-transition", 1);

  // The arguments as the toolkit holds them, index 0 included.
  std::vector<wxString> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(argv[i]);
  auto config = GlobalConfig::GetInstance();
  if (!config->Init(GlobalConfig::ConfigPath(), arguments)) return EndStartupEarly();
  log_write(LOG_INFO, "config init ok");
  log_write(LOG_DEBUG, "config autostart = %d params = %s", config->IsSilent() ? 1 : 0,
            config->GetParams().c_str());

  const CURLcode curl_result = curl_global_init(CURL_GLOBAL_ALL);
  if (curl_result != CURLE_OK) {
    log_write(LOG_ERROR, "init curl_global_init return %u ", static_cast<unsigned>(curl_result));
    return EndStartupEarly();
  }
  m_curlInitialized = true;

  // The engine's worker runs from here on; every way out below stops it.
  if (!DownloadManager::GetInstance()->Init()) return EndStartupEarly();
  log_write(LOG_INFO, "download thread init ok");

  // The frame shows itself and sends "start" while it is built.
  frame = new MainFrame(wxString::FromUTF8("TarvoSkorvelInstaller"));
  if (frame == nullptr) {
    TARVO_ASSERT_FAIL();
    return EndStartupEarly();
  }
  m_liveFrame = frame;
  const bool silent = config->IsSilent();
  m_stopWatch.SetOwner(this, kStopWatchTimerId);
  Bind(wxEVT_TIMER, &TarvoSkorvelInstallApp::OnStopWatch, this, kStopWatchTimerId);
  m_stopWatch.Start(kStopWatchMs);

  // Blocks the UI thread (a stop signal is looked at once it returns); any
  // failure has already put the defaults in.
  auto download_config = DownloadConfig::GetInstance();
  if (tarvo::platform::stop_signal_received() == 0) download_config->fetch_download_url();
  // A stop that came during start-up is carried out before anything
  // starts: the window closes and the loop ends at once.
  if (tarvo::platform::stop_signal_received() != 0) {
    CarryOutStop();
    return true;
  }

  ClientRegistry registry;
  const std::wstring installed_dir = registry.get_install_dir(false);
  if (installed_dir.empty()) {
    if (silent) {
      frame->StartSilently();
    } else {
      frame->Show(true);
    }
    return true;
  }

  frame->SetInstallDir(wxString(installed_dir));
  const int order = compareVersion(download_config->get_version(), registry.get_installed_version(false));
  if (order != kVersionOlder) {
    // Silent mode asks nothing and starts nothing: the set-up page stays up.
    if (!silent) frame->AskOverwrite();
    return true;
  }
  if (silent) {
    frame->Destroy();
  } else {
    frame->ShowDowngradeDialog();
  }
  return EndStartupEarly();
}

int TarvoSkorvelInstallApp::OnRun() {
  log_write(LOG_DEBUG, "TarvoSkorvelInstallApp::OnRun");
  wxApp::OnRun();
  // The frame is gone by now; the state is process-wide.
  const int status = g_state;
  log_write(LOG_DEBUG, "TarvoSkorvelInstallApp::OnRun status = %d ", status);
  return status;
}

int TarvoSkorvelInstallApp::OnExit() {
  log_write(LOG_DEBUG, "TarvoSkorvelInstallApp::OnExit");
  StopServices();
  return wxApp::OnExit();
}

void TarvoSkorvelInstallApp::OnStopWatch(wxTimerEvent&) {
  if (tarvo::platform::stop_signal_received() == 0) return;
  if (CarryOutStop()) m_stopWatch.Stop();
}

bool TarvoSkorvelInstallApp::CarryOutStop() {
  const int signal = tarvo::platform::stop_signal_received();
  if (!m_stopLogged) {
    m_stopLogged = true;
    log_write(LOG_INFO, "Stop requested by %s, state = %d", tarvo::platform::signal_name(signal),
              static_cast<int>(g_state));
  }
  if (end_modal_dialogs()) return false;
  MainFrame* const window = m_liveFrame;
  if (window == nullptr || wxPendingDelete.Member(window)) return true;
  // The package is never killed; its end decides the state and the exit.
  if (g_state == STATE_INSTALLING) {
    if (!m_waitLogged) {
      m_waitLogged = true;
      log_write(LOG_INFO, "Stop waits for the installer package to end");
    }
    return false;
  }
  window->CloseOnStopRequest();
  return true;
}

void TarvoSkorvelInstallApp::StopServices() {
  m_stopWatch.Stop();
  // The download manager goes first so its last lines still reach the log.
  DownloadManager::GetInstance()->Stop();
  log_shutdown();
  if (m_curlInitialized) {
    curl_global_cleanup();
    m_curlInitialized = false;
  }
}

bool TarvoSkorvelInstallApp::EndStartupEarly() {
  StopServices();
  return false;
}
