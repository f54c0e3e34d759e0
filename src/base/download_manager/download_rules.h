#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/download_manager/download_records.h"

// The worker rebuilds the status list on the first engine pass that ends
// 600 ms or more after the last rebuild (or after it started).
bool status_refresh_due(std::chrono::nanoseconds since_last_refresh);

// Besides that, the status list is rebuilt in the pass where the engine's
// active list (`active`) differs from the one last published (`listed`), or
// where fewer downloads are active than the manager has handed to the
// engine and not yet reported (`tracked`): one is still queued, or has
// ended, possibly within a single pass that no list ever showed.
bool status_list_stale(const std::vector<DownloadId>& active, const std::vector<DownloadId>& listed,
                       std::size_t tracked);

// A download succeeded when the engine itself calls it complete and every
// byte arrived. Both lengths stay 0 for a download that failed before any
// answer (a 404, a refused connection), so equal lengths alone would count
// such a failure as a success; a genuine empty file is still complete.
bool download_succeeded(bool engine_says_complete, std::int64_t completed_length, std::int64_t total_length);
