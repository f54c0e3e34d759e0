/*
 * Points the analytics host of the global config at a local test server and checks what sendLog
 * sends and logs. Each call makes one GET with the event in the query string. The tests also cover
 * the cap on the size of the answer, and how a refused or a stalled endpoint ends. Each test
 * builds its own server and calls configure_analytics again, which rewrites one config file and
 * re-initialises the GlobalConfig singleton. That way the host follows the current test's server.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "base/common/send_log.h"
#include "base/config/global_config.h"
#include "base/curl_http_base/analytics_processor.h"
#include "support/curl_test.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

using nlohmann::json;
using tarvo::test::Route;
using tarvo::test::TestServer;

void configure_analytics(const std::string& host) {
  // Static, so the folder and its config file last for the whole process; each call rewrites the
  // same file before Init reads it.
  static tarvo::test::TempDir dir;
  const json config = {{"common", {{"analytics_host", host}, {"channel", "official"}}}};
  tarvo::test::write_file(dir.file("config_def.json"), config.dump());
  ASSERT_TRUE(GlobalConfig::GetInstance()->Init(dir.file("config_def.json"), {}));
}

std::string host_of(const TestServer& server) { return "127.0.0.1:" + std::to_string(server.port()); }

Route analytics_route() {
  Route route;
  route.path = "/api/analytics";
  route.status = 500;  // never looked at
  route.body = "ignored";
  return route;
}

class SendLogTest : public tarvo::test::CurlTest {};

TEST_F(SendLogTest, EventReachesTheEndpoint) {
  TestServer server;
    server.add_route(analytics_route());
  configure_analytics(host_of(server));
  const std::string device = GlobalConfig::GetInstance()->GetDeviceId();
  // Query order, traced from the first call: these shared fields, then type with its blank encoded
  // as %20, then devuid. The second call adds &value=-1 because its value is not empty.
  const std::string base = "clienttype=0&version=1.1.0.1&from=tarvoskorvel-installer&channel=official";
  tarvo::test::LogCapture log;
  sendLog("start tarvoskorvel", "");
  sendLog("install_finish", "-1");
  const auto logged = server.requests("/api/analytics");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].method, "GET");
  EXPECT_EQ(logged[0].query, base + "&type=start%20tarvoskorvel&devuid=" + device);
  EXPECT_EQ(logged[1].query, base + "&type=install_finish&devuid=" + device + "&value=-1");
  EXPECT_EQ(logged[0].header("user-agent"), "skorvel;7.60.5.101;PC;PC-Windows;10.0.22631;WindowsTarvoOrvistel");
  EXPECT_TRUE(log.contains("[DEBUG] sendLog type = install_finish value = -1\r\n"));
  EXPECT_TRUE(log.contains("[DEBUG] AnalyticsProcessor::get_url = http://" + host_of(server) + "/api/analytics?" + base +
                           "&type=start%20tarvoskorvel&devuid=" + device + "\r\n"))
      << log.text();
  EXPECT_FALSE(log.contains("[ERROR]")) << log.text();
}

// The answer is never read: past a few kilobytes the request ends rather
// than taking in a large one (within the general cap of the HTTP base).
TEST_F(SendLogTest, AnAnswerPastTheSmallLimitEndsTheRequest) {
  const long long limit = static_cast<long long>(com::network::kAnalyticsMaxBodySize);
  // Keeps 3 MiB under the HTTP base's general cap, so the stop in the last case comes from the
  // analytics limit and not from that cap.
  ASSERT_LT(3 << 20, static_cast<long long>(com::network::CurlHttpBase::kMaxBodySize));
  const struct {
    const char* name;
    long long size;
    bool stopped;
  } cases[] = {
      {"at the limit", limit, false},
      {"one byte past it", limit + 1, true},
      {"3 MiB", 3 << 20, true},
  };
  TestServer server;
  configure_analytics(host_of(server));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round adds the route again with a generated body of c.size bytes. Requests are counted
    // from before, so earlier rounds do not count.
    Route route = analytics_route();
    route.generate = c.size;
    server.add_route(route);
    const std::size_t before = server.requests("/api/analytics").size();
    {
      tarvo::test::LogCapture log;
      sendLog("installok", "");
      EXPECT_EQ(log.contains("[ERROR] CurlHttpBase::on_body_write body larger than " + std::to_string(limit) +
                             " bytes, request stopped\r\n"),
                c.stopped)
          << log.text();
      EXPECT_EQ(log.contains("[ERROR] curl_easy_perform error[23]\r\n"), c.stopped) << log.text();
    }
    EXPECT_EQ(server.requests("/api/analytics").size(), before + 1) << "the event was sent all the same";

    // The same request made directly. A stop shows as CURLE_WRITE_ERROR, code 23 as in the log
    // above, and the body kept never passes the limit, even for the 3 MiB answer.
    const auto request = std::make_shared<com::network::AnalyticsProcessor>("installok", "");
    ASSERT_TRUE(request->init(0, "", 0, "", ""));
    EXPECT_EQ(request->perform(), c.stopped ? CURLE_WRITE_ERROR : CURLE_OK);
    EXPECT_LE(request->get_response_body().size(), static_cast<std::size_t>(limit));
  }
}

TEST_F(SendLogTest, UnreachableEndpointIsSwallowed) {
  std::string host;
  {
    // The server goes out of scope at the brace, so nothing listens on its port any more and the
    // send ends with curl's connect error 7.
    TestServer gone;
    host = host_of(gone);
  }
  configure_analytics(host);
  tarvo::test::LogCapture log;
  sendLog("installok", "");
  EXPECT_TRUE(log.contains("[ERROR] curl_easy_perform error[7]\r\n")) << log.text();
}

TEST_F(SendLogTest, StalledEndpointHoldsTheCallerForTheTimeoutOnly) {
  Route route = analytics_route();
  route.stall_ms = 60000;
  TestServer server;
    server.add_route(route);
  configure_analytics(host_of(server));
  tarvo::test::LogCapture log;
  // The route stalls for 60 s, so sendLog has to give up on its own timeout (curl error 28). That
  // takes at least the timeout less one second of slack, and under 30 s.
  const auto start = std::chrono::steady_clock::now();
  sendLog("manual_close", "3");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(log.contains("[ERROR] curl_easy_perform error[28]\r\n")) << log.text();
  EXPECT_GE(seconds, com::network::kAnalyticsTimeout - 1);
  EXPECT_LT(seconds, 30.0);
}

}  // namespace
