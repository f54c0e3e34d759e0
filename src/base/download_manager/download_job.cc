/*
 * Jobs run against an aria2 session. Adding URIs reports its outcome through the callback, and
 * removal reports the gid.
 */
#include "base/download_manager/download_job.h"

#include <aria2/aria2.h>

AddUriJob::AddUriJob(std::vector<std::string> uris, EngineOptions options, AddedCallback onAdded)
    : uris(std::move(uris)), options(std::move(options)), onAdded(std::move(onAdded)) {}

int AddUriJob::Execute(aria2::Session* session) {
  aria2::A2Gid gid = 0;
  const int result = aria2::addUri(session, &gid, uris, options, -1);
  if (onAdded) {
    if (result != 0) {
      onAdded(result, 0);
    } else if (aria2::isNull(gid)) {
      onAdded(kNoUsableUri, 0);
    } else {
      onAdded(0, gid);
    }
  }
  return result;
}

void AddUriJob::Abandon() {
  if (onAdded) onAdded(kNotRun, 0);
}

int RemoveDownloadJob::Execute(aria2::Session* session) {
  // With force false aria2 does a normal removal; onRemoved hears the gid whatever the result.
  const int result = aria2::removeDownload(session, gid, false);
  if (onRemoved) onRemoved(gid);
  return result;
}
