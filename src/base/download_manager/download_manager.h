#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/download_manager/download_job.h"
#include "base/download_manager/download_records.h"
#include "base/foundation/singleton.h"

// The download engine (libaria2) on a worker thread of its own.
//
// Threads: every public operation is called on the UI thread; Run is the
// worker. The engine session is used by the UI thread only inside Init
// (before the worker starts) and Stop (after it is joined); in between only
// the worker calls the engine, and UI-thread work reaches it as a Job.
// Three hand-over points, each with its own mutex, never held together and
// never held over an engine call: the job queue in, the status list out
// (replaced whole on the first engine pass 600 ms or more after the last
// rebuild, and in the pass where the engine's list of active downloads
// changes), and the queue of finished-download records out. Finished
// downloads are queued before the status list that lacks them is published.
// While the engine holds no download the worker does not run engine passes
// but waits for a job (or Stop) on a condition variable of the job queue.
//
// Every download handed to AddDownload ends in exactly one CompletionRecord:
// also when the engine refuses it (gid 0), when it starts and ends between
// two refreshes, and when the engine stops working (success false).
//
// The engine library can be initialised once per process only: after Stop
// has released it, no manager in the process can start it again.
class DownloadManager : public tarvo::skorvel::base::foundation::Singleton<DownloadManager> {
 public:
  // Where the engine writes its log and which CA bundle it checks servers
  // with; an empty download folder lets the engine save into the process's
  // current folder.
  struct EngineFiles {
    std::string logFile;
    std::string caCertificate;
    std::string downloadFolder;
  };

  DownloadManager();  // public so tests can make private instances
  virtual ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // Start-up: the engine logs to program folder + start second +
  // "_aria2.log" and checks servers against resource/cacert.pem. True when
  // the engine and the worker run.
  bool Init();
  bool Init(const EngineFiles& files);

  // Queues one download of these URIs (one file), split over the
  // configuration's "concurrent" connections. A refusal is logged.
  void AddDownload(const std::vector<std::string>& uris);
  // Queues the orderly end of a download. A refusal is logged.
  void StopDownload(DownloadId gid);
  // A copy of the status list as of the last refresh.
  StatusSnapshot GetStatusSnapshot();
  // The oldest finished-download record, or null.
  std::unique_ptr<CompletionRecord> PopCompletion();
  // Ends the worker (at once when the engine is idle, else after its
  // current engine pass, which returns on socket activity or after up to a
  // second), the session and the engine library. Once per process; later
  // calls do nothing.
  void Stop();

  // True once a manager of this process has released the engine library:
  // no Init can succeed afterwards.
  static bool EngineReleased();

 private:
  void Run();
  // Returns once a job is queued or the manager stops.
  void WaitForWork();
  void RunJobs();
  void RefreshStatus(const std::vector<DownloadId>& active);
  // Records for tracked downloads that left the engine's active list; when
  // `everything` is set, for every tracked download.
  void CollectFinished(const std::vector<DownloadId>& active, bool everything);
  void CloseJobs(bool workerEndedEarly);
  void OnAdded(int result, DownloadId gid);
  void PushCompletion(std::unique_ptr<CompletionRecord> record);
  // Queues a job, or returns it when the worker takes no more jobs.
  std::unique_ptr<Job> QueueJob(std::unique_ptr<Job> job);

  aria2::Session* session = nullptr;
  std::thread worker;
  std::deque<std::unique_ptr<CompletionRecord>> completions;
  std::mutex completionMutex;
  // Downloads the engine has taken and not yet finished: those active at
  // the last refresh, those added since, and those still waiting. Worker only.
  std::set<DownloadId> lastActive;
  std::deque<std::unique_ptr<Job>> jobs;
  bool jobsOpen = true;  // guarded by jobMutex: false once the worker has ended
  std::mutex jobMutex;
  // Signalled, with jobMutex, when a job is queued and when Stop begins:
  // the worker waits on it while the engine holds no download.
  std::condition_variable jobQueued;
  // The engine's active list as of the last refresh. Worker only.
  std::vector<DownloadId> listed;
  std::mutex statusMutex;
  StatusSnapshot statusList;
  std::atomic<bool> running{false};
};
