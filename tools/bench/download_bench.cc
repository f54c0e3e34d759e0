// Drives the download manager the way the installer does, for
// tools/bench/download_bench.sh: idle CPU, the delay from AddDownload to the
// engine's first request, the wall time of a large download, and the time
// Stop takes. Prints "key value" lines; the script joins them with the test
// server's request log.
//
// download_bench --dir DIR --concurrent N [--idle SECONDS]
//                [--probe-url URL --probes K] [--url URL]... [--busy-url URL]
// Each --url is downloaded in turn into DIR and removed once reported.
// With --busy-url, Stop is timed while that download runs; otherwise with
// the engine idle.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/config/global_config.h"
#include "base/download_manager/download_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

double epoch_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::unique_ptr<CompletionRecord> wait_for_record(DownloadManager& manager, double limit_seconds) {
  const auto start = Clock::now();
  while (seconds_since(start) < limit_seconds) {
    if (auto record = manager.PopCompletion()) return record;
    // The progress page polls every 300 ms; poll finer here so the figure
    // is the engine's, not the poll's.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return nullptr;
}

// CPU time, in seconds, of this process's threads other than the calling
// one (the download worker: the bench starts no others), from the
// scheduler's nanosecond counters.
double other_threads_cpu_seconds() {
  std::string self;
  std::ifstream("/proc/thread-self/stat") >> self;
  std::uint64_t total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename().string() == self) continue;
    std::uint64_t nanoseconds = 0;
    std::ifstream(task.path() / "schedstat") >> nanoseconds;
    total += nanoseconds;
  }
  return static_cast<double>(total) / 1e9;
}

double process_cpu_seconds() {
  std::uint64_t total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::uint64_t nanoseconds = 0;
    std::ifstream(task.path() / "schedstat") >> nanoseconds;
    total += nanoseconds;
  }
  return static_cast<double>(total) / 1e9;
}

int usage() {
  std::fprintf(stderr,
               "usage: download_bench --dir DIR --concurrent N [--idle SECONDS] "
               "[--probe-url URL --probes K] [--url URL]... [--busy-url URL]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, concurrent = "4", probe_url, busy_url;
  double idle_seconds = 0;
  int probes = 0;
  std::vector<std::string> urls;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--dir") dir = value;
    else if (option == "--concurrent") concurrent = value;
    else if (option == "--idle") idle_seconds = std::atof(value.c_str());
    else if (option == "--probe-url") probe_url = value;
    else if (option == "--probes") probes = std::atoi(value.c_str());
    else if (option == "--url") urls.push_back(value);
    else if (option == "--busy-url") busy_url = value;
    else return usage();
  }
  if (dir.empty() || argc % 2 == 0) return usage();

  const std::string config_path = dir + "/config_def.json";
  std::ofstream(config_path) << "{\"common\": {\"concurrent\": " << concurrent << "}}";
  if (!GlobalConfig::GetInstance()->Init(config_path, {})) return 1;

  DownloadManager manager;
  DownloadManager::EngineFiles files;
  files.logFile = dir + "/bench_aria2.log";
  files.caCertificate = "/etc/ssl/certs/ca-certificates.crt";
  files.downloadFolder = dir;
  if (!manager.Init(files)) return 1;

  if (idle_seconds > 0) {
    // Past the worker's start-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double cpu_start = process_cpu_seconds();
    const double worker_start = other_threads_cpu_seconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
    std::printf("idle_wall_s %.3f\nidle_cpu_s %.6f\nidle_worker_cpu_s %.6f\n", seconds_since(start),
                process_cpu_seconds() - cpu_start, other_threads_cpu_seconds() - worker_start);
  }

  // Spread over a second: adds at every phase of the engine's one-second
  // poll wait.
  for (int i = 0; i < probes; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 * i / probes + 50));
    const std::string url = probe_url + std::to_string(i);
    std::printf("probe_add %d %.6f\n", i, epoch_now());
    std::fflush(stdout);
    manager.AddDownload({url});
    const auto record = wait_for_record(manager, 30);
    std::printf("probe_done %d %.6f %d\n", i, epoch_now(), record && record->success ? 1 : 0);
  }

  for (std::size_t i = 0; i < urls.size(); ++i) {
    std::printf("large_add %zu %.6f\n", i, epoch_now());
    std::fflush(stdout);
    manager.AddDownload({urls[i]});
    const auto record = wait_for_record(manager, 600);
    std::printf("large_done %zu %.6f %d %s\n", i, epoch_now(), record && record->success ? 1 : 0,
                record ? record->filePath.c_str() : "-");
    if (record) std::remove(record->filePath.c_str());
  }

  if (!busy_url.empty()) {
    manager.AddDownload({busy_url});
    const auto start = Clock::now();
    bool busy = false;
    while (!busy && seconds_since(start) < 30) {
      for (const StatusRecord& record : manager.GetStatusSnapshot()) busy = busy || record.completedLength > 0;
      if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("busy %d\n", busy ? 1 : 0);
  }

  const auto stop_start = Clock::now();
  manager.Stop();
  std::printf("stop_s %.3f\n", seconds_since(stop_start));
  return 0;
}
