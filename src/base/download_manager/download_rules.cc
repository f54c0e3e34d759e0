#include "base/download_manager/download_rules.h"

bool status_refresh_due(std::chrono::nanoseconds since_last_refresh) {
  return since_last_refresh.count() > 599999999;
}

bool status_list_stale(const std::vector<DownloadId>& active, const std::vector<DownloadId>& listed,
                       std::size_t tracked) {
  return active != listed || active.size() != tracked;
}

bool download_succeeded(bool engine_says_complete, std::int64_t completed_length, std::int64_t total_length) {
  return engine_says_complete && completed_length == total_length;
}
