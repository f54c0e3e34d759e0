/*
 * Integration tests that drive CurlHttpBase against a local TestServer. They cover decoding,
 * status codes, header parsing, buffer growth, body caps, time limits, switching methods,
 * transport failures and TLS trust. Request is a small subclass that supplies the URL and POST
 * data and exposes internals: buffer capacity, header count and the native handle. ready_request
 * builds one and calls init before it is used. Each test sets up routes, performs the request,
 * then compares the response with what the server logged about it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <curl/curl.h>

#include "base/curl_http_base/curl_http_base.h"
#include "support/curl_test.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

using tarvo::test::Route;
using tarvo::test::TestServer;
using tarvo::test::TestServerOptions;

// The base class reads the URL and body through these overrides at perform time, so changing url
// or post between performs changes the next request.
class Request : public com::network::CurlHttpBase {
 public:
  explicit Request(std::string url) : url(std::move(url)) {}
  std::string get_url() override { return url; }
  std::string get_post_data() override { return post; }
  std::size_t capacity() const { return body_capacity; }
  std::size_t header_count() const { return response_headers.size(); }
  void* handle() const { return native_handle(); }

  std::string url;
  std::string post;
};

// EXPECT rather than ASSERT: a helper returning a value cannot use ASSERT, so a failed init is
// reported and the test goes on.
std::unique_ptr<Request> ready_request(const std::string& url) {
  auto request = std::make_unique<Request>(url);
  EXPECT_TRUE(request->init(0, "", 0, "", ""));
  return request;
}

class CurlHttpBaseServerTest : public tarvo::test::CurlTest {};

TEST_F(CurlHttpBaseServerTest, CompressedBodiesAreDecoded) {
  const std::string text = std::string(20000, 'z') + "end of body";
  for (const char* encoding : {"gzip", "deflate"}) {
    SCOPED_TRACE(encoding);
    Route route;
    route.path = "/packed";
    route.body = text;
    route.encoding = encoding;
    TestServer server;
    server.add_route(route);
    auto request = ready_request(server.url("/packed"));
    ASSERT_EQ(request->perform(), CURLE_OK);
    EXPECT_EQ(request->get_response_body(), text);
    // Stored values keep the space after the colon and the trailing CRLF, exactly as they came off
    // the wire.
    EXPECT_EQ(request->get_response_header("content-encoding"), std::string(" ") + encoding + "\r\n");
    const auto logged = server.requests("/packed");
    ASSERT_EQ(logged.size(), 1u);
    // Exactly this value shows that both encodings are advertised, and the loop shows that both
    // are decoded.
    EXPECT_EQ(logged[0].header("accept-encoding"), "gzip, deflate");
  }
}

TEST_F(CurlHttpBaseServerTest, ErrorStatusWithBodyIsAnAnswer) {
  // Both statuses come with a body, and perform still returns CURLE_OK: HTTP error statuses are
  // answers, not transfer errors.
  for (int status : {404, 500}) {
    SCOPED_TRACE(status);
    Route route;
    route.path = "/status";
    route.status = status;
    route.body = "{\"errno\":0,\"why\":\"kept\"}";
    TestServer server;
    server.add_route(route);
    auto request = ready_request(server.url("/status"));
    EXPECT_EQ(request->perform(), CURLE_OK);
    EXPECT_EQ(request->get_response_body(), route.body);
    EXPECT_EQ(request->get_http_code(), status);
  }
}

TEST_F(CurlHttpBaseServerTest, ResponseHeadersAndTheFixedRequestHeader) {
  Route route;
  route.path = "/headers";
  route.body = "ok";
  route.headers = {{"Content-Type", "text/html"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"X-Time", "10:20"}};
  route.raw_headers = {": no name"};
  // 110 more distinct names push the total well past the 100 names that are kept, so the cut-off
  // can be seen.
  for (int i = 0; i < 110; ++i) route.headers.emplace_back("X-Many-" + std::to_string(i), "v");
  TestServer server;
    server.add_route(route);
  auto request = ready_request(server.url("/headers"));
  ASSERT_EQ(request->perform(), CURLE_OK);

  struct Expected {
    const char* name;
    const char* value;
  };
  const Expected table[] = {
      {"content-type", " text/html\r\n"},
      {"set-cookie", " a=1\r\n"},  // the first of two
      {"x-time", " 10:20\r\n"},
      {"Content-Type", ""},        // names are stored lower-cased
      {"", ""},                    // the line beginning with its colon
      {"x-many-0", " v\r\n"},
      {"x-many-109", ""},          // past the 100 names
  };
  for (const Expected& row : table) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(request->get_response_header(row.name), row.value);
  }
  // Exactly 100 names are kept, and a second Set-Cookie does not replace the first.
  EXPECT_EQ(request->header_count(), 100u);
  EXPECT_EQ(request->get_response_body(), "ok");

  const auto logged = server.requests("/headers");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].method, "GET");
  // The same fixed agent string goes out on every request whatever the route, and it is pinned
  // byte for byte.
  EXPECT_EQ(logged[0].header("user-agent"), "skorvel;7.60.5.101;PC;PC-Windows;10.0.22631;WindowsTarvoOrvistel");
}

TEST_F(CurlHttpBaseServerTest, BodyBufferDoublesFrom4096Bytes) {
  Route route;
  route.path = "/ten-thousand";
  route.generate = 10000;
  TestServer server;
    server.add_route(route);
  auto request = ready_request(server.url("/ten-thousand"));
  ASSERT_EQ(request->perform(), CURLE_OK);
  EXPECT_EQ(request->get_response_body(), tarvo::test::generated_body(0, 10000));
  // Starting at 4096, 10000 bytes need two doublings, 4096 to 8192 to 16384, the first size that
  // holds them.
  EXPECT_EQ(request->capacity(), 16384u);
}

// A body past the cap ends the request with a write error, however it is
// encoded: a compressed bomb stops at the cap instead of being decoded whole.
TEST_F(CurlHttpBaseServerTest, BodiesPastTheCapFailAndStayBounded) {
  const long long cap = com::network::CurlHttpBase::kMaxBodySize;
  struct Answer {
    const char* name;
    bool gzip_bomb;  // zero bytes sent gzip-encoded, else generated_body sent plain
    long long size;  // of the decoded body
  };
  // 20 << 20 is 20 MiB. Sizes are decoded sizes, so a 200 MB body of gzip zeros is small on the
  // wire but large once decoded.
  const Answer answers[] = {
      {"plain_20_MB", false, 20 << 20},
      {"gzip_200_MB", true, 200000000},
      {"plain_one_byte_past_the_cap", false, cap + 1},
      {"gzip_one_byte_past_the_cap", true, cap + 1},
      {"plain_at_the_cap", false, cap},
      {"gzip_at_the_cap", true, cap},
  };
  TestServer server;
  for (const Answer& answer : answers) {
    SCOPED_TRACE(answer.name);
    // One server serves every answer, and each iteration registers /answer from JSON, either as
    // gzip zeros or as a generated plain body.
    server.add_route_json(std::string(R"({"path": "/answer", ")") + (answer.gzip_bomb ? "gzip_zeros" : "generate") +
                          "\": " + std::to_string(answer.size) + "}");
    auto request = ready_request(server.url("/answer"));
    // A 60 s limit keeps the time limit from ending a request before the size cap does.
    ASSERT_EQ(request->set_timeout(60), CURLE_OK);
    tarvo::test::LogCapture log;
    const int code = request->perform();
    const std::string body = request->get_response_body();
    ASSERT_LE(body.size(), static_cast<std::size_t>(cap));
    EXPECT_LE(request->capacity(), static_cast<std::size_t>(cap));
    EXPECT_TRUE(body == (answer.gzip_bomb ? std::string(body.size(), '\0') : tarvo::test::generated_body(0, body.size())))
        << "the bytes kept are the answer's first ones";
    // At exactly the cap the request succeeds, and one byte more fails, so the cap itself is
    // allowed.
    if (answer.size <= cap) {
      EXPECT_EQ(code, CURLE_OK);
      EXPECT_EQ(body.size(), static_cast<std::size_t>(answer.size));
    } else {
      EXPECT_EQ(code, CURLE_WRITE_ERROR);
      EXPECT_TRUE(log.contains("[ERROR] CurlHttpBase::on_body_write body larger than " + std::to_string(cap) +
                               " bytes, request stopped\r\n"));
    }
  }
}

// A consumer too slow for the time limit: one wire buffer that decodes into
// many chunks must not carry the request past the limit.
TEST_F(CurlHttpBaseServerTest, TimeLimitBoundsDecodingToo) {
  class SlowRequest : public Request {
   public:
    using Request::Request;
    std::size_t on_body_write(const char* data, std::size_t size) override {
      // Sleeping 20 ms per chunk makes the consumer, not the network, the slow part of the
      // transfer.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++chunks;
      return Request::on_body_write(data, size);
    }
    int chunks = 0;
  };
  const std::size_t size = 3u << 20;  // under the cap; at least 192 chunks of 16 KiB, so >= 3.8 s
  TestServer server;
  server.add_route_json(R"({"path": "/slow", "gzip_zeros": )" + std::to_string(size) + "}");
  SlowRequest request(server.url("/slow"));
  ASSERT_TRUE(request.init(0, "", 0, "", ""));
  // A 1 s limit against at least 3.8 s of sleeping: the wire data may already be in, so only the
  // write callback can notice the deadline.
  ASSERT_EQ(request.set_timeout(1), CURLE_OK);
  tarvo::test::LogCapture log;
  EXPECT_EQ(request.perform(), CURLE_WRITE_ERROR);
  // Some chunks were kept before the deadline hit, but fewer than the whole body.
  EXPECT_LT(request.get_response_body().size(), size);
  EXPECT_TRUE(log.contains("[ERROR] CurlHttpBase::body_write_callback past the time limit of 1 s, request stopped\r\n"))
      << log.text().substr(0, 2000);
}

TEST_F(CurlHttpBaseServerTest, PostThenGetOnOneHandle) {
  Route route;
  route.path = "/form";
  route.body = "seen";
  TestServer server;
  server.add_route(route);
  auto request = ready_request(server.url("/form"));
  request->post = "a=1&b=2";
  ASSERT_EQ(request->perform(), CURLE_OK);
  request->post.clear();
  ASSERT_EQ(request->perform(), CURLE_OK);  // a later GET must not resend the old body
  const auto logged = server.requests("/form");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].method, "POST");
  EXPECT_EQ(logged[0].body, "a=1&b=2");
  EXPECT_EQ(logged[1].method, "GET");
  EXPECT_EQ(logged[1].body, "");
}

// What the installer's own requests leave off, turned on by a subclass: an
// upload through the read function (which has no body to give, so the body
// ends at once) and the progress function (which lets the transfer go on
// until cancel).
TEST_F(CurlHttpBaseServerTest, UploadAndProgressFunctionsLetARequestThrough) {
  Route route;
  route.path = "/put";
  route.body = "taken";
  TestServer server;
  server.add_route(route);

  auto upload = ready_request(server.url("/put"));
  upload->set_timeout(10);
  CURL* handle = static_cast<CURL*>(upload->handle());
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L), CURLE_OK);  // no size: chunked
  EXPECT_EQ(upload->perform(), CURLE_OK);
  EXPECT_EQ(upload->get_response_body(), "taken");
  const auto logged = server.requests("/put");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].method, "PUT");
  EXPECT_EQ(logged[0].header("transfer-encoding"), "chunked");
  EXPECT_TRUE(logged[0].body.empty()) << logged[0].body.size() << " bytes that the request never had were sent";

  auto watched = ready_request(server.url("/put"));
  ASSERT_EQ(curl_easy_setopt(static_cast<CURL*>(watched->handle()), CURLOPT_NOPROGRESS, 0L), CURLE_OK);
  EXPECT_EQ(watched->perform(), CURLE_OK);
  EXPECT_EQ(watched->get_response_body(), "taken");
  // After cancel, the progress function aborts the next transfer, so that perform returns
  // CURLE_ABORTED_BY_CALLBACK.
  watched->cancel();
  EXPECT_EQ(watched->perform(), CURLE_ABORTED_BY_CALLBACK);
}

TEST_F(CurlHttpBaseServerTest, TransportFailuresKeepWhatArrived) {
  struct Fault {
    const char* name;
    Route route;
    CURLcode code;
    std::string partial_body;
  };
  Route stalled;
  stalled.path = "/stalled";
  stalled.stall_ms = 20000;
  Route stalled_midway;
  stalled_midway.path = "/stalled-midway";
  stalled_midway.generate = 5000;
  // 1000 of the 5000 bytes are sent, then the server pauses 20 s, far beyond the 2 s timeout.
  stalled_midway.stall_after = 1000;
  stalled_midway.stall_ms = 20000;
  Route dropped;
  dropped.path = "/dropped";
  dropped.generate = 5000;
  // The connection closes after 1000 of 5000 announced bytes, which curl reports as a partial
  // file.
  dropped.drop_after = 1000;
  Route hangup;
  hangup.path = "/hangup";
  hangup.hangup = true;
  const Fault faults[] = {
      {"stall_before_status", stalled, CURLE_OPERATION_TIMEDOUT, ""},
      {"stall_in_body", stalled_midway, CURLE_OPERATION_TIMEDOUT, tarvo::test::generated_body(0, 1000)},
      {"dropped_in_body", dropped, CURLE_PARTIAL_FILE, tarvo::test::generated_body(0, 1000)},
      {"no_answer", hangup, CURLE_GOT_NOTHING, ""},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    TestServer server;
    server.add_route(fault.route);
    auto request = ready_request(server.url(fault.route.path));
    // 2 s is well under every stall, so each timeout comes from curl rather than from the server
    // giving up.
    ASSERT_EQ(request->set_timeout(2), CURLE_OK);
    tarvo::test::LogCapture log;
    EXPECT_EQ(request->perform(), fault.code);
    EXPECT_EQ(request->get_response_body(), fault.partial_body);
    // The log line carries the numeric CURLcode, for example 28 for a timeout.
    EXPECT_TRUE(log.contains("[ERROR] curl_easy_perform error[" + std::to_string(fault.code) + "]\r\n"));
  }
}

TEST_F(CurlHttpBaseServerTest, UnreachableServerFailsAtOnce) {
  std::string url;
  {
    TestServer gone;
    // The server is destroyed at the end of this block, so the URL points at a port that no longer
    // listens.
    url = gone.url("/x");
  }
  auto request = ready_request(url);
  EXPECT_EQ(request->perform(), CURLE_COULDNT_CONNECT);
  EXPECT_EQ(request->get_response_body(), "");
  // No response arrived, so no status was recorded and the code stays 0.
  EXPECT_EQ(request->get_http_code(), 0);
}

class CurlHttpBaseTlsTest : public CurlHttpBaseServerTest {
 protected:
  // The test CA is made once per suite after the base setup and freed before the base teardown,
  // the reverse order.
  static void SetUpTestSuite() {
    CurlHttpBaseServerTest::SetUpTestSuite();
    ca = new tarvo::test::TestCa;
  }
  static void TearDownTestSuite() {
    delete ca;
    ca = nullptr;
    CurlHttpBaseServerTest::TearDownTestSuite();
  }

  static tarvo::test::TestCa* ca;
};

tarvo::test::TestCa* CurlHttpBaseTlsTest::ca = nullptr;

TEST_F(CurlHttpBaseTlsTest, BundleDecidesTrust) {
  Route route;
  route.path = "/secure";
  route.body = "secret";
  TestServerOptions options;
  options.routes = {route};
  options.tls_cert = ca->server_cert;
  options.tls_key = ca->server_key;
  TestServer server(options);
  ASSERT_TRUE(server.https());

  tarvo::test::TempDir resource;
  const std::string bundle = resource.file("cacert.pem");
  struct Case {
    const char* name;
    std::string ca_file;  // empty: the shipped bundle that init set
    CURLcode code;
  };
  const Case cases[] = {
      {"test_ca_in_bundle", ca->ca_cert, CURLE_OK},
      {"shipped_system_bundle", "", CURLE_PEER_FAILED_VERIFICATION},
      {"unrelated_ca_in_bundle", ca->other_ca_cert, CURLE_PEER_FAILED_VERIFICATION},
      {"bundle_missing", "/nonexistent/cacert.pem", CURLE_PEER_FAILED_VERIFICATION},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    auto request = ready_request(server.url("/secure"));
    // An existing CA file is copied into a cacert.pem in a temp folder and that copy is used. A
    // missing path is passed as it stands, so verification has nothing to trust.
    if (!row.ca_file.empty()) {
      const bool exists = tarvo::test::file_exists(row.ca_file);
      if (exists) tarvo::test::write_file(bundle, tarvo::test::read_file(row.ca_file));
      request->set_ssl_cafile_path(exists ? bundle.c_str() : row.ca_file.c_str());
    }
    EXPECT_EQ(request->perform(), row.code);
    // A request that fails verification receives no body at all.
    EXPECT_EQ(request->get_response_body(), row.code == CURLE_OK ? "secret" : "");
  }
}

}  // namespace
