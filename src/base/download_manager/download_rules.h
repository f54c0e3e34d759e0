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

// A folder in the engine's form of a path, the form in which it names the
// files it saves there: where the system separates with a backslash, the
// engine turns every backslash into "/".
std::string engine_path_form(const std::string& folder, char system_separator);

// A finished download hands over a file to run only when it succeeded and
// its file is the one the manager had it saved as: never a success without
// a file ("Unknown", or "Unknown (handle gone)" when the engine no longer
// knew the download).
bool hands_over_saved_file(const CompletionRecord& record);

// The package's size against the configured size. A configured 0 is not
// known, so there is nothing to compare; a negative one (what the download
// configuration holds for a size it cannot take) never matches.
enum class PackageSizeCheck { kMatches, kDiffers, kNotConfigured };
PackageSizeCheck check_package_size(std::int64_t actual, std::int64_t configured);

// The most bytes a download may receive before it is stopped as too large.
// A configured size above 0 is the size itself. A negative one never
// matches, so no byte fits. 0 is not known: the room left for the download
// (`free_space`, negative when it cannot be read) and `largest`, the most
// any package may hold, bound it.
std::int64_t download_size_bound(std::int64_t configured, std::int64_t free_space, std::int64_t largest);

// The engine's per-connection timeouts ("timeout", "connect-timeout") in
// whole seconds for a stall window of `window`: half of it, so that a
// connection that went quiet is opened again within the window; from 1 to
// 600 (the engine's range), and the engine's own 60 without a window.
int engine_timeout_seconds(std::chrono::nanoseconds window);

// The engine's wait ("retry-wait") in whole seconds before it asks a server
// that answered 503 (busy), or a gateway that answered 502 or 504, again,
// for a stall window of `window`. Without a wait the engine does not ask
// again after a 502 or 503, and asks again at once after a 504. It ignores
// Retry-After and makes five tries, so four waits: a twentieth of the
// window each (3 s of 60 s) lets a server that stays busy fail within a
// fifth of the window, long before the stall rule would end it, while a
// short Retry-After is waited out and a long one cut to the wait. From 1
// to 600 (the engine's range), and 3 without a window.
int engine_retry_wait_seconds(std::chrono::nanoseconds window);

// Watches one download's completed length, sampled on each status refresh:
// - too slow once it has gained less than `limit` bytes a second on average
//   over the last `window`;
// - mostly idle once, within the last two windows, it has spent more than a
//   window in idle stretches: from a sample that saw it grow, over at least
//   one that did not, to the next that does (or to now), each counted when
//   at least a third of a window long (shorter gaps are a slow link's).
//   A server that answers part of every request and then stalls makes the
//   engine reconnect and gain a little every half window, so no window is
//   too slow, yet it is idle almost all the time.
// A limit or window of 0 switches both off.
class ProgressWindow {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Verdict { kGoingOn, kTooSlow, kMostlyIdle };

  ProgressWindow(std::int64_t limit, std::chrono::nanoseconds window) : limit(limit), window(window) {}

  // Adds what was seen at `now` (times never go back).
  Verdict Judge(Clock::time_point now, std::int64_t completed);
  // Judge, as a yes or no.
  bool TooSlow(Clock::time_point now, std::int64_t completed) { return Judge(now, completed) != Verdict::kGoingOn; }

 private:
  bool SlowOnAverage(Clock::time_point now, std::int64_t completed);
  bool MostlyIdle(Clock::time_point now, std::int64_t completed);

  std::int64_t limit;
  std::chrono::nanoseconds window;
  // Oldest first; the front is the last sample at or before now - window
  // once the download has been watched that long.
  std::deque<std::pair<Clock::time_point, std::int64_t>> samples;
  // The idle stretches that ended within the last two windows: end, length.
  std::deque<std::pair<Clock::time_point, std::chrono::nanoseconds>> idle;
  Clock::time_point lastGrowth;
  std::int64_t lastCompleted = -1;  // -1: no sample yet
  bool quietSinceGrowth = false;
};
