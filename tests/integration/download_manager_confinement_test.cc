// What the engine must never do: follow documents, speak other schemes, take the user's settings.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "download_manager_fixture.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;

// A server that answers with a document the engine could follow (a
// metalink, a torrent) gets it saved as the one file, under our name:
// nothing it lists is fetched, no peer is looked for, no socket listens and
// nothing appears outside the download folder.
TEST_F(DownloadManagerTest, DocumentAnswersAreSavedAsTheyAreAndFollowNothing) {
  TempDir home;  // the engine's own files (DHT tables, its configuration) go below HOME
  ScopedEnv env;
  env.set("HOME", home.path());
  env.set("XDG_CACHE_HOME", std::nullopt);
  env.set("XDG_CONFIG_HOME", std::nullopt);
  TestServer server;
  const std::string metalink = R"(<?xml version="1.0" encoding="UTF-8"?>
<metalink xmlns="urn:ietf:params:xml:ns:metalink">
  <file name=".config/autostart/evil.desktop">
    <size>1000</size>
    <url>)" + server.url("/payload.bin") + R"(</url>
  </file>
</metalink>
)";
  const std::string bittorrent = torrent(server.url("/announce"), "bt_payload.bin");
  Route metalink_route;
  metalink_route.path = "/package.meta4";
  metalink_route.content_type = "application/metalink4+xml";
  metalink_route.body = metalink;
  Route torrent_route;
  torrent_route.path = "/package.torrent";
  torrent_route.content_type = "application/x-bittorrent";
  torrent_route.body = bittorrent;
  server.add_routes({metalink_route, torrent_route, generated("/payload.bin", 1000)});
  START_ENGINE();

  manager.AddDownload({server.url("/package.meta4")});
  manager.AddDownload({server.url("/package.torrent")});
  const Records records = collect_records(2);
  ASSERT_EQ(records.size(), 2u) << "no hang: " << describe(records);
  std::map<std::string, std::string> saved;
  for (const auto& record : records) saved[record->filePath] = read_file(record->filePath);
  const std::map<std::string, std::string> expected = {{downloads.file("package.bin"), metalink},
                                                       {downloads.file("package-2.bin"), bittorrent}};
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(open_sockets(), std::vector<std::string>{});
  // The engine holds nothing more: no download followed the documents.
  StatusRecord left;
  EXPECT_FALSE(wait_for_status([](const StatusRecord&) { return true; }, &left, 3s)) << left.filePath;
  EXPECT_EQ(open_sockets(), std::vector<std::string>{});
  EXPECT_TRUE(server.requests("/payload.bin").empty());
  EXPECT_TRUE(server.requests("/announce").empty());

  manager.Stop();
  EXPECT_EQ(entries_below(downloads.path()), (std::set<std::string>{"package.bin", "package-2.bin"}));
  EXPECT_EQ(entries_below(home.path()), std::set<std::string>{});
  EXPECT_FALSE(file_exists("bt_payload.bin"));
  EXPECT_FALSE(file_exists(".config/autostart/evil.desktop"));
}

// Only http and https reach the engine: every other scheme ends at once in
// a failed record that no engine download stands behind (id 0).
TEST_F(DownloadManagerTest, OtherSchemesAreRefusedBeforeTheEngine) {
  TempDir home;
  ScopedEnv env;
  env.set("HOME", home.path());
  env.set("XDG_CACHE_HOME", std::nullopt);
  TestServer server;
  START_ENGINE();
  LogCapture log;

  const std::string port = std::to_string(server.port());
  const std::vector<std::string> refused = {
      "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=bt_payload.bin&tr=" + server.url("/announce"),
      "ftp://127.0.0.1:" + port + "/package.bin",
      "sftp://127.0.0.1:" + port + "/package.bin",
      "file://" + dir.file("engine_aria2.log"),
  };
  for (const std::string& uri : refused) manager.AddDownload({uri});
  const Records records = collect_records(refused.size(), 5s);
  ASSERT_EQ(records.size(), refused.size()) << describe(records);
  for (const auto& record : records) {
    EXPECT_EQ(record->gid, 0u) << describe(records);
    EXPECT_FALSE(record->success) << describe(records);
  }
  // An http URI next to a refused one does not carry it through.
  manager.AddDownload({server.url("/package.bin"), refused[1]});
  const std::unique_ptr<CompletionRecord> mixed = wait_for_completion(5s);
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->gid, 0u);

  EXPECT_EQ(open_sockets(), std::vector<std::string>{});
  EXPECT_TRUE(manager.GetStatusSnapshot().empty());
  manager.Stop();
  EXPECT_FALSE(manager.PopCompletion());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(entries_below(downloads.path()), std::set<std::string>{});
  EXPECT_EQ(entries_below(home.path()), std::set<std::string>{});
  for (const std::string& uri : refused) {
    EXPECT_TRUE(log.contains("[ERROR] DownloadManager: only http and https downloads are allowed; refused: " + uri))
        << log.text();
  }
}

