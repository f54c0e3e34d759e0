#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/download_manager/download_records.h"

namespace aria2 {
struct Session;
}

// Engine option list: ordered name and value pairs (aria2::KeyVals).
using EngineOptions = std::vector<std::pair<std::string, std::string>>;

// Engine work that the UI thread hands to the download worker. Execute runs
// on the worker with the session, outside every lock; a job the worker will
// never run is Abandoned instead (on whichever thread finds that out).
class Job {
 public:
  virtual ~Job() = default;
  virtual int Execute(aria2::Session* session) = 0;
  virtual void Abandon() {}
};

// Adds one download (URIs of the same file) at the end of the engine's
// queue, then reports the outcome to `onAdded`: 0 with the new id when the
// engine took it; else id 0 and the engine's negative result, kNoUsableUri
// when the engine accepted the call but made no download (it drops URIs it
// cannot use without a word), or kNotRun when the job was abandoned.
class AddUriJob : public Job {
 public:
  static constexpr int kNotRun = 1;
  static constexpr int kNoUsableUri = 2;
  using AddedCallback = std::function<void(int result, DownloadId gid)>;

  AddUriJob(std::vector<std::string> uris, EngineOptions options, AddedCallback onAdded = {});
  int Execute(aria2::Session* session) override;
  void Abandon() override;

 private:
  std::vector<std::string> uris;
  EngineOptions options;
  AddedCallback onAdded;
};

// Ends a download in the engine's orderly way (no force), then calls
// `onRemoved` on the worker whatever the engine answered: a download the
// engine has already finished is not its to remove any more.
class RemoveDownloadJob : public Job {
 public:
  using RemovedCallback = std::function<void(DownloadId gid)>;

  explicit RemoveDownloadJob(DownloadId gid, RemovedCallback onRemoved = {})
      : gid(gid), onRemoved(std::move(onRemoved)) {}
  int Execute(aria2::Session* session) override;

 private:
  DownloadId gid;
  RemovedCallback onRemoved;
};
