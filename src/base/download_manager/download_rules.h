#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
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

// The installer fetches one file over HTTP or HTTPS: the URI starts with
// "http://" or "https://" (the scheme in any case). Everything else (ftp:,
// sftp:, file:, magnet:, a bare path the engine would read as a torrent or
// metalink file) never reaches the engine.
bool download_uri_allowed(const std::string& uri);

// The file name the n-th download of a run (n from 1) is saved under:
// "package.bin", then "package-2.bin", ... Never a name the server chose.
// Where programs carry an extension (".exe" on Windows) the name ends with
// it instead, since a package may start its own file again.
std::string package_file_name(int n, const std::string& program_extension);

// The package's size against the configured size. A configured 0 is not
// known, so there is nothing to compare; a negative one (what the download
// configuration holds for a size it cannot take) never matches.
enum class PackageSizeCheck { kMatches, kDiffers, kNotConfigured };
PackageSizeCheck check_package_size(std::int64_t actual, std::int64_t configured);

// Watches one download's completed length: too slow once it has gained
// less than `limit` bytes a second on average over the last `window`. A
// limit or window of 0 never calls a download too slow.
class ProgressWindow {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressWindow(std::int64_t limit, std::chrono::nanoseconds window) : limit(limit), window(window) {}

  // Adds what was seen at `now` (times never go back); true when too slow.
  bool TooSlow(Clock::time_point now, std::int64_t completed);

 private:
  std::int64_t limit;
  std::chrono::nanoseconds window;
  // Oldest first; the front is the last sample at or before now - window
  // once the download has been watched that long.
  std::deque<std::pair<Clock::time_point, std::int64_t>> samples;
};