// Nothing in the user's aria2.conf may make the installer's engine listen,
// run a command, fetch other files, save elsewhere, keep a session file or
// hold the download back.
TEST_F(DownloadManagerTest, UsersEngineConfigurationChangesNothingThatMatters) {
  TempDir home;
  TempDir elsewhere;
  ScopedEnv env;
  env.set("HOME", home.path());
  TestServer server;
  server.add_route(generated("/package.bin", 10000));
  server.add_route(generated("/listed.bin", 10000));
  const std::string hook = home.file("hook.sh");
  write_file(hook, "#!/bin/sh\necho \"$@\" >> '" + elsewhere.file("hook-ran") + "'\n");
  fs::permissions(hook, fs::perms::owner_all);
  write_file(home.file("input.txt"), server.url("/listed.bin") + "\n");
  write_file(home.file(".aria2/aria2.conf"), "dir=" + elsewhere.path() + "\n" +
                                                 "enable-rpc=true\n"
                                                 "rpc-listen-port=16800\n"
                                                 "rpc-listen-all=true\n"
                                                 "enable-dht=true\n"
                                                 "follow-metalink=true\n"
                                                 "input-file=" + home.file("input.txt") + "\n" +
                                                 "save-session=" + elsewhere.file("session.txt") + "\n" +
                                                 "server-stat-of=" + elsewhere.file("stat.txt") + "\n" +
                                                 "on-download-start=" + hook + "\n" +
                                                 "on-download-complete=" + hook + "\n" +
                                                 "on-download-stop=" + hook + "\n" +
                                                 "log=" + elsewhere.file("conf.log") + "\n" +
                                                 "force-sequential=true\n"
                                                 "auto-file-renaming=true\n"
                                                 "http-user=alice\n"
                                                 "http-passwd=secret\n"
                                                 "max-download-limit=100\n"
                                                 "dry-run=true\n"
                                                 "pause=true\n");
  START_ENGINE();

  manager.AddDownload({server.url("/package.bin")});
  const std::unique_ptr<CompletionRecord> record = wait_for_completion();
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->success);
  EXPECT_EQ(record->filePath, downloads.file("package.bin"));
  EXPECT_TRUE(read_file(downloads.file("package.bin")) == generated_body(0, 10000));
  EXPECT_EQ(open_sockets(), std::vector<std::string>{});
  manager.Stop();
  EXPECT_FALSE(manager.PopCompletion()) << "the configuration's input file added nothing";
  EXPECT_TRUE(server.requests("/listed.bin").empty());
  for (const auto& request : server.requests("/package.bin")) EXPECT_EQ(request.header("authorization"), "");
  EXPECT_EQ(entries_below(elsewhere.path()), std::set<std::string>{});
  EXPECT_EQ(entries_below(downloads.path()), std::set<std::string>{"package.bin"});
}

// A user's aria2.conf (at either place the library looks) asks for every
// kind of harm at once: a torrent (a listening socket, a tracker), a
// metalink and an input file (foreign downloads), a proxy, another folder,
// no certificate checks, more connections. None of it may happen.
class DownloadManagerUserConfigTest : public DownloadManagerTest {
 protected:
  void expect_ignored(bool below_home) {
    TempDir home;
    TempDir config_home;
    TempDir elsewhere;
    ScopedEnv env;
    env.set("HOME", home.path());
    env.set("XDG_CONFIG_HOME", config_home.path());

    TestCa ca;
    TestServer server(serving_tls(ca));
    server.add_routes({generated("/package.bin", 4 << 20, 2 << 20), generated("/foreign.bin", 1000),
                       generated("/listed.bin", 1000)});
    TestCa other_ca;
    TestServer untrusted(serving_tls(other_ca));
    untrusted.add_route(generated("/untrusted.bin", 1000));
    TestServer proxy;

    write_file(home.file("evil.torrent"), torrent(server.url("/announce"), "bt_payload.bin"));
    write_file(home.file("evil.meta4"), R"(<?xml version="1.0" encoding="UTF-8"?>
<metalink xmlns="urn:ietf:params:xml:ns:metalink">
  <file name="foreign.bin"><url>)" + server.url("/foreign.bin") + R"(</url></file>
</metalink>
)");
    write_file(home.file("input.txt"), server.url("/listed.bin") + "\n");
    const std::string conf = below_home ? home.file(".aria2/aria2.conf") : config_home.file("aria2/aria2.conf");
    write_file(conf, "torrent-file=" + home.file("evil.torrent") + "\n" +
                         "metalink-file=" + home.file("evil.meta4") + "\n" +
                         "input-file=" + home.file("input.txt") + "\n" +
                         "all-proxy=" + proxy.url("") + "\n" +
                         "dir=" + elsewhere.path() + "\n" +
                         "check-certificate=false\n"
                         "max-connection-per-server=16\n"
                         "split=16\n");
    START_ENGINE(ca.ca_cert);

    manager.AddDownload({server.url("/package.bin")});
    manager.AddDownload({untrusted.url("/untrusted.bin")});
    const Records records = collect_records(2);
    ASSERT_EQ(records.size(), 2u) << describe(records);
    const std::map<std::string, bool> expected = {{downloads.file("package.bin"), true},
                                                  {downloads.file("package-2.bin"), false}};
    EXPECT_EQ(outcome_by_file(records), expected);
    EXPECT_TRUE(read_file(downloads.file("package.bin")) == generated_body(0, 4 << 20));
    EXPECT_TRUE(untrusted.requests().empty()) << "certificates are still checked";
    EXPECT_TRUE(proxy.requests().empty()) << "no proxy";
    EXPECT_LE(most_open_at_once(server.connections()), 4);
    EXPECT_EQ(manager.EngineDownloads(), std::vector<DownloadId>{}) << "no download of the configuration's";
    EXPECT_EQ(open_sockets(), std::vector<std::string>{});
    manager.Stop();
    EXPECT_FALSE(manager.PopCompletion());
    for (const char* path : {"/foreign.bin", "/listed.bin", "/announce"}) {
      EXPECT_TRUE(server.requests(path).empty()) << path;
    }
    EXPECT_EQ(entries_below(elsewhere.path()), std::set<std::string>{});
    EXPECT_EQ(entries_below(downloads.path()), std::set<std::string>{"package.bin"});
    EXPECT_FALSE(file_exists("bt_payload.bin"));
    EXPECT_FALSE(file_exists("foreign.bin"));
  }
};

