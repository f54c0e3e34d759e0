#include "app/installer_app.h"

#include <ctime>
#include <string>

#include <curl/curl.h>
#include <wx/image.h>
#include <wx/sysopt.h>

#include "base/config/global_config.h"
#include "base/download_manager/download_manager.h"
#include "base/log/log.h"
#include "base/system/system_helpers.h"
#include "mainframe/installer_state.h"

std::string program_log_path(long long start_second) {
  return get_exe_dir() + std::to_string(start_second) + "_log.log";
}

bool TarvoSkorvelInstallApp::OnInit() {
  // Without a log file start-up goes on; the log says why on stderr.
  log_init(program_log_path(static_cast<long long>(std::time(nullptr))));
  wxInitAllImageHandlers();
  wxSystemOptions::SetOption("mac.window-plain-transition", 1);

  auto config = GlobalConfig::GetInstance();
  if (!config->Init()) return EndStartupEarly();
  log_write(LOG_INFO, "config init ok");
  log_write(LOG_DEBUG, "config autostart = %d params = %s", config->IsSilent() ? 1 : 0,
            config->GetParams().c_str());

  const CURLcode curl_result = curl_global_init(CURL_GLOBAL_ALL);
  if (curl_result != CURLE_OK) {
    log_write(LOG_ERROR, "init curl_global_init return %u ", static_cast<unsigned>(curl_result));
    return EndStartupEarly();
  }
  curl_initialized = true;

  // The engine's worker runs from here on; every way out below stops it.
  if (!DownloadManager::GetInstance()->Init()) return EndStartupEarly();
  log_write(LOG_INFO, "download thread init ok");

  if (frame == nullptr) {
    TARVO_ASSERT_FAIL();
    return EndStartupEarly();
  }
  return true;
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

void TarvoSkorvelInstallApp::StopServices() {
  // The download manager goes first so its last lines still reach the log.
  DownloadManager::GetInstance()->Stop();
  log_shutdown();
  if (curl_initialized) {
    curl_global_cleanup();
    curl_initialized = false;
  }
}

bool TarvoSkorvelInstallApp::EndStartupEarly() {
  StopServices();
  return false;
}
