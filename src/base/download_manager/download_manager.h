#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/download_manager/download_job.h"
#include "base/download_manager/download_records.h"
#include "base/download_manager/download_rules.h"
#include "base/download_manager/run_folder.h"
#include "base/foundation/mutex.h"
#include "base/foundation/singleton.h"
#include "base/foundation/thread_annotations.h"
#include "base/foundation/thread_checker.h"
#include "base/platform/append_file.h"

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
// also when it is refused before or by the engine (gid 0), when it starts
// and ends between two refreshes, and when the engine stops working
// (success false).
//
// The engine fetches one file over HTTP(S) per download and nothing else:
// other schemes are refused before it sees them, documents it could follow
// (metalink, torrent) are saved as they are, and the session reads no
// configuration file of the user's (engine_options.h). Only downloads that
// the manager added reach the status list and the finished records. Each
// download is saved under a name
// of ours (package_file_name) in the download folder, from scratch. A
// download that fails, is stopped, is too slow or is still unfinished at
// Stop loses its partial file and the engine's control file. The file of a
// successful record belongs to whoever pops the record
// (hands_over_saved_file); every other file the manager had saved is
// removed by Stop at the latest, whatever the order of a stop, the
// download's end and Stop.
//
// The engine library can be initialised once per process only: after Stop
// has released it, no manager in the process can start it again.
class DownloadManager : public tarvo::skorvel::base::foundation::Singleton<DownloadManager> {
 public:
  // Where the engine writes its log, which CA bundle it checks servers with,
  // where downloads go, and when a download counts as stalled.
  struct EngineFiles {
    // Empty, or a file that cannot be written or is a link (a symbolic or
    // a second hard link): the engine keeps no log (a line on stderr names
    // the folder).
    std::string logFile;
    std::string caCertificate;
    // Empty: a folder of this run's own (RunFolder), made by Init (0700, below the
    // user's cache folder or the temporary folder) and removed by Stop when
    // nothing is left in it.
    std::string downloadFolder;
    // A download that gains less than lowSpeedLimit bytes a second over
    // lowSpeedTime, or that was idle for more than lowSpeedTime of the last
    // two, fails (ProgressWindow); 0 for either switches the check off. The
    // engine opens a connection again once it has received nothing for
    // half of lowSpeedTime. So a server that answers part of every request
    // and then stalls ends after about 1.33 x lowSpeedTime (80 s), while a
    // steady link of 1 KB/s, twice the limit, goes on. A server that
    // answers 503 (busy), or a gateway before it that answers 502 or 504,
    // is asked again after a twentieth of lowSpeedTime
    // (engine_retry_wait_seconds), so one that keeps answering so fails
    // after its fifth answer, at about a fifth of lowSpeedTime (12 s).
    std::int64_t lowSpeedLimit = 512;
    std::chrono::milliseconds lowSpeedTime = std::chrono::seconds(60);
    // The most a download of unknown size may receive (the page's sizes
    // are 32-bit); the free space of the download folder bounds it too.
    std::int64_t largestDownload = 0x7fffffff;
  };

  DownloadManager();  // public so tests can make private instances
  virtual ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // Start-up: the engine logs to program folder + start second +
  // "_aria2.log" (never through a link planted at that name), checks servers against resource/cacert.pem and saves into
  // a folder of this run's own. True when the engine and the worker run.
  bool Init();
  bool Init(const EngineFiles& files);

  // Queues one download of these URIs (one file), split over the
  // configuration's "concurrent" connections. A refusal is logged; a URI
  // that is not http(s) ends the download at once in a failed record.
  // `expectedSize` is the size the file must have, 0 when not known: a
  // download whose received bytes pass download_size_bound is stopped in
  // the engine pass that sees it and ends in a failed record marked
  // tooLarge, its files removed.
  void AddDownload(const std::vector<std::string>& uris);
  void AddDownload(const std::vector<std::string>& uris, std::int64_t expectedSize);
  // Queues the orderly end of a download. A refusal is logged. Once the
  // worker carries it out, the download ends in a failed record and loses
  // its file, also when the engine had finished it meanwhile: before the
  // worker read its end, or after, while its record waits to be popped. A
  // record popped before is the caller's, and so is its file.
  void StopDownload(DownloadId gid);
  // A copy of the status list as of the last refresh.
  StatusSnapshot GetStatusSnapshot() TARVO_EXCLUDES(statusMutex);
  // The oldest finished-download record, or null. A record that hands over
  // its file hands it to the caller, who removes it once done with it.
  std::unique_ptr<CompletionRecord> PopCompletion() TARVO_EXCLUDES(completionMutex);
  // Ends the worker (at once when the engine is idle, else after its
  // current engine pass, which returns on socket activity or after up to a
  // second), the session and the engine library, removes every file the
  // manager had saved but no popped record handed over (unfinished, failed,
  // stopped, or finished and never popped), and the run's own download
  // folder when that leaves it empty. Once per process; later calls do
  // nothing.
  void Stop() TARVO_EXCLUDES(jobMutex);

