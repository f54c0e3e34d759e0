/*
 * Queues jobs on a DownloadManager's worker through its protected QueueJob and learns their
 * outcome through promises. EndedUnread's job drives the engine itself and reports the download's
 * final status. It then blocks the worker until Release. The job holds its own reference to State,
 * so State outlives the EndedUnread object.
 */
#include "support/download_worker.h"

#include <aria2/aria2.h>

#include <future>
#include <mutex>
#include <utility>

namespace tarvo::test {

namespace {

using namespace std::chrono_literals;

// QueueJob is protected; a pointer to it formed in a derived class applies
// to any manager, the application's own instance included.
struct JobDoor : DownloadManager {
  static std::unique_ptr<Job> Queue(DownloadManager& manager, std::unique_ptr<Job> job) {
    return (manager.*(&JobDoor::QueueJob))(std::move(job));
  }
};

}  // namespace

bool run_on_worker(DownloadManager& manager, std::function<void(aria2::Session*)> call) {
  struct Call : Job {
    std::function<void(aria2::Session*)> call;
    std::promise<void> done;
    int Execute(aria2::Session* session) override {
      call(session);
      done.set_value();
      return 0;
    }
  };
  auto job = std::make_unique<Call>();
  job->call = std::move(call);
  std::future<void> done = job->done.get_future();
  if (JobDoor::Queue(manager, std::move(job))) return false;  // the worker takes no more jobs
  return done.wait_for(20s) == std::future_status::ready;
}

struct EndedUnread::State {
  std::promise<aria2::DownloadStatus> ended;
  std::future<aria2::DownloadStatus> endedSeen = ended.get_future();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::once_flag releasedOnce;
};

EndedUnread::EndedUnread(DownloadManager& manager, DownloadId gid) : state(std::make_shared<State>()) {
  struct Hold : Job {
    DownloadId gid = 0;
    std::shared_ptr<State> state;
    int Execute(aria2::Session* session) override {
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      aria2::DownloadStatus status = aria2::DOWNLOAD_ERROR;
      for (;;) {
        aria2::DownloadHandle* handle = aria2::getDownloadHandle(session, gid);
        // A gid the engine no longer knows ends the loop, leaving DOWNLOAD_ERROR unless an earlier
        // pass read another status.
        if (handle == nullptr) break;
        status = handle->getStatus();
        aria2::deleteDownloadHandle(handle);
        const bool in_engine = status == aria2::DOWNLOAD_ACTIVE || status == aria2::DOWNLOAD_WAITING ||
                               status == aria2::DOWNLOAD_PAUSED;
        if (!in_engine || std::chrono::steady_clock::now() > deadline) break;
        // Each RUN_ONCE pass lets the engine progress; any result other than 1 ends the loop with
        // the last status read.
        if (aria2::run(session, aria2::RUN_ONCE) != 1) break;
      }
      state->ended.set_value(status);
      // Bounded, so that a test that fails before its Release still ends.
      state->released.wait_for(60s);
      return 0;
    }
  };
  auto job = std::make_unique<Hold>();
  job->gid = gid;
  job->state = state;
  // A refused job never runs, so the ended promise is set here and WaitForCompletion returns false
  // at once.
  if (JobDoor::Queue(manager, std::move(job))) state->ended.set_value(aria2::DOWNLOAD_ERROR);
}

EndedUnread::~EndedUnread() { Release(); }

bool EndedUnread::WaitForCompletion(std::chrono::milliseconds limit) {
  // get() can be called only once; afterwards endedSeen is invalid, so a second call returns false
  // instead of throwing.
  if (!state->endedSeen.valid() || state->endedSeen.wait_for(limit) != std::future_status::ready) return false;
  return state->endedSeen.get() == aria2::DOWNLOAD_COMPLETE;
}

void EndedUnread::Release() {
  // call_once lets both an explicit Release and the destructor call this, although a promise can
  // be set only once.
  std::call_once(state->releasedOnce, [this] { state->release.set_value(); });
}

}  // namespace tarvo::test
