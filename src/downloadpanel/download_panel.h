#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "base/download_manager/download_records.h"
#include "base/foundation/thread_checker.h"
#include "base/install/install_app.h"

class CustomGauge;
class ImageCarouselPanel;

namespace com::network {
class DownloadConfigProcessor;
}

// Texts of the page for a download of `completed` of `total` bytes at
// `speed` bytes per second, and for an install at `value` of `range`. Pure.
wxString download_progress_text(std::int32_t completed, std::int32_t total);
wxString download_speed_text(std::int32_t completed, std::int32_t total, double speed);
wxString install_progress_text(std::int32_t value, std::int32_t range);
// The message for a package's exit code other than 0.
wxString install_failure_text(int exit_code);

// The install progress counter: process-wide, 5 at start, one more per
// install tick up to 99, never reset by the flow (one install per process).
std::int32_t& install_progress_counter();

// The progress page. It drives the install from StartDownload to the
// outcome: creates the install folder, queues the package download, polls
// the download manager every 300 ms (size check against the download
// configuration, on the status list and again on the finished file), runs
// the package through its own InstallApp once the download has finished
// (only the file the download manager saved it as: a success that names no
// such file counts as a failed download), polls that every 550 ms, and
// records every step in
// g_state, of which it is the only writer. On success it sends
// EVT_INSTALL_OK to its parent. When the parent is a PageHost it hides the
// host's close button while the package runs.
//
// UI thread only. It never waits for the download worker or the install
// thread, except in its destructor, which waits for a running package and
// then removes it.
class DownloadPanel : public wxPanel {
 public:
  DownloadPanel(wxWindow* parent, const wxPoint& position, const wxSize& size);
  ~DownloadPanel() override;

  // Starts the install into the folder (UTF-8) with the three options.
  // An empty or relative folder counts as one that cannot be created: the
  // package would install somewhere else than where it was asked to.
  void StartDownload(const std::string& install_dir, bool default_viewer, bool office_plugin,
                     bool restart_explorer);
  // The install ends before anything is downloaded, for the reason shown
  // (a folder the install-folder rules refuse): state 5.
  void RefuseInstall(const wxString& reason);
  // Stops the running download and removes its file, or removes the file
  // of a download that finished since the last poll; g_state is kept.
  void CancelDownload();
  int GetStatus() const;

  // A download-configuration request ready to fetch, or empty. The install
  // flow does not call it.
  std::shared_ptr<com::network::DownloadConfigProcessor> CreateConfigProcessor();

  // The PEM file whose certificates the package's signature must chain to;
  // the resource folder's "cacert.pem" unless set. Before the download ends.
  void SetTrustedCertificates(const std::string& pem_path);

  void OnDownloadTimer(wxTimerEvent& event);
  void OnInstallTimer(wxTimerEvent& event);
  void UpdateDownloadProgress(std::int32_t completed, std::int32_t total, double speed);
  void UpdateInstallProgress(std::int32_t value, std::int32_t range);
  void ShowError(const wxString& message);
  void OnPaint(wxPaintEvent& event);

  ImageCarouselPanel* GetCarousel() const { return m_carousel; }
  CustomGauge* GetGauge() const { return m_gauge; }
  wxStaticText* GetProgressText() const { return m_progressText; }
  wxStaticText* GetSpeedText() const { return m_speedText; }
  const wxTimer& GetDownloadTimer() const { return m_downloadTimer; }
  const wxTimer& GetInstallTimer() const { return m_installTimer; }

 private:
  // The size check of both the status poll and the finished file: true
  // when the package may go on; else the download timer stops, the running
  // download (if any) is stopped and the page shows the mismatch (state 2).
  // A configured 0 skips the check, logged once per download.
  bool PackageSizeFits(std::int64_t size, DownloadId running = 0);
  // The size failure for a package of `size` bytes: the download timer
  // stops and the page shows the mismatch (state 2).
  void ShowSizeMismatch(std::int64_t size);

  // Members are destroyed in reverse order: the install runner, which waits
  // for a running package, goes first.
  ImageCarouselPanel* m_carousel = nullptr;
  CustomGauge* m_gauge = nullptr;
  wxStaticText* m_progressText = nullptr;
  wxStaticText* m_speedText = nullptr;
  wxTimer m_downloadTimer;
  wxTimer m_installTimer;
  std::string m_installDir;
  bool m_defaultViewer = true;
  bool m_officePlugin = false;
  bool m_restartExplorer = false;
  InstallApp m_installApp;
  std::int64_t m_downloadStartNs = 0;
  bool m_sizeSkipLogged = false;
  tarvo::skorvel::base::foundation::ThreadChecker m_uiThread;
};