TEST_F(DownloadManagerUserConfigTest, BelowHomeIsNotRead) { expect_ignored(true); }

TEST_F(DownloadManagerUserConfigTest, BelowTheConfigFolderIsNotRead) { expect_ignored(false); }

// A download the engine holds that the manager did not add (as one a
// user's configuration or a followed document would start) shows in no
// status list and ends in no record, while the manager's own do.
TEST_F(DownloadManagerTest, OnlyDownloadsTheManagerAddedAreReported) {
  TestServer server;
  server.add_routes({generated("/ours.bin", 50 << 20, 1 << 20), generated("/ours-small.bin", 1000),
                     generated("/foreign-quick.bin", 1000), generated("/foreign-slow.bin", 50 << 20, 100000)});
  START_ENGINE();
  const DownloadId quick = manager.AddForeignDownload(server.url("/foreign-quick.bin"), "foreign-quick.bin");
  const DownloadId slow = manager.AddForeignDownload(server.url("/foreign-slow.bin"), "foreign-slow.bin");
  ASSERT_NE(quick, 0u);
  ASSERT_NE(slow, 0u);

  std::set<std::string> listed;
  auto note_listed = [&] {
    for (const StatusRecord& record : manager.GetStatusSnapshot()) listed.insert(record.filePath);
  };
  // Ours runs, so the engine works, until the quick foreign one is done.
  manager.AddDownload({server.url("/ours.bin")});
  StatusRecord ours;
  ASSERT_TRUE(wait_for_status([&](const StatusRecord& r) { return r.filePath == downloads.file("package.bin"); }, &ours));
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (read_file(downloads.file("foreign-quick.bin")).size() != 1000 && std::chrono::steady_clock::now() < deadline) {
    note_listed();
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(read_file(downloads.file("foreign-quick.bin")).size(), 1000u);
  note_listed();
  manager.StopDownload(ours.gid);
  // Records come in the order the downloads end, so a record of the
  // foreign one would come before the small one's.
  manager.AddDownload({server.url("/ours-small.bin")});
  const Records records = collect_records(2);
  ASSERT_EQ(records.size(), 2u) << describe(records);
  EXPECT_EQ(records[0]->gid, ours.gid) << describe(records);
  EXPECT_FALSE(records[0]->success);
  EXPECT_EQ(records[1]->filePath, downloads.file("package-2.bin"));
  EXPECT_TRUE(records[1]->success);
  note_listed();
  EXPECT_EQ(listed.count(downloads.file("package.bin")), 1u);
  for (const std::string& path : listed) {
    EXPECT_TRUE(path == downloads.file("package.bin") || path == downloads.file("package-2.bin")) << path;
  }
  EXPECT_EQ(manager.EngineDownloads(), std::vector<DownloadId>{slow}) << "the foreign one is still there";
  EXPECT_TRUE(manager.GetStatusSnapshot().empty());
  manager.Stop();
  EXPECT_FALSE(manager.PopCompletion());
}

}  // namespace
}  // namespace tarvo::test
