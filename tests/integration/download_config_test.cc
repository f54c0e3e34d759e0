/*
 * Integration tests for DownloadConfig::fetch_download_url against a local service. configure
 * writes a config file that points GlobalConfig at the service URL with default values. fetch_with
 * stands up a TestServer answering on kPath, and Fetch gathers the resulting values, the captured
 * log and the server's request log. A good answer fills version, URL and sizes from a nested info
 * JSON. A bad, unreachable or stalled service leaves the configured defaults.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/config/global_config.h"
#include "base/curl_http_base/download_config_processor.h"
#include "downloadConfig/download_config.h"
#include "support/curl_test.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

using nlohmann::json;
using tarvo::test::Route;
using tarvo::test::TestServer;

const char* const kPath = "/api/downloadconfig";

std::string good_answer() {
  // info is dumped to a string and placed in conf_value.info, so the answer carries JSON inside a
  // JSON string.
  const json info = {{"linux", {{"official", {{"href", "http://h/p.bin"}, {"version", "8.1.0"},
                                              {"install_package_size", 1000}, {"total_size", 5000}}}}}};
  return json{{"errno", 0}, {"data", json::array({{{"conf_value", {{"info", info.dump()}}}}})}}.dump();
}

// The process-wide configuration pointed at a service URL, with defaults.
void configure(const std::string& url) {
  // Being static, one folder serves every call and outlives it, and each call rewrites the file.
  static tarvo::test::TempDir dir;  // GlobalConfig keeps reading values, not the file
  // install_package_size is the non-numeric "abc", which expect_defaults reads back as 0. The
  // numeric total_size comes through as given.
  const json config = {{"common",
                        {{"url", url},
                         {"platform", "linux"},
                         {"channel", "official"},
                         {"default_version", "7.60.0"},
                         {"default_download_url", "http://d/default.bin"},
                         {"install_package_size", "abc"},
                         {"total_size", 104857600}}}};
  tarvo::test::write_file(dir.file("config_def.json"), config.dump());
  ASSERT_TRUE(GlobalConfig::GetInstance()->Init(dir.file("config_def.json"), {}));
}

void expect_defaults(const DownloadConfig& config) {
  EXPECT_EQ(config.get_version(), "7.60.0");
  EXPECT_EQ(config.get_download_url(), "http://d/default.bin");
  EXPECT_EQ(config.get_install_package_size(), 0);
  EXPECT_EQ(config.get_total_size(), 104857600);
}

// One fetch_download_url against url, with what the test looks at.
struct Fetch {
  DownloadConfig config;
  std::string log;
  std::vector<tarvo::test::LoggedRequest> requests;
};

Fetch fetch_from(const std::string& url) {
  configure(url);
  Fetch result;
  // The log is captured around the fetch alone, so lines from configure are left out.
  tarvo::test::LogCapture log;
  result.config.fetch_download_url();
  result.log = log.text();
  return result;
}

// The same against a local service that answers with route.
Fetch fetch_with(Route route) {
  route.path = kPath;
  TestServer server;
  server.add_route(route);
  // The server is still alive while its request log is copied, and it is destroyed only when this
  // function returns.
  Fetch result = fetch_from(server.url(kPath));
  result.requests = server.requests(kPath);
  return result;
}

bool has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

class DownloadConfigTest : public tarvo::test::CurlTest {};

TEST_F(DownloadConfigTest, AnswerFillsTheValues) {
  // Compressed, and with an error status: both are an answer all the same.
  for (int status : {200, 500}) {
    SCOPED_TRACE(status);
    Route route;
    route.status = status;
    route.body = good_answer();
    route.encoding = "gzip";
    const Fetch fetch = fetch_with(route);
    EXPECT_EQ(fetch.config.get_version(), "8.1.0");
    EXPECT_EQ(fetch.config.get_download_url(), "http://h/p.bin");
    EXPECT_EQ(fetch.config.get_install_package_size(), 1000);
    EXPECT_EQ(fetch.config.get_total_size(), 5000);
    // The debug line holds the body as received, so even under gzip the logged text is the decoded
    // answer.
    EXPECT_TRUE(has(fetch.log, "[DEBUG] download url : " + good_answer() + "\r\n"));
    EXPECT_FALSE(has(fetch.log, "[ERROR]")) << fetch.log;
    ASSERT_EQ(fetch.requests.size(), 1u);
    EXPECT_EQ(fetch.requests[0].method, "GET");
    EXPECT_EQ(fetch.requests[0].query, "");
  }
}

TEST_F(DownloadConfigTest, BadAnswersGiveTheDefaults) {
  struct Case {
    const char* name;
    std::string body;
    std::string error;  // a part of the ERROR line's message
  };
  // An empty body and an HTML page both fail JSON parsing with error 101. A nonzero errno stops
  // parsing and names its value. A platform entry without the official channel or a default is
  // refused by name.
  const Case cases[] = {
      {"empty_body", "", "parse web download response error: [json.exception.parse_error.101]"},
      {"html_page", "<html>bad gateway</html>", "parse web download response error: [json.exception.parse_error.101]"},
      {"service_error", R"({"errno":3,"data":[]})", "parse web download response error: download url path error: 3"},
      {"no_channel", json{{"errno", 0}, {"data", {{"conf_value", {{"info", R"({"linux":{"beta":{}}})"}}}}}}.dump(),
       "parse web download response error: channel and default not found in platform: official"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Route route;
    route.body = row.body;
    const Fetch fetch = fetch_with(route);
    expect_defaults(fetch.config);
    EXPECT_TRUE(has(fetch.log, row.error)) << fetch.log;
  }
}

TEST_F(DownloadConfigTest, UnreachableServiceGivesTheDefaults) {
  std::string url;
  {
    TestServer gone;
    url = gone.url(kPath);
  }
  const Fetch fetch = fetch_from(url);
  expect_defaults(fetch.config);
  // Error 7 is CURLE_COULDNT_CONNECT, and the empty body then fails parsing too, so both steps
  // log.
  EXPECT_TRUE(has(fetch.log, "[ERROR] curl_easy_perform error[7]\r\n")) << fetch.log;
  EXPECT_TRUE(has(fetch.log, "[ERROR] parse web download response error: [json.exception.parse_error.101]")) << fetch.log;
}

TEST_F(DownloadConfigTest, StalledServiceEndsInTheTotalTimeout) {
  Route route;
  route.stall_ms = 60000;
  const auto start = std::chrono::steady_clock::now();
  const Fetch fetch = fetch_with(route);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  expect_defaults(fetch.config);
  EXPECT_TRUE(has(fetch.log, "[ERROR] curl_easy_perform error[28]\r\n")) << fetch.log;
  // The request gives up after its 15 s, not at the stall's end.
  EXPECT_GE(seconds, com::network::kDownloadConfigTimeout - 1);
  // 40 s leaves room above the 15 s limit yet stays well under the 60 s stall, so ending at the
  // stall's end would fail the test.
  EXPECT_LT(seconds, 40.0);
}

}  // namespace
