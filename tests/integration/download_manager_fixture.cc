/*
 * Test helpers for the download manager's integration tests: filesystem and /proc readers, route
 * and server-option builders, summaries of completion records, and polling loops around the
 * manager's public calls. TestManager reaches past the manager by queueing Job objects that run
 * with the engine's aria2::Session on the worker thread. OnWorker hands a result back through a
 * promise, and QuitEngine and the foreign-download helpers build on it. The DownloadManagerTest
 * pollers sleep 20 ms between calls to PopCompletion or GetStatusSnapshot until a deadline passes.
 */
#include "download_manager_fixture.h"

#include <aria2/aria2.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "base/config/global_config.h"

namespace tarvo::test {

namespace fs = std::filesystem;

std::set<std::string> entries_below(const std::string& root) {
  std::set<std::string> found;
  std::error_code error;
  // Any error, including a missing root, ends the walk and keeps what was found so far. Folders
  // count as entries, so a run folder holding one file gives two.
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    found.insert(fs::relative(it->path(), root).string());
  }
  return found;
}

std::vector<std::string> open_sockets() {
  std::set<std::string> inodes;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = fs::read_symlink(entry.path(), error).string();
    // "socket:[12345]" has size 14, so substr(8, 5) keeps "12345", dropping the prefix and the
    // closing bracket.
    if (!error && target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::vector<std::string> found;
  for (const std::string table : {"tcp", "tcp6", "udp", "udp6"}) {
    std::ifstream in("/proc/self/net/" + table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      // The tenth field is the inode; rows for sockets this process does not hold are skipped.
      if (inodes.count(inode) == 0) continue;
      // A TCP row counts only in state 0A (listening); a UDP row counts only when its remote
      // address is all zeros, that is, not connected.
      const bool reachable =
          table[0] == 't' ? state == "0A" : remote.find_first_not_of("0:") == std::string::npos;
      if (reachable) found.push_back(table + " " + local);
    }
  }
  return found;
}

std::string torrent(const std::string& announce, const std::string& name) {
  // Bencodes a string as its length, a colon and the bytes, e.g. "abc" becomes "3:abc".
  auto text = [](const std::string& value) { return std::to_string(value.size()) + ":" + value; };
  return "d8:announce" + text(announce) + "4:infod6:lengthi1000e4:name" + text(name) +
         "12:piece lengthi16384e6:pieces" + text(std::string(20, 'a')) + "ee";
}

Route generated(const std::string& path, long long size, long long rate) {
  Route route;
  route.path = path;
  route.generate = size;
  route.rate = rate;
  return route;
}

TestServerOptions serving_tls(const TestCa& ca) {
  TestServerOptions options;
  options.tls_cert = ca.server_cert;
  options.tls_key = ca.server_key;
  return options;
}

std::map<std::string, bool> outcome_by_file(const Records& records) {
  std::map<std::string, bool> outcome;
  // Keyed by path, so a later record for the same file overwrites an earlier one.
  for (const auto& record : records) outcome[record->filePath] = record->success;
  return outcome;
}

std::string describe(const Records& records) {
  std::string text;
  for (const auto& record : records) {
    text += std::to_string(record->gid) + " " + record->filePath + " " + (record->success ? "ok" : "failed") + "; ";
  }
  return text;
}

void TestManager::QuitEngine() {
  struct Quit : Job {
    int Execute(aria2::Session* session) override { return aria2::shutdown(session, true); }
  };
  // QueueJob hands the job back when the worker refuses it, so a null result means it was queued.
  // The true argument asks aria2 to shut down by force.
  std::unique_ptr<Job> refused = QueueJob(std::make_unique<Quit>());
  EXPECT_FALSE(refused);
}

template <typename T>
T TestManager::OnWorker(std::function<T(aria2::Session*)> call) {
  struct Call : Job {
    std::function<T(aria2::Session*)> call;
    std::promise<T> result;
    int Execute(aria2::Session* session) override {
      // Runs on the worker; the test thread blocks on the matching future below.
      result.set_value(call(session));
      return 0;
    }
  };
  auto job = std::make_unique<Call>();
  job->call = std::move(call);
  std::future<T> result = job->result.get_future();
  EXPECT_FALSE(QueueJob(std::move(job))) << "the worker takes no more jobs";
  // Waits at most 20 s for the worker to run the job.
  EXPECT_EQ(result.wait_for(20s), std::future_status::ready);
  return result.get();
}

DownloadId TestManager::AddForeignDownload(const std::string& uri, const std::string& file_name) {
  return OnWorker<DownloadId>([&](aria2::Session* session) {
    aria2::A2Gid gid = 0;
    // Adds the URI straight to the engine session under the given output name, bypassing the
    // manager; 0 means aria2 refused it.
    return aria2::addUri(session, &gid, {uri}, {{"out", file_name}}) == 0 ? gid : 0;
  });
}

std::vector<DownloadId> TestManager::EngineDownloads() {
  return OnWorker<std::vector<DownloadId>>([](aria2::Session* session) { return aria2::getActiveDownload(session); });
}

void DownloadManagerTest::set_concurrent(const std::string& json_value) {
  const std::string path = dir.file("config_def.json");
  // The value is inserted as raw JSON, so "\"many\"" yields a string and "0" a number.
  write_file(path, "{\"common\": {\"concurrent\": " + json_value + "}}");
  ASSERT_TRUE(GlobalConfig::GetInstance()->Init(path, {}));
}

DownloadManager::EngineFiles DownloadManagerTest::engine_files(const std::string& ca_certificate) {
  DownloadManager::EngineFiles files;
  files.logFile = dir.file("engine_aria2.log");
  files.caCertificate = ca_certificate;
  files.downloadFolder = downloads.path();
  return files;
}

std::unique_ptr<CompletionRecord> DownloadManagerTest::wait_for_completion(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Pops before checking the deadline, so a record already queued is still returned once the
    // limit has passed.
    if (auto record = manager.PopCompletion()) return record;
    if (std::chrono::steady_clock::now() > deadline) return nullptr;
    std::this_thread::sleep_for(20ms);
  }
}

Records DownloadManagerTest::collect_records(std::size_t count, std::chrono::milliseconds limit) {
  Records records;
  while (records.size() < count) {
    // Each record gets its own full limit, and the first timeout ends the loop with fewer than
    // count.
    std::unique_ptr<CompletionRecord> record = wait_for_completion(limit);
    if (!record) break;
    records.push_back(std::move(record));
  }
  return records;
}

std::unique_ptr<CompletionRecord> DownloadManagerTest::record_once_unlisted(DownloadId gid,
                                                                           std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    bool listed = false;
    for (const StatusRecord& record : manager.GetStatusSnapshot()) listed = listed || record.gid == gid;
    // Pops once, at the first poll that misses the gid; null if its record is not queued by then.
    if (!listed) return manager.PopCompletion();
    std::this_thread::sleep_for(20ms);
  }
  return nullptr;
}

bool DownloadManagerTest::wait_for_status(const std::function<bool(const StatusRecord&)>& wanted,
                                          StatusRecord* found, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const StatusRecord& record : manager.GetStatusSnapshot()) {
      if (wanted(record)) {
        *found = record;
        return true;
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

}  // namespace tarvo::test
