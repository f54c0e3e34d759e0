/*
 * Pure rules for the download manager: status-list refresh, success and hand-over tests, URI and
 * file-name rules, size bounds and engine timeouts. Only ProgressWindow keeps state, samples
 * carried from one Judge call to the next, so its calls must come in time order.
 */
#include "base/download_manager/download_rules.h"

#include <algorithm>
#include <cctype>

// Strictly greater than 599,999,999 ns, so exactly 600 ms is already due.
bool status_refresh_due(std::chrono::nanoseconds since_last_refresh) {
  return since_last_refresh.count() > 599999999;
}

// Vector equality is ordered, so the same ids in another order also count as stale.
bool status_list_stale(const std::vector<DownloadId>& active, const std::vector<DownloadId>& listed,
                       std::size_t tracked) {
  return active != listed || active.size() != tracked;
}

bool download_succeeded(bool engine_says_complete, std::int64_t completed_length, std::int64_t total_length) {
  return engine_says_complete && completed_length == total_length;
}

bool download_uri_allowed(const std::string& uri) {
  const std::string::size_type colon = uri.find(':');
  if (colon == std::string::npos || uri.compare(colon, 3, "://") != 0) return false;
  std::string scheme = uri.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https";
}

// An n of 1 or less, 0 included, gives the bare name; n = 3 with ".exe" gives "package-3.exe".
std::string package_file_name(int n, const std::string& program_extension) {
  const std::string extension = program_extension.empty() ? ".bin" : program_extension;
  if (n <= 1) return "package" + extension;
  return "package-" + std::to_string(n) + extension;
}

std::string engine_path_form(const std::string& folder, char system_separator) {
  std::string form = folder;
  if (system_separator == '\\') std::replace(form.begin(), form.end(), '\\', '/');
  return form;
}

bool hands_over_saved_file(const CompletionRecord& record) {
  return record.success && !record.savedAs.empty() && record.filePath == record.savedAs;
}

PackageSizeCheck check_package_size(std::int64_t actual, std::int64_t configured) {
  if (configured == 0) return PackageSizeCheck::kNotConfigured;
  // A negative configured size is kDiffers even when actual holds the same value.
  if (configured < 0 || actual != configured) return PackageSizeCheck::kDiffers;
  return PackageSizeCheck::kMatches;
}

std::int64_t download_size_bound(std::int64_t configured, std::int64_t free_space, std::int64_t largest) {
  if (configured > 0) return configured;
  if (configured < 0) return 0;
  // With 5 GB free and an 8 GB largest the bound is 5 GB; an unreadable (negative) free space
  // gives largest.
  return free_space >= 0 && free_space < largest ? free_space : largest;
}

int engine_timeout_seconds(std::chrono::nanoseconds window) {
  if (window.count() <= 0) return 60;
  // duration_cast truncates: 60 s gives 30, 1.5 s gives 0 and so 1, an hour gives 1800 and so 600.
  const auto half = std::chrono::duration_cast<std::chrono::seconds>(window / 2).count();
  return half < 1 ? 1 : static_cast<int>(std::min<std::int64_t>(half, 600));
}

int engine_retry_wait_seconds(std::chrono::nanoseconds window) {
  if (window.count() <= 0) return 3;
  const auto twentieth = std::chrono::duration_cast<std::chrono::seconds>(window / 20).count();
  return twentieth < 1 ? 1 : static_cast<int>(std::min<std::int64_t>(twentieth, 600));
}

ProgressWindow::Verdict ProgressWindow::Judge(Clock::time_point now, std::int64_t completed) {
  if (limit <= 0 || window.count() <= 0) return Verdict::kGoingOn;
  // Both see every sample.
  const bool slow = SlowOnAverage(now, completed);
  const bool idle_most = MostlyIdle(now, completed);
  if (slow) return Verdict::kTooSlow;
  return idle_most ? Verdict::kMostlyIdle : Verdict::kGoingOn;
}

bool ProgressWindow::SlowOnAverage(Clock::time_point now, std::int64_t completed) {
  samples.emplace_back(now, completed);
  const Clock::time_point start = now - window;
  while (samples.size() > 1 && samples[1].first <= start) samples.pop_front();
  // If the front sits at now - 61 s with 10,000 bytes and 50,000 arrive by now, a limit of 1,000
  // asks for 61,000 over the 61 s actually elapsed, so a gain of 40,000 is too slow.
  const auto& [then, done] = samples.front();
  if (then > start) return false;  // not watched for a whole window yet
  const double seconds = std::chrono::duration<double>(now - then).count();
  return static_cast<double>(completed - done) < static_cast<double>(limit) * seconds;
}

bool ProgressWindow::MostlyIdle(Clock::time_point now, std::int64_t completed) {
  // The engine counts a download's bytes in 16 KiB blocks, so a steady
  // 1 KB/s link grows once every 16 s: shorter gaps are not idle.
  const std::chrono::nanoseconds shortest = window / 3;
  // The first sample counts as growth and only starts the clock; a length that shrinks takes the
  // quiet branch.
  if (lastCompleted < 0 || completed > lastCompleted) {
    if (lastCompleted >= 0 && quietSinceGrowth && now - lastGrowth >= shortest) idle.emplace_back(now, now - lastGrowth);
    lastGrowth = now;
    lastCompleted = completed;
    quietSinceGrowth = false;
  } else {
    quietSinceGrowth = true;
  }
  const Clock::time_point start = now - 2 * window;
  while (!idle.empty() && idle.front().first <= start) idle.pop_front();
  std::chrono::nanoseconds total(0);
  // With a 60 s window, stretches of 35 s and 30 s ending in the last 120 s total 65 s, past one
  // window, so the download is mostly idle.
  for (const auto& [end, length] : idle) total += std::min(length, end - start);  // only what lies within
  // The stretch still under way counts up to now.
  if (quietSinceGrowth && now - lastGrowth >= shortest) total += std::min(now - lastGrowth, now - start);
  return total > window;
}
