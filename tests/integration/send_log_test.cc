#include <gtest/gtest.h>

#include <chrono>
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

TEST_F(SendLogTest, UnreachableEndpointIsSwallowed) {
  std::string host;
  {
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
  const auto start = std::chrono::steady_clock::now();
  sendLog("manual_close", "3");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(log.contains("[ERROR] curl_easy_perform error[28]\r\n")) << log.text();
  EXPECT_GE(seconds, com::network::kAnalyticsTimeout - 1);
  EXPECT_LT(seconds, 30.0);
}

}  // namespace
