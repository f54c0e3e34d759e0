#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "base/download_manager/download_manager.h"

namespace aria2 {
struct Session;
}

// Ways into the download manager's worker, for tests that need an order of
// events the worker meets only by chance. Each runs as a job on the worker,
// between two of its engine passes, with the real engine.
namespace tarvo::test {

// Runs `call` with the engine session on the worker and waits for it; false
// when the worker did not run it within 20 s.
bool run_on_worker(DownloadManager& manager, std::function<void(aria2::Session*)> call);

// Holds the worker at the moment the engine has ended download `gid` but
// the manager has not yet read that end: a job runs the engine's passes
// itself until the engine no longer has the download active, waiting or
// paused, then waits for Release (or the object's end). Work queued
// meanwhile (a stop) is carried out right after the hold, before the
// manager looks at the engine's downloads again.
class EndedUnread {
 public:
  EndedUnread(DownloadManager& manager, DownloadId gid);
  ~EndedUnread();
  EndedUnread(const EndedUnread&) = delete;
  EndedUnread& operator=(const EndedUnread&) = delete;

  // True once the engine has completed the download and the worker is
  // held; false when it ended otherwise or not within `limit`.
  bool WaitForCompletion(std::chrono::milliseconds limit = std::chrono::seconds(30));
  void Release();

  struct State;

 private:
  std::shared_ptr<State> state;
};

}  // namespace tarvo::test