  // True once a manager of this process has released the engine library:
  // no Init can succeed afterwards.
  static bool EngineReleased();

 protected:
  // Queues a job, or returns it when the worker takes no more jobs.
  std::unique_ptr<Job> QueueJob(std::unique_ptr<Job> job) TARVO_EXCLUDES(jobMutex);

 private:
  void Run();
  // Returns once a job is queued or the manager stops.
  void WaitForWork() TARVO_EXCLUDES(jobMutex);
  void RunJobs() TARVO_EXCLUDES(jobMutex);
  // Removes a download's file and the engine's control file next to it
  // (only inside the download folder).
  void RemoveFiles(const std::string& path) const;
  void RefreshStatus(const std::vector<DownloadId>& active) TARVO_EXCLUDES(statusMutex);
  // Records for tracked downloads that left the engine's active list; when
  // `everything` is set, for every tracked download.
  void CollectFinished(const std::vector<DownloadId>& active, bool everything);
  // Every engine pass: stops each download that has received more than
  // its bound (at most one pass of reads, 16 KiB a connection, past it).
  void EnforceSizeBounds();
  void CloseJobs(bool workerEndedEarly) TARVO_EXCLUDES(jobMutex, statusMutex);
  void OnAdded(int result, DownloadId gid, std::int64_t sizeBound, const std::string& savedAs);
  void OnStopCarriedOut(DownloadId gid) TARVO_EXCLUDES(completionMutex);
  void PushCompletion(std::unique_ptr<CompletionRecord> record) TARVO_EXCLUDES(completionMutex);

  aria2::Session* session = nullptr;
  std::thread worker;
  std::deque<std::unique_ptr<CompletionRecord>> completions TARVO_GUARDED_BY(completionMutex);
  tarvo::skorvel::base::foundation::Mutex completionMutex;
  // Downloads the engine has taken and not yet finished: those active at
  // the last refresh, those added since, and those still waiting. Worker only.
  std::set<DownloadId> lastActive;
  std::deque<std::unique_ptr<Job>> jobs TARVO_GUARDED_BY(jobMutex);
  bool jobsOpen TARVO_GUARDED_BY(jobMutex) = true;  // false once the worker has ended
  tarvo::skorvel::base::foundation::Mutex jobMutex;
  // Signalled, with jobMutex, when a job is queued and when Stop begins:
  // the worker waits on it while the engine holds no download.
  std::condition_variable jobQueued;
  // The engine's active list as of the last refresh. Worker only.
  std::vector<DownloadId> listed;
  tarvo::skorvel::base::foundation::Mutex statusMutex;
  StatusSnapshot statusList TARVO_GUARDED_BY(statusMutex);
  std::atomic<bool> running{false};
  // Held from Init to the session's end: the engine writes through its name.
  tarvo::platform::HeldFile engineLog;
  // Set by Init, read-only afterwards; the second in the engine's form.
  std::string downloadFolder;
  std::string engineFolder;
  RunFolder runFolder;  // made by Init when no folder is given; Stop removes it when empty
  std::int64_t lowSpeedLimit = 0;
  std::chrono::milliseconds lowSpeedTime{0};
  std::int64_t largestDownload = 0;
  int downloadsAdded = 0;  // UI thread: numbers the saved files
  // Worker only (and Stop, once the worker has ended).
  std::map<DownloadId, ProgressWindow> progress;
  // Every download the engine took, with the file it saves it as.
  std::map<DownloadId, std::string> savedFiles;
  // Tracked downloads whose stop was carried out: their end is a stop.
  std::set<DownloadId> stopAsked;
  // UI thread: the files popped records handed over.
  std::set<std::string> handedOver;
  struct SizeBound {
    std::int64_t bytes = 0;
    bool watched = true;  // false once an announced length within it bounds the download
    bool passed = false;  // stopped for passing it
  };
  std::map<DownloadId, SizeBound> sizeBounds;
  // The UI thread: the first caller of a public operation, since the
  // instance is made by whichever thread asks first.
  tarvo::skorvel::base::foundation::ThreadChecker uiThread;
};
