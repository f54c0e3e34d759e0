#include "base/download_manager/download_manager.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <system_error>
#include <utility>

#include <aria2/aria2.h>
#include <wx/utils.h>

#include "base/common/wx_text.h"
#include "base/config/global_config.h"
#include "base/download_manager/download_rules.h"
#include "base/download_manager/engine_options.h"
#include "base/log/log.h"
#include "base/platform/append_file.h"
#include "base/platform/file.h"
#include "base/platform/module.h"
#include "base/system/system_helpers.h"

using tarvo::skorvel::base::foundation::MutexLock;

namespace {

// libaria2 cannot be initialised again once released (a second session
// after libraryDeinit crashes inside the library), so the release is final
// for the whole process.
std::atomic<bool> engine_released{false};

// What the engine knows of one download, copied out of its handle. A
// handle holds only until the engine's next pass and must be freed, so it
// is read whole and freed in read_download alone.
struct EngineDownload {
  aria2::DownloadStatus status = aria2::DOWNLOAD_ERROR;
  std::int64_t totalLength = 0;
  std::int64_t completedLength = 0;
  std::int32_t downloadSpeed = 0;
  std::int32_t uploadSpeed = 0;
  std::optional<std::string> firstFile;  // the path of file 1; none without files

  std::string first_file_or(const char* none) const { return firstFile ? *firstFile : std::string(none); }
};

// nullopt when the engine no longer knows the id. Worker thread, or the
// stop after the worker has been joined.
std::optional<EngineDownload> read_download(aria2::Session* session, DownloadId gid) {
  aria2::DownloadHandle* handle = aria2::getDownloadHandle(session, gid);
  if (handle == nullptr) return std::nullopt;
  EngineDownload download;
  download.status = handle->getStatus();
  download.totalLength = handle->getTotalLength();
  download.completedLength = handle->getCompletedLength();
  download.downloadSpeed = handle->getDownloadSpeed();
  download.uploadSpeed = handle->getUploadSpeed();
  if (handle->getNumFiles() > 0) download.firstFile = handle->getFile(1).path;
  aria2::deleteDownloadHandle(handle);
  return download;
}

void log_finished(DownloadId gid, bool success) {
  if (success) {
    log_write(LOG_INFO, "Download GID %lld completed successfully.", static_cast<long long>(gid));
  } else {
    log_write(LOG_INFO, "Download GID %lld finished with issues or stopped.", static_cast<long long>(gid));
  }
}

void log_ended_before_stop(DownloadId gid) {
  log_write(LOG_INFO, "Download GID %lld ended before its stop was carried out; its file is removed.",
            static_cast<long long>(gid));
}

// Makes the engine's next pass skip its poll wait, so a download just
// added starts at once instead of up to a second later: the engine takes
// queued downloads only in a pass whose poll ended, and that poll waits out
// the refresh interval (a second) unless the interval is zero. Of the
// library's public calls, pauseDownload zeroes it; on a download that is
// still queued, as one is between addUri and the next pass, it only marks
// the pause, which unpauseDownload clears before any pass can see it.
// (shutdown skips the wait too but ends the session; removeDownload zeroes
// the interval itself, which is why a stop needs nothing of this.)
void start_without_waiting(aria2::Session* session, DownloadId gid) {
  if (aria2::pauseDownload(session, gid, false) == 0) aria2::unpauseDownload(session, gid);
}

bool still_in_engine(aria2::DownloadStatus status) {
  return status == aria2::DOWNLOAD_ACTIVE || status == aria2::DOWNLOAD_WAITING || status == aria2::DOWNLOAD_PAUSED;
}

std::string folder_of(const std::string& path) {
  const std::string::size_type slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// The engine's log file, held open, when it can be written, else none:
// the engine cannot start with a log it cannot open. The engine opens the
// file by the held file's name, so a link planted at the predictable path
// is refused rather than followed.
tarvo::platform::HeldFile usable_log_file(const std::string& path) {
  if (path.empty()) return {};
  tarvo::platform::Result<tarvo::platform::HeldFile> held = tarvo::platform::HeldFile::open(path);
  if (held.ok()) return std::move(held).value();
  const std::string line =
      "Cannot write the download engine's log in " + folder_of(path) + "; the engine runs without a log.\n";
  std::fputs(line.c_str(), stderr);
  log_write(LOG_WARN, "DownloadManager: cannot write the engine log %s; the engine runs without a log.", path.c_str());
  return {};
}

// Of the engine's active downloads, those the manager added and still
// tracks, in the engine's order: the engine holds nothing else of ours to
// report.
std::vector<DownloadId> tracked_only(const std::vector<DownloadId>& active, const std::set<DownloadId>& tracked) {
  std::vector<DownloadId> ours;
  ours.reserve(active.size());
  for (const DownloadId gid : active) {
    if (tracked.count(gid) != 0) ours.push_back(gid);
  }
  return ours;
}

// Bytes free for this user on the folder's volume; -1 when not known.
std::int64_t free_space_of(const std::string& folder) {
  wxDiskspaceSize_t free_bytes = 0;
  if (!wxGetDiskSpace(toWxString(folder), nullptr, &free_bytes)) return -1;
  return free_bytes.GetValue();
}

}  // namespace

DownloadManager::DownloadManager() { uiThread.DetachFromThread(); }

DownloadManager::~DownloadManager() {
  // A manager released without Stop would end the program on its joinable
  // worker; stop it instead.
  if (worker.joinable()) {
    TARVO_ASSERT_FAIL();
    Stop();
  }
}

bool DownloadManager::Init() {
  EngineFiles files;
  files.logFile = get_exe_dir() + std::to_string(static_cast<long long>(std::time(nullptr))) + "_aria2.log";
  files.caCertificate = get_resource_dir() + "cacert.pem";
  return Init(files);
}

bool DownloadManager::Init(const EngineFiles& files) {
  TARVO_CHECK_THREAD(uiThread);
  // Checked first: a second session would replace the one the worker uses.
  if (running) return false;
  if (engine_released) {
    log_write(LOG_ERROR, "DownloadManager::Init: the download engine was released in this process and cannot start again.");
    return false;
  }
  const int result = aria2::libraryInit();
  if (result != 0) {
    log_write(LOG_ERROR, "init aria2 error: %d", result);
    return false;
  }
  downloadFolder = files.downloadFolder;
  while (downloadFolder.size() > 1 && downloadFolder.back() == '/') downloadFolder.pop_back();
  if (downloadFolder.empty()) {
    if (!runFolder.Create()) {
      log_write(LOG_ERROR, "DownloadManager::Init: no download folder could be made.");
      return false;
    }
    downloadFolder = runFolder.Path();
  }
  engineFolder = engine_path_form(downloadFolder, get_path_separator());
  auto give_up = [this] {
    (void)runFolder.RemoveIfEmpty();  // it is empty yet
    downloadFolder.clear();
    engineFolder.clear();
  };
  lowSpeedLimit = files.lowSpeedLimit;
  lowSpeedTime = files.lowSpeedTime;
  largestDownload = files.largestDownload;

  aria2::SessionConfig config;
  config.keepRunning = true;
  // The installer takes the signals itself and stops in its own order.
  config.useSignalHandler = false;
  engineLog = usable_log_file(files.logFile);
  session = aria2::sessionNew(engine_session_options(engineLog.name(), files.caCertificate, downloadFolder), config);
  if (session == nullptr) {
    log_write(LOG_ERROR, "Failed to initialize aria2 session.");
    engineLog = {};
    give_up();
    return false;
  }
  running = true;
  try {
    worker = std::thread(&DownloadManager::Run, this);
  } catch (const std::system_error& error) {
    log_write(LOG_ERROR, "DownloadManager::Init: cannot start the worker: %s", error.what());
    running = false;
    aria2::sessionFinal(session);
    session = nullptr;
    engineLog = {};
    give_up();
    return false;
  }
  log_write(LOG_INFO, "Aria2DownloadManager started.");
  return true;
}

void DownloadManager::AddDownload(const std::vector<std::string>& uris) { AddDownload(uris, 0); }

void DownloadManager::AddDownload(const std::vector<std::string>& uris, std::int64_t expectedSize) {
  TARVO_CHECK_THREAD(uiThread);
  log_write(LOG_DEBUG, "add download.............");
  if (!running) {
    log_write(LOG_ERROR, "Error: Download manager is not running. Cannot add download.");
    return;
  }
  for (const std::string& uri : uris) {
    if (download_uri_allowed(uri)) continue;
    log_write(LOG_ERROR, "DownloadManager: only http and https downloads are allowed; refused: %s", uri.c_str());
    auto record = std::make_unique<CompletionRecord>();
    record->filePath = "Unknown";
    log_finished(0, false);
    PushCompletion(std::move(record));
    return;
  }
  const std::string concurrent = GlobalConfig::GetInstance()->GetValue("concurrent");
  log_write(LOG_DEBUG, "concurrent is %s", concurrent.c_str());
  const std::string timeout = std::to_string(engine_timeout_seconds(lowSpeedTime));
  const std::string retry_wait = std::to_string(engine_retry_wait_seconds(lowSpeedTime));
  const std::string name = package_file_name(++downloadsAdded, tarvo::platform::program_file_extension());
  EngineOptions options = {
      {"split", concurrent},
      {"max-connection-per-server", concurrent},
      // 1M rather than 5M: the engine hands out whole pieces of this size and
      // lets a connection that is done take over another's remaining pieces
      // only where at least two of this size are left. At 5M the last pieces
      // of a package whose size is no multiple of 4 MiB stay with one
      // connection while the others idle (24 MiB + 800 bytes at 4 x 3 MB/s:
      // 2.5 s instead of the 2.1 s the bandwidth allows).
      {"min-split-size", "1M"},
      {"file-allocation", "none"},
      // The server's name for the file (its path, Content-Disposition) is
      // never used.
      {"out", name},
      // A connection that went quiet is opened again within half the stall
      // window, before the manager gives up on the whole download. The
      // tries are not what ends a download that keeps stalling: the engine
      // opens fresh connections, with fresh counts, when one gives up, so
      // the manager's idle rule does (see ProgressWindow). The engine's
      // five tries and a 404 ending the download at once
      // (max-file-not-found 0) stay as they are.
      {"timeout", timeout},
      {"connect-timeout", timeout},
      // A busy server (503), or a gateway before one (502, 504), is asked
      // again after this wait, up to the five tries. With the default 0
      // the first 502 or 503 ends the download and a 504 is asked again at
      // once. The engine waits so only after these three: a dropped or
      // refused connection is still tried again at once, and any other
      // error status (500, 429, ...) ends the download.
      {"retry-wait", retry_wait},
  };
  const std::int64_t bound = download_size_bound(expectedSize, free_space_of(downloadFolder), largestDownload);
  // As the engine puts "dir" and "out" together.
  const std::string saved_as = engineFolder + "/" + name;
  auto job = std::make_unique<AddUriJob>(uris, std::move(options), [this, bound, saved_as](int result, DownloadId gid) {
    OnAdded(result, gid, bound, saved_as);
  });
  std::unique_ptr<Job> refused = QueueJob(std::move(job));
  if (refused) refused->Abandon();
}

void DownloadManager::StopDownload(DownloadId gid) {
  TARVO_CHECK_THREAD(uiThread);
  log_write(LOG_DEBUG, "stop download.............");
  if (!running) {
    log_write(LOG_ERROR, "Error: Download manager is not running. Cannot stop download.");
    return;
  }
  // With the worker gone there is nothing left to stop; Stop removes the
  // file.
  QueueJob(std::make_unique<RemoveDownloadJob>(gid, [this](DownloadId id) { OnStopCarriedOut(id); }));
}

StatusSnapshot DownloadManager::GetStatusSnapshot() {
  TARVO_CHECK_THREAD(uiThread);
  MutexLock guard(statusMutex);
  return statusList;
}

std::unique_ptr<CompletionRecord> DownloadManager::PopCompletion() {
  TARVO_CHECK_THREAD(uiThread);
  std::unique_ptr<CompletionRecord> record;
  {
    MutexLock guard(completionMutex);
    if (completions.empty()) return nullptr;
    record = std::move(completions.front());
    completions.pop_front();
  }
  if (hands_over_saved_file(*record)) handedOver.insert(record->savedAs);
  return record;
}

void DownloadManager::Stop() {
  TARVO_CHECK_THREAD(uiThread);
  if (!running.exchange(false)) return;
  {
    // Taken so that a worker between its look at `running` and its wait
    // cannot miss the wake-up.
    MutexLock guard(jobMutex);
  }
  jobQueued.notify_one();
  if (worker.joinable()) worker.join();
  if (session != nullptr) {
    aria2::sessionFinal(session);
    session = nullptr;
  }
  engineLog = {};
  // After the session, which saves the control files of what it still had
  // once more. Only a file that a popped record handed over stays: whatever
  // else the run saved is nobody's (unfinished, failed, stopped, or
  // finished with its record never popped).
  for (const auto& [gid, path] : savedFiles) {
    if (handedOver.count(path) == 0) RemoveFiles(path);
  }
  aria2::libraryDeinit();
  (void)runFolder.RemoveIfEmpty();  // kept when not empty
  engine_released = true;
  log_write(LOG_INFO, "Aria2DownloadManager stopped.");
}

bool DownloadManager::EngineReleased() { return engine_released; }

void DownloadManager::Run() {
  auto last = std::chrono::steady_clock::now();
  log_write(LOG_INFO, "Downloader job thread started.");
  while (running) {
    if (lastActive.empty()) {
      // The engine holds no download, so its pass would only sit in its
      // poll for its one-second refresh interval: wait for work here
      // instead, at no cost, and take it the moment it is queued.
      WaitForWork();
      if (!running) break;
    } else {
      // One pass of the engine's event processing: it returns on socket
      // activity, or after up to a second when there is none.
      const int result = aria2::run(session, aria2::RUN_ONCE);
      if (result != 1) {
        if (running) log_write(LOG_ERROR, "aria2::run returned %d. Unexpected exit.", result);
        break;
      }
      EnforceSizeBounds();
    }
    RunJobs();
    const std::vector<DownloadId> active = tracked_only(aria2::getActiveDownload(session), lastActive);
    const auto now = std::chrono::steady_clock::now();
    // Besides the regular refresh, one in the very pass where the engine's
    // list changed or a download of ours is not on it (just added, or
    // already over), so a download is listed as it starts and its record
    // is queued as it ends.
    if (status_list_stale(active, listed, lastActive.size()) || status_refresh_due(now - last)) {
      RefreshStatus(active);
      listed = active;
      last = now;
    }
  }
  CloseJobs(running);
  log_write(LOG_INFO, "Downloader job thread exiting.");
}

void DownloadManager::WaitForWork() {
  MutexLock lock(jobMutex);
  while (jobs.empty() && running) lock.Wait(jobQueued);
}

void DownloadManager::RunJobs() {
  std::unique_ptr<Job> previous;
  for (;;) {
    std::unique_ptr<Job> job;
    {
      MutexLock guard(jobMutex);
      if (jobs.empty()) break;
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    previous.reset();
    job->Execute(session);
    previous = std::move(job);
  }
}

void DownloadManager::EnforceSizeBounds() {
  // Here rather than in the status refresh: a fast link writes hundreds of
  // megabytes between two refreshes, while one pass reads at most 16 KiB
  // on each connection.
  for (auto& [gid, bound] : sizeBounds) {
    if (!bound.watched || bound.passed) continue;
    const std::optional<EngineDownload> download = read_download(session, gid);
    if (!download) continue;
    const std::int64_t completed = download->completedLength;
    const std::int64_t total = download->totalLength;
    const bool in_engine = still_in_engine(download->status);
    if (completed > bound.bytes && in_engine) {
      log_write(LOG_ERROR, "Download GID %lld received %lld bytes, more than the %lld expected; stopped.",
                static_cast<long long>(gid), static_cast<long long>(completed), static_cast<long long>(bound.bytes));
      // Forced: an orderly removal would let the connections read on.
      aria2::removeDownload(session, gid, true);
      bound.passed = true;
    } else if (total > 0 && total <= bound.bytes) {
      // The engine never reads past an announced length.
      bound.watched = false;
    }
  }
}

void DownloadManager::RefreshStatus(const std::vector<DownloadId>& active) {
  const auto now = ProgressWindow::Clock::now();
  CollectFinished(active, false);

  StatusSnapshot fresh;
  fresh.reserve(active.size());
  std::map<DownloadId, ProgressWindow> watched;
  for (const aria2::A2Gid gid : active) {
    const std::optional<EngineDownload> download = read_download(session, gid);
    if (!download) continue;
    StatusRecord record;
    record.gid = gid;
    record.totalLength = download->totalLength;
    record.completedLength = download->completedLength;
    record.downloadSpeed = download->downloadSpeed;
    record.uploadSpeed = download->uploadSpeed;
    record.filePath = download->first_file_or("N/A");
    const bool transferring = download->status == aria2::DOWNLOAD_ACTIVE;
    if (transferring) {
      // A stalled or crawling download must end, or a silent install
      // never would; the engine's own limit judges each connection over
      // a fixed 10 s.
      const auto found = progress.find(gid);
      ProgressWindow window =
          found != progress.end() ? std::move(found->second) : ProgressWindow(lowSpeedLimit, lowSpeedTime);
      const ProgressWindow::Verdict verdict = window.Judge(now, record.completedLength);
      const auto seconds = static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(lowSpeedTime).count());
      if (verdict == ProgressWindow::Verdict::kTooSlow) {
        log_write(LOG_ERROR, "Download GID %lld gained less than %lld bytes a second over %lld s; stopped.",
                  static_cast<long long>(gid), static_cast<long long>(lowSpeedLimit), seconds);
      } else if (verdict == ProgressWindow::Verdict::kMostlyIdle) {
        log_write(LOG_ERROR, "Download GID %lld received nothing for more than %lld s of the last %lld s; stopped.",
                  static_cast<long long>(gid), seconds, 2 * seconds);
      }
      if (verdict != ProgressWindow::Verdict::kGoingOn) {
        aria2::removeDownload(session, gid, true);
      } else {
        watched.emplace(gid, std::move(window));
      }
    }
    fresh.push_back(std::move(record));
  }
  progress.swap(watched);
  MutexLock guard(statusMutex);
  statusList.swap(fresh);
  fresh.clear();  // the old list goes while the lock is held
}

void DownloadManager::CollectFinished(const std::vector<DownloadId>& active, bool everything) {
  std::set<DownloadId> current;
  if (!everything) current.insert(active.begin(), active.end());
  std::set<DownloadId> waiting;
  for (const DownloadId gid : lastActive) {
    if (current.count(gid) != 0) continue;
    auto record = std::make_unique<CompletionRecord>();
    record->gid = gid;
    const auto saved = savedFiles.find(gid);
    if (saved != savedFiles.end()) record->savedAs = saved->second;
    const std::optional<EngineDownload> download = read_download(session, gid);
    if (!download) {
      record->filePath = "Unknown (handle gone)";
      record->success = true;
    } else {
      const aria2::DownloadStatus status = download->status;
      // Just added, or queued behind another download: not started yet,
      // so not finished either.
      if (!everything && still_in_engine(status)) {
        waiting.insert(gid);
        continue;
      }
      record->filePath = download->first_file_or("Unknown");
      const std::int64_t completed = download->completedLength;
      const std::int64_t total = download->totalLength;
      record->success = download_succeeded(status == aria2::DOWNLOAD_COMPLETE, completed, total);
      record->completedLength = completed;
      const auto bound = sizeBounds.find(gid);
      // Also one that passed its bound and ended within the same pass.
      if (bound != sizeBounds.end() && (bound->second.passed || completed > bound->second.bytes)) {
        record->success = false;
        record->tooLarge = true;
      }
    }
    if (stopAsked.erase(gid) != 0 && record->success) {
      // Its stop came after the engine's last pass on it.
      log_ended_before_stop(gid);
      record->success = false;
    }
    if (!record->success) RemoveFiles(record->savedAs);
    sizeBounds.erase(gid);
    log_finished(gid, record->success);
    PushCompletion(std::move(record));
  }
  current.insert(waiting.begin(), waiting.end());
  lastActive.swap(current);
}

void DownloadManager::CloseJobs(bool workerEndedEarly) {
  std::deque<std::unique_ptr<Job>> left;
  {
    MutexLock guard(jobMutex);
    jobsOpen = false;
    left.swap(jobs);
  }
  if (!workerEndedEarly) return;  // stopping for good: nobody waits for records
  // The engine has stopped working: whatever it had and whatever was still
  // queued ends as a failure, so the progress page learns of it.
  for (auto& job : left) job->Abandon();
  CollectFinished({}, true);
  StatusSnapshot none;
  MutexLock guard(statusMutex);
  statusList.swap(none);
  none.clear();
}

void DownloadManager::OnAdded(int result, DownloadId gid, std::int64_t sizeBound, const std::string& savedAs) {
  if (result == 0) {
    lastActive.insert(gid);  // on the worker, inside the job
    savedFiles[gid] = savedAs;
    sizeBounds[gid].bytes = sizeBound;
    start_without_waiting(session, gid);
    return;
  }
  if (result == AddUriJob::kNotRun) {
    log_write(LOG_ERROR, "DownloadManager: the download worker has ended; the download was not started.");
  } else if (result == AddUriJob::kNoUsableUri) {
    log_write(LOG_ERROR, "DownloadManager: the engine found no usable URI; no download was started.");
  } else {
    log_write(LOG_ERROR, "DownloadManager: the engine refused the download: %d", result);
  }
  auto record = std::make_unique<CompletionRecord>();
  record->filePath = "Unknown";
  log_finished(0, false);
  PushCompletion(std::move(record));
}

void DownloadManager::OnStopCarriedOut(DownloadId gid) {
  // Still tracked, finished in the engine or not: the end the worker reads
  // next is a stop.
  if (lastActive.count(gid) != 0) {
    stopAsked.insert(gid);
    return;
  }
  // Its end was read before the stop came. Unless its record was popped
  // meanwhile (the popper's, then), the record now says stopped.
  std::string file;
  {
    MutexLock guard(completionMutex);
    for (const std::unique_ptr<CompletionRecord>& record : completions) {
      if (record->gid != gid || !record->success) continue;
      record->success = false;
      file = record->savedAs;
    }
  }
  if (file.empty()) return;
  log_ended_before_stop(gid);
  RemoveFiles(file);
}

void DownloadManager::RemoveFiles(const std::string& path) const {
  // Only names of ours, straight inside the download folder (both in the
  // engine's form).
  if (path.size() <= engineFolder.size() + 1 || path.compare(0, engineFolder.size(), engineFolder) != 0) return;
  const std::string name = path.substr(engineFolder.size() + 1);
  if (path[engineFolder.size()] != '/' || name.find_first_of("/\\") != std::string::npos || name == "..") return;
  // Whatever is left is the run folder's to clean up.
  (void)tarvo::platform::remove_file(path);
  (void)tarvo::platform::remove_file(path + ".aria2");
}

void DownloadManager::PushCompletion(std::unique_ptr<CompletionRecord> record) {
  MutexLock guard(completionMutex);
  completions.push_back(std::move(record));
}

std::unique_ptr<Job> DownloadManager::QueueJob(std::unique_ptr<Job> job) {
  {
    MutexLock guard(jobMutex);
    if (!jobsOpen) return job;
    jobs.push_back(std::move(job));
  }
  jobQueued.notify_one();
  return nullptr;
}
