#include "base/download_manager/run_folder.h"

#include <utility>

#include "base/log/log.h"
#include "base/platform/user_folders.h"
#include "base/system/system_helpers.h"

bool RunFolder::Create() {
  const std::string separator(1, get_path_separator());
  const std::string cache = tarvo::platform::user_cache_folder();
  const struct {
    std::string parent;
    const char* stem;
  } candidates[] = {
      {cache.empty() ? cache : cache + separator + "tarvo" + separator + "downloads", "run-"},
      // Straight below the temporary folder: a shared parent there could
      // be someone else's.
      {tarvo::platform::temporary_folder(), "tarvo-download-"},
  };
  for (const auto& candidate : candidates) {
    if (candidate.parent.empty()) continue;
    tarvo::platform::Result<tarvo::platform::PrivateFolder> made =
        tarvo::platform::PrivateFolder::create(candidate.parent, candidate.stem);
    if (made.ok()) {
      folder = std::move(made.value());
      break;
    }
    log_write(LOG_WARN, "RunFolder: cannot download below %s (error %ld) %s", candidate.parent.c_str(),
              made.status().system_error(), made.status().message().c_str());
  }
  if (!folder.is_open()) {
    log_write(LOG_ERROR, "RunFolder: no download folder could be made.");
    return false;
  }
  // A run that was killed (or lost its power) left its folder and partial
  // download behind; ours is held now, so the sweep cannot take it.
  for (const auto& candidate : candidates) {
    if (candidate.parent.empty()) continue;
    const int removed = tarvo::platform::PrivateFolder::remove_abandoned(candidate.parent, candidate.stem);
    if (removed > 0) {
      log_write(LOG_INFO, "RunFolder: removed %d download folder(s) of ended runs below %s", removed,
                candidate.parent.c_str());
    }
  }
  return true;
}

bool RunFolder::RemoveIfEmpty() { return folder.remove_if_empty(); }
