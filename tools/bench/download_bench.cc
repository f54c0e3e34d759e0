// Drives the download manager the way the installer does, for
// tools/bench/download_bench.sh: idle CPU, the delay from AddDownload to the
// engine's first request, the wall time of a large download, and the time
// Stop takes. Prints "key value" lines; the script joins them with the test
// server's request log.
//
// download_bench --dir DIR --concurrent N [--idle SECONDS]
//                [--probe-url URL --probes K] [--url URL]...
// Each --url is downloaded in turn into DIR and removed once reported.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

int usage() {
  std::fprintf(stderr,
               "usage: download_bench --dir DIR --concurrent N [--idle SECONDS] "
               "[--probe-url URL --probes K] [--url URL]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, concurrent = "4", probe_url;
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
    const std::clock_t cpu_start = std::clock();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
    const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    std::printf("idle_wall_s %.3f\nidle_cpu_s %.6f\n", seconds_since(start), cpu);
  }

  // Spread the probes over the engine's one-second idle pass.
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

  const auto stop_start = Clock::now();
  manager.Stop();
  std::printf("stop_s %.3f\n", seconds_since(stop_start));
  return 0;
}
