/*
 * Drives the download page. StartDownload makes the install folder and queues the configured
 * package with the download manager. A 300 ms timer then polls its status to update the bar and
 * texts and to check the size against the configured one. A finished download goes to the install
 * runner, whose progress a 550 ms timer shows until it exits. The timers and errors move the
 * shared g_state through downloading, installing and the failed or finished states, and a
 * successful install is announced with EVT_INSTALL_OK.
 */
#include "downloadpanel/download_panel.h"

#include <charconv>
#include <chrono>
#include <limits>
#include <vector>

#include <wx/dcbuffer.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/graphics.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include "base/common/send_log.h"
#include "base/config/global_config.h"
#include "base/curl_http_base/download_config_processor.h"
#include "base/download_manager/download_manager.h"
#include "base/download_manager/download_rules.h"
#include "base/log/log.h"
#include "base/system/system_helpers.h"
#include "component/custom_gauge.h"
#include "component/imagecarouselpanel/image_carousel_panel.h"
#include "component/transparent_paint.h"
#include "component/ui_text.h"
#include "downloadConfig/download_config.h"
#include "mainframe/custom_event.h"
#include "mainframe/installer_state.h"
#include "mainframe/page_host.h"

namespace {

// These are window ids for the two timers, so that the id-filtered Bind sends each timer's events
// to its own handler.
constexpr int ID_DOWNLOAD_TIMER = 6003;
constexpr int ID_INSTALL_TIMER = 6004;
constexpr int kDownloadPollMs = 300;
constexpr int kInstallPollMs = 550;

const wxColour kErrorColour(255, 0, 0);

// Truncated toward zero; values beyond 32 bits (a completed length far above
// a small total) are held at the limit instead of overflowing.
std::int32_t truncate_to_int(double value) {
  // The comparisons are negated so that NaN also lands here and gives the maximum; 3e9 gives
  // 2147483647.
  if (!(value < std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (!(value > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int32_t percent(std::int32_t done, std::int32_t whole) {
  // A zero or negative total (length not yet known) shows 0% instead of being divided by; 512 of
  // 2048 gives 25.
  if (whole <= 0) return 0;
  return truncate_to_int(static_cast<double>(done) / static_cast<double>(whole) * 100.0);
}

// "%.1f" as printf rounds, with a point whatever the process's locale
// (the toolkit takes the locale from the environment).
std::string one_decimal(double value) {
  char buffer[64];
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.0");
}

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Bytes of the downloaded file, or -1 when there is none to read (which no
// configured size matches): the engine names its files by absolute paths,
// while "Unknown" stands for no file at all.
std::int64_t size_of_file(const std::string& utf8_path) {
  const wxString path(to_wide(utf8_path));
  // A relative path, such as the "Unknown" name, is never looked up, so it cannot resolve against
  // the current folder.
  if (!wxFileName(path).IsAbsolute()) return -1;
  wxLogNull quiet;
  const wxULongLong size = wxFileName::GetSize(path);
  if (size == wxInvalidSize) return -1;
  return static_cast<std::int64_t>(size.GetValue());
}

}  // namespace

wxString download_progress_text(std::int32_t completed, std::int32_t total) {
  return utf8("正在下载中，已完成 ") + wxString::Format("%d%%", percent(completed, total));
}

wxString download_speed_text(std::int32_t completed, std::int32_t total, double speed) {
  std::int32_t seconds = 0;
  // With a 104857600 total, 52428800 done and 1048576 bytes/s, 50 seconds are left, shown as
  // 1.0MB/s and 0 minutes 50 seconds. A zero speed shows 0 seconds.
  if (speed != 0) {
    const auto left = static_cast<std::int32_t>(static_cast<std::int64_t>(total) - completed);
    seconds = truncate_to_int(static_cast<double>(left) / speed);
  }
  const std::string text = "下载速度 " + one_decimal(speed / 1024 / 1024) + "MB/s  预计剩余: " +
                           std::to_string(seconds / 60) + "分" + std::to_string(seconds % 60) + "秒";
  return wxString::FromUTF8(text);
}

wxString install_progress_text(std::int32_t value, std::int32_t range) {
  return utf8("正在安装客户端，已完成 ") + wxString::Format("%d%%", percent(value, range));
}

// Exit codes 1 to 7 each have their own message; any other code, negative ones included, gets the
// generic message.
wxString install_failure_text(int exit_code) {
  switch (exit_code) {
    case 1: return utf8("安装目录无效");
    case 2: return utf8("磁盘空间不足");
    case 3: return utf8("目录没有写权限");
    case 4: return utf8("系统权限限制");
    case 5: return utf8("创建目录失败");
    case 6: return utf8("系统不支持");
    case 7: return utf8("临时目录空间不足，解压失败");
    default: return utf8("安装失败，请重启程序尝试。");
  }
}

// This is a function-local static starting at 5, so each install tick continues from the last
// value and every caller shares it.
std::int32_t& install_progress_counter() {
  static std::int32_t counter = 5;
  return counter;
}

DownloadPanel::DownloadPanel(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxPanel(parent, wxID_ANY, position, size, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      m_downloadTimer(this, ID_DOWNLOAD_TIMER),
      m_installTimer(this, ID_INSTALL_TIMER) {
  paint_only_in_paint_handler(this);
  SetBackgroundColour(*wxWHITE);
  Bind(wxEVT_PAINT, &DownloadPanel::OnPaint, this);

  // The carousel is 872x416 at the top-left, and its picture list comes from the configuration's
  // "carousel" value.
  m_carousel = new ImageCarouselPanel(this, wxSize(872, 416));
  m_carousel->Move(0, 0);
  m_carousel->LoadResources(GlobalConfig::GetInstance()->GetValue("carousel"));

  m_gauge = new CustomGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(684, 8));
  m_gauge->SetValue(0);
  m_gauge->SetBackgroundColour(*wxWHITE);

  m_progressText = new wxStaticText(this, wxID_ANY, utf8("正在下载中，已完成 0%"), wxDefaultPosition,
                                    wxDefaultSize, 0, "staticText");
  m_progressText->SetForegroundColour(secondary_text_colour());
  m_speedText = new wxStaticText(this, wxID_ANY, utf8("下载速度 0MB/s  预计剩余: 0分0秒"),
                                 wxDefaultPosition, wxDefaultSize, 0, "staticText");
  m_speedText->SetForegroundColour(secondary_text_colour());

  auto* texts = new wxBoxSizer(wxHORIZONTAL);
  texts->Add(m_progressText, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 0);
  texts->AddStretchSpacer(1);
  texts->Add(m_speedText, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 0);

  // From the top: 38 pixels, then the carousel taking all spare height with 4-pixel sides, then 4
  // pixels, then the gauge and the text row, inset 98 pixels on each side with 10 pixels between
  // them, then 36 pixels at the bottom.
  auto* page = new wxBoxSizer(wxVERTICAL);
  page->AddSpacer(38);
  page->Add(m_carousel, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
  page->AddSpacer(4);
  page->Add(m_gauge, 0, wxEXPAND | wxLEFT | wxRIGHT, 98);
  page->AddSpacer(10);
  page->Add(texts, 0, wxEXPAND | wxLEFT | wxRIGHT, 98);
  page->AddSpacer(36);
  SetSizer(page);
  Layout();

  Bind(wxEVT_TIMER, &DownloadPanel::OnDownloadTimer, this, ID_DOWNLOAD_TIMER);
  Bind(wxEVT_TIMER, &DownloadPanel::OnInstallTimer, this, ID_INSTALL_TIMER);

  // It rotates from now on, also while the page is hidden.
  m_carousel->Start();
}

DownloadPanel::~DownloadPanel() {
  // A package that still runs when the window goes is waited for (the
  // runner would wait too), and its file does not stay behind.
  if (m_installTimer.IsRunning()) {
    (void)m_installApp.GetExitCode();
    m_installApp.DeletePackage();
  }
}

void DownloadPanel::StartDownload(const std::string& install_dir, bool default_viewer,
                                  bool office_plugin, bool restart_explorer) {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_progressText == nullptr) return;
  m_carousel->Start();
  // The options are kept for the install runner, which receives them only after the download has
  // finished and passed the size check.
  m_installDir = install_dir;
  m_defaultViewer = default_viewer;
  m_officePlugin = office_plugin;
  m_restartExplorer = restart_explorer;

  const wxString folder(to_wide(install_dir));
  // Mkdir takes "" for done; a relative folder would be made, and later
  // installed into, below whatever folder is current.
  bool made = !folder.empty() && wxFileName::DirName(folder).IsAbsolute();
  // A missing "/opt/app" is made together with all its parents; "" or "app" is refused without
  // touching the disk.
  if (made && !wxDirExists(folder)) {
    wxLogNull quiet;  // the failure is shown on the page
    made = wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
  }
  if (!made) {
    ShowError(utf8("安装目录创建失败，请重启程序重试"));
    g_state = STATE_INSTALL_FAILED;
    return;
  }

  const std::string url = DownloadConfig::GetInstance()->get_download_url();
  log_write(LOG_DEBUG, "download_url: %s", url.c_str());
  // An empty URL, with none from the service's answer or the defaults, is reported as a network
  // error.
  if (url.empty()) {
    ShowError(utf8("网络未连接，请连接网络后重新启动程序。"));
    g_state = STATE_DOWNLOAD_FAILED;
    return;
  }
  // The start time feeds the total_time logged on completion, and clearing the flag lets the skip
  // note be logged again for this download.
  m_downloadStartNs = now_ns();
  m_sizeSkipLogged = false;
  // The manager stops the download as soon as it has more bytes than this.
  DownloadManager::GetInstance()->AddDownload(std::vector<std::string>{url},
                                              DownloadConfig::GetInstance()->get_install_package_size());
  // Polling starts only once the download is queued; the state becomes downloading last, after
  // every failure exit above.
  m_downloadTimer.Start(kDownloadPollMs, wxTIMER_CONTINUOUS);
  g_state = STATE_DOWNLOADING;
}

void DownloadPanel::RefuseInstall(const wxString& reason) {
  // The reason appears as the page's error, and the page counts as a failed install.
  TARVO_CHECK_THREAD(m_uiThread);
  ShowError(reason);
  g_state = STATE_INSTALL_FAILED;
}

void DownloadPanel::OnDownloadTimer(wxTimerEvent& /*event*/) {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_progressText == nullptr || m_speedText == nullptr) return;
  const std::shared_ptr<DownloadManager> downloads = DownloadManager::GetInstance();
  const StatusSnapshot status = downloads->GetStatusSnapshot();
  // While a download is listed as active, only the first record is shown; the completion queue is
  // read only when nothing is active.
  if (!status.empty()) {
    const StatusRecord& first = status.front();
    // A total of 0 means the length is not known yet, so the check waits for a later poll. On a
    // mismatch, PackageSizeFits has already stopped the download and shown the error.
    if (first.totalLength > 0 && !PackageSizeFits(first.totalLength, first.gid)) return;
    UpdateDownloadProgress(static_cast<std::int32_t>(first.completedLength),
                           static_cast<std::int32_t>(first.totalLength), first.downloadSpeed);
    return;
  }

  const std::unique_ptr<CompletionRecord> record = downloads->PopCompletion();
  if (!record) return;
  if (record->success && !hands_over_saved_file(*record)) {
    // Only the download's own file in the run folder is ever run; without
    // it (the engine no longer knew the download) there is nothing to run.
    log_write(LOG_INFO, "Download GID %lld succeeded without its own file (path: %s, saved as: %s); counted as failed.",
              static_cast<long long>(record->gid), record->filePath.c_str(), record->savedAs.c_str());
  } else if (record->success) {
    // It may have started and ended between two polls: checked here too,
    // on the bytes that are handed to the install runner.
    const std::int64_t size = size_of_file(record->filePath);
    if (!PackageSizeFits(size)) {
      if (size >= 0) {
        wxLogNull quiet;  // nothing of a refused package stays behind
        wxRemoveFile(wxString(to_wide(record->filePath)));
      }
      // The refusal has already stopped the timer and shown the error, so the page stays in the
      // failed state.
      return;
    }
    m_speedText->Hide();
    log_write(LOG_INFO, "Download GID %lld (文件: %s) 成功完成! ", static_cast<long long>(record->gid),
              record->filePath.c_str());
    m_downloadTimer.Stop();
    const long long elapsed_ms = (now_ns() - m_downloadStartNs) / 1000000;
    log_write(LOG_INFO, "download package ok, total_time = %lld, concurrent = %s", elapsed_ms,
              GlobalConfig::GetInstance()->GetValue("concurrent").c_str());
    m_installApp.Init(record->filePath, m_installDir, m_defaultViewer, m_officePlugin,
                      m_restartExplorer);
    m_installApp.Start();
    m_installTimer.Start(kInstallPollMs, wxTIMER_CONTINUOUS);
    g_state = STATE_INSTALLING;
    // The close button is hidden while the install runs; when host_of finds no host, nothing
    // changes.
    if (PageHost* host = host_of(this)) host->ShowCloseButton(false, false);
    return;
  }
  // This is reached by failed records and by successes without their own file. A tooLarge record
  // gets the size message instead of the network one.
  if (record->tooLarge) {
    // It had no length to compare, or it ended before a poll saw one.
    ShowSizeMismatch(record->completedLength);
    return;
  }
  log_write(LOG_INFO, "Download GID %lld (文件: %s) 失败或中止! ", static_cast<long long>(record->gid),
            record->filePath.c_str());
  g_state = STATE_DOWNLOAD_FAILED;
  ShowError(utf8("网络连接中断，下载任务已暂停。请连接网络后，重启程序以继续。"));
}

// running is the download to stop on a mismatch; 0 means none, as in the completed-file check.
bool DownloadPanel::PackageSizeFits(std::int64_t size, DownloadId running) {
  const std::int64_t configured = DownloadConfig::GetInstance()->get_install_package_size();
  switch (check_package_size(size, configured)) {
    case PackageSizeCheck::kMatches:
      return true;
    case PackageSizeCheck::kNotConfigured:
      // The skip note is logged at most once per StartDownload, which clears m_sizeSkipLogged.
      if (!m_sizeSkipLogged) {
        log_write(LOG_INFO, "install package size not configured (0); size check skipped");
        m_sizeSkipLogged = true;
      }
      return true;
    case PackageSizeCheck::kDiffers:
      break;
  }
  if (running != 0) DownloadManager::GetInstance()->StopDownload(running);
  ShowSizeMismatch(size);
  return false;
}

void DownloadPanel::ShowSizeMismatch(std::int64_t size) {
  // The download timer stops first, so no later poll writes progress over the error.
  m_downloadTimer.Stop();
  g_state = STATE_DOWNLOAD_FAILED;
  ShowError(utf8("下载安装包大小与配置不符，下载任务已暂停。请重启程序尝试。"));
  log_write(LOG_INFO, "total size not match, now/config: %lld/%lld", static_cast<long long>(size),
            static_cast<long long>(DownloadConfig::GetInstance()->get_install_package_size()));
}

void DownloadPanel::UpdateDownloadProgress(std::int32_t completed, std::int32_t total,
                                           double speed) {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_gauge == nullptr || m_progressText == nullptr || m_speedText == nullptr) return;
  // The gauge's range follows the total on each poll, so the bar fills by bytes: 3000000 of
  // 12000000 shows a quarter and 25%.
  m_gauge->SetRange(total);
  m_gauge->SetValue(completed);
  m_progressText->SetLabel(download_progress_text(completed, total));
  m_speedText->SetLabel(download_speed_text(completed, total, speed));
  Layout();
}

void DownloadPanel::OnInstallTimer(wxTimerEvent& /*event*/) {
  TARVO_CHECK_THREAD(m_uiThread);
  std::int32_t& counter = install_progress_counter();
  // While the runner is alive, the bar creeps up one percent per 550 ms tick and stops at 99;
  // going from 5 takes 94 ticks, about 52 seconds.
  if (m_installApp.IsRunning()) {
    if (counter < 99) ++counter;
    UpdateInstallProgress(counter, 100);
    Layout();
    return;
  }
  // The exit code decides the state: 0 is success, and anything else is a failure whose message
  // comes from install_failure_text.
  const int code = m_installApp.GetExitCodeValue();
  g_state = code == 0 ? STATE_INSTALL_OK : STATE_INSTALL_FAILED;
  sendLog("install_finish", std::to_string(code));
  // The package is removed and the timer stopped before the result is shown, so the runner is not
  // polled again. A stopped timer also tells the destructor that no running package is left to
  // wait for.
  m_installApp.DeletePackage();
  m_installTimer.Stop();
  UpdateInstallProgress(100, 100);
  if (g_state == STATE_INSTALL_OK) {
    send_custom_event(this, EVT_INSTALL_OK);
  } else {
    if (m_progressText == nullptr) {
      TARVO_ASSERT_FAIL();
      return;
    }
    if (PageHost* host = host_of(this)) host->ShowCloseButton(true, true);
    ShowError(install_failure_text(code));
  }
  Layout();
}

void DownloadPanel::UpdateInstallProgress(std::int32_t value, std::int32_t range) {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_gauge == nullptr || m_progressText == nullptr) return;
  m_gauge->SetRange(range);
  m_gauge->SetValue(value);
  m_progressText->SetLabel(install_progress_text(value, range));
  Layout();
}

void DownloadPanel::ShowError(const wxString& message) {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_progressText == nullptr) {
    TARVO_ASSERT_FAIL();
    return;
  }
  // The red colour stays, because the update methods change only the text, so later labels are red
  // too.
  m_progressText->SetForegroundColour(kErrorColour);
  m_progressText->SetLabel(message);
  Layout();
}

void DownloadPanel::CancelDownload() {
  TARVO_CHECK_THREAD(m_uiThread);
  const std::shared_ptr<DownloadManager> downloads = DownloadManager::GetInstance();
  const StatusSnapshot status = downloads->GetStatusSnapshot();
  std::string file;
  // An active download is stopped and its partial file removed. Otherwise a finished record is
  // taken off the queue, so no later poll installs it, and its saved file is removed.
  if (!status.empty()) {
    downloads->StopDownload(status.front().gid);
    file = status.front().filePath;
  } else if (const std::unique_ptr<CompletionRecord> finished = downloads->PopCompletion()) {
    // Finished since the last poll: a whole package that nobody will run.
    if (hands_over_saved_file(*finished)) file = finished->filePath;
  }
  // A failed completion, or one without its own file, leaves no name, so nothing is removed.
  if (file.empty()) return;
  wxLogNull quiet;  // the outcome is not looked at
  wxRemoveFile(wxString(to_wide(file)));
}

int DownloadPanel::GetStatus() const {
  TARVO_CHECK_THREAD(m_uiThread);
  return g_state;
}

std::shared_ptr<com::network::DownloadConfigProcessor> DownloadPanel::CreateConfigProcessor() {
  TARVO_CHECK_THREAD(m_uiThread);
  return create_download_url_processor();
}

void DownloadPanel::SetTrustedCertificates(const std::string& pem_path) {
  TARVO_CHECK_THREAD(m_uiThread);
  m_installApp.SetTrustedCertificates(pem_path);
}

void DownloadPanel::OnPaint(wxPaintEvent& /*event*/) {
  TARVO_CHECK_THREAD(m_uiThread);
  wxAutoBufferedPaintDC dc(this);
  // A graphics context draws onto the buffered context; if none can be made, nothing is drawn.
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (gc) {
    const wxSize size = GetSize();
    gc->SetBrush(*wxWHITE_BRUSH);
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    wxGraphicsPath path = gc->CreatePath();
    path.AddRoundedRectangle(0, 0, size.GetWidth(), size.GetHeight(), 0);
    gc->FillPath(path, wxODDEVEN_RULE);
    // The graphics context is destroyed before the buffered context so that its drawing is flushed
    // before the buffer is copied to the window.
    gc.reset();
  }
  // Only drawing here: the frame's buttons repaint on any change of their
  // look, and a change made from a paint would paint the page again. The
  // frame resets their look when it shows the page.
}
