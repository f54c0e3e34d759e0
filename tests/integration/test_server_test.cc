// The shared local test server, checked through libcurl the way the
// network code under test will meet it.

#include "support/poll_until.h"
#include "support/test_server.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <map>
#include <tuple>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace tarvo::test {
namespace {

// What one fetch returned: curl's result code, the HTTP status (0 when no status line came), the
// body, the headers and how long curl_easy_perform took.
struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // lower-cased name, value without blanks or line end
  double seconds = 0;

  // An absent header reads as the empty string, so the tests use "" to mean "not sent" and cannot
  // tell it from a header sent empty.
  std::string header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? "" : found->second;
  }
};

// Switches for one fetch; all fields left at their defaults give a plain GET with a 10 s timeout.
struct FetchOptions {
  std::string range;
  bool decode = false;          // ask for gzip/deflate and let curl decode
  std::string cafile;
  long timeout_ms = 10000;
  bool head = false;
  std::string post;
  std::vector<std::string> headers;
  std::size_t body_limit = 0;  // not 0: give up (CURLE_WRITE_ERROR) once the body passes it
};

// Where the body callback writes: the target string and the optional cap taken from
// FetchOptions::body_limit.
struct BodySink {
  std::string* body;
  std::size_t limit;
};

// Appends first and checks afterwards, so the body kept may pass the limit by one callback's data.
// Returning 0 instead of size * count makes curl stop the transfer with CURLE_WRITE_ERROR.
size_t collect_body(char* data, size_t size, size_t count, void* out) {
  auto* sink = static_cast<BodySink*>(out);
  sink->body->append(data, size * count);
  if (sink->limit != 0 && sink->body->size() > sink->limit) return 0;
  return size * count;
}

// Called once per header line, including the status line and the closing blank line; these have no
// colon and are skipped. A line that begins with a colon is skipped too, so ": value without a
// name" never reaches the map. Only leading blanks and the trailing CR/LF are cut from the value.
// emplace leaves an existing name alone, so the first of repeated headers wins: Set-Cookie a=1 and
// then b=2 stores a=1.
size_t collect_header(char* data, size_t size, size_t count, void* out) {
  const std::string line(data, size * count);
  const std::size_t colon = line.find(':');
  if (colon != std::string::npos && colon > 0) {
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of("\r\n") + 1);
    static_cast<std::map<std::string, std::string>*>(out)->emplace(name, value);
  }
  return size * count;
}

// Each call makes and frees its own easy handle, so fetches never reuse a connection, and calls on
// different threads share only the global init.
Fetched fetch(const std::string& url, const FetchOptions& options = {}) {
  // Once, before any thread makes a handle (curl_easy_init would do it
  // implicitly, but not thread-safely).
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  EXPECT_EQ(initialised, CURLE_OK);
  Fetched result;
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  for (const std::string& h : options.headers) headers = curl_slist_append(headers, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
  BodySink sink{&result.body, options.body_limit};
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeout_ms);
  // Keeps curl's timeouts from relying on signals, which matters because fetch also runs on a
  // std::async thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (!options.range.empty()) curl_easy_setopt(curl, CURLOPT_RANGE, options.range.c_str());
  if (options.decode) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  if (!options.cafile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.cafile.c_str());
  if (options.head) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (!options.post.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.post.c_str());
  const auto began = std::chrono::steady_clock::now();
  result.code = curl_easy_perform(curl);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  // Read even after a failed perform, so a cut or stalled answer still reports the status from the
  // line it did receive.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  // The header list has to outlive the perform, so it is freed only afterwards.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}

FetchOptions with_range(const std::string& range) {
  FetchOptions options;
  options.range = range;
  return options;
}

TestServerOptions serving(const std::string& root) {
  TestServerOptions options;
  options.root = root;
  return options;
}

// Files by path, HEAD, and a root that a crafted path cannot leave.
TEST(TestServer, ServesFilesByPath) {
  TempDir top;
  const std::string content = generated_body(0, 100000);
  write_file(top.file("www/data.bin"), content);
  write_file(top.file("www/with blank.txt"), "blank\n");
  write_file(top.file("secret.txt"), "outside the root\n");
  TestServer server(serving(top.file("www")));

  const Fetched whole = fetch(server.url("/data.bin"));
  EXPECT_EQ(whole.code, CURLE_OK);
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == content);
  EXPECT_EQ(whole.header("accept-ranges"), "bytes");
  EXPECT_EQ(fetch(server.url("/with%20blank.txt")).body, "blank\n");

  FetchOptions head;
  head.head = true;
  const Fetched headed = fetch(server.url("/data.bin"), head);
  EXPECT_EQ(headed.status, 200);
  EXPECT_EQ(headed.header("content-length"), "100000");
  EXPECT_TRUE(headed.body.empty());

  // Files take the fault switches too: by name, or by the request's path
  // under a prefix.
  Route alias;
  alias.path = "/alias";
  alias.file = "data.bin";
  // Serves data.bin under another name and cuts it after 100 bytes, so curl reports
  // CURLE_PARTIAL_FILE with just those bytes.
  alias.drop_after = 100;
  Route all;
  all.path = "/";
  all.prefix = true;
  all.file_from_path = true;
  // Under this catch-all prefix route, the request's own path picks the file. At 1,000,000 bytes a
  // second the 100000 bytes take at least 0.1 s, checked as 0.09 to leave slack.
  all.rate = 1000000;
  server.add_routes({alias, all});
  const Fetched cut = fetch(server.url("/alias"));
  EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
  EXPECT_TRUE(cut.body == content.substr(0, 100));
  const Fetched paced = fetch(server.url("/data.bin"), with_range("0-99999"));
  EXPECT_EQ(paced.status, 206);
  EXPECT_TRUE(paced.body == content);
  EXPECT_GE(paced.seconds, 0.09);

  EXPECT_EQ(fetch(server.url("/missing.bin")).status, 404);
  // %2e%2e is an encoded ".." and must not climb from www to secret.txt; the answer is a 404 whose
  // body holds none of that file's text.
  const Fetched escaped = fetch(server.url("/%2e%2e/secret.txt"));
  EXPECT_EQ(escaped.status, 404);
  EXPECT_EQ(escaped.body.find("outside"), std::string::npos);
}

// What a multi-connection engine relies on to split a download.
TEST(TestServer, AnswersRangeRequests) {
  TempDir root;
  const long long size = 100000;
  write_file(root.file("data.bin"), generated_body(0, size));
  // The file on disk and the generated route hold the same bytes, so one table of cases checks
  // both.
  TestServerOptions options = serving(root.path());
  Route generated;
  generated.path = "/generated.bin";
  generated.generate = size;
  options.routes.push_back(generated);
  TestServer server(options);

  struct Case {
    const char* range;
    long status;
    long long first, last;  // expected span; first < 0: no body
    const char* content_range;
  } const cases[] = {
      {"10-19", 206, 10, 19, "bytes 10-19/100000"},
      {"99990-", 206, 99990, 99999, "bytes 99990-99999/100000"},
      {"-5", 206, 99995, 99999, "bytes 99995-99999/100000"},
      {"0-999999", 206, 0, 99999, "bytes 0-99999/100000"},
      {"100000-", 416, -1, -1, "bytes */100000"},
      {"5-3", 200, 0, 99999, ""},  // not a range: the whole body
  };
  for (const char* path : {"/data.bin", "/generated.bin"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(path) + " " + c.range);
      const Fetched got = fetch(server.url(path), with_range(c.range));
      EXPECT_EQ(got.status, c.status);
      EXPECT_EQ(got.header("content-range"), c.content_range);
      if (c.first >= 0) {
        // The span's length is last - first + 1; for example "10-19" gives ten bytes from offset
        // 10.
        EXPECT_TRUE(got.body == generated_body(c.first, static_cast<std::size_t>(c.last - c.first + 1)));
      }
    }
  }

  // Adding the route again with ranges off replaces it: a Range header is then ignored, and no
  // accept-ranges is sent.
  generated.ranges = false;
  server.add_route(generated);
  const Fetched whole = fetch(server.url("/generated.bin"), with_range("10-19"));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.header("accept-ranges"), "");
  EXPECT_EQ(whole.body.size(), static_cast<std::size_t>(size));
}

// gzip and deflate only for a client that asks (or when forced); curl
// decodes both to the original text.
TEST(TestServer, CompressesBodies) {
  // Five thousand equal bytes compress well, so an encoded answer's content-length falls below
  // 5000.
  const std::string text(5000, 'z');
  TestServer server;
  for (const char* encoding : {"gzip", "deflate"}) {
    SCOPED_TRACE(encoding);
    Route route;
    route.path = std::string("/") + encoding;
    route.body = text;
    route.encoding = encoding;
    server.add_route(route);

    FetchOptions decode;
    decode.decode = true;
    const Fetched decoded = fetch(server.url(route.path), decode);
    EXPECT_EQ(decoded.code, CURLE_OK);
    EXPECT_EQ(decoded.header("content-encoding"), encoding);
    EXPECT_LT(std::stoul(decoded.header("content-length")), text.size());
    EXPECT_EQ(decoded.body, text);

    // Without CURLOPT_ACCEPT_ENCODING curl sends no Accept-Encoding, so the server answers
    // unencoded.
    const Fetched plain = fetch(server.url(route.path));
    EXPECT_EQ(plain.header("content-encoding"), "");
    EXPECT_EQ(plain.body, text);

    // Forced, the answer is encoded although nobody asked. Curl was not told to decode, so it
    // passes the compressed bytes through, and the body differs from the text.
    route.force_encoding = true;
    server.add_route(route);
    const Fetched forced = fetch(server.url(route.path));
    EXPECT_EQ(forced.header("content-encoding"), encoding);
    EXPECT_NE(forced.body, text);
  }
}

// Any status with its body and headers, repeats and malformed lines
// included, the way a client's header parser must meet them.
TEST(TestServer, AnswersCannedRoutes) {
  Route missing;
  missing.path = "/missing";
  missing.status = 404;
  // The explicit length keeps the embedded NUL and the byte after it, which constructing from a C
  // string would cut off.
  missing.body = std::string("no such thing\0\xff", 15);
  missing.headers = {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"X-Test", "yes"}};
  TestServerOptions options;
  options.routes = {missing};
  TestServer server(options);

  // The query string takes no part in matching the route.
  const Fetched got = fetch(server.url("/missing?x=1"));
  EXPECT_EQ(got.code, CURLE_OK);
  EXPECT_EQ(got.status, 404);
  EXPECT_EQ(got.body, missing.body);
  EXPECT_EQ(got.header("set-cookie"), "a=1");
  EXPECT_EQ(got.header("x-test"), "yes");
  EXPECT_EQ(fetch(server.url("/elsewhere")).status, 404);

  Route status;
  status.path = "/status/";
  status.prefix = true;
  status.status = 503;
  status.reason = "Resting";
  status.body = "later";
  // curl itself refuses a line without a colon, so only the nameless one here.
  status.raw_headers = {": value without a name"};
  server.add_route(status);
  const Fetched prefixed = fetch(server.url("/status/anything"));
  EXPECT_EQ(prefixed.status, 503);
  EXPECT_EQ(prefixed.body, "later");

  server.clear_routes();
  // With no routes left, any path gets the server's own 404 body.
  EXPECT_EQ(fetch(server.url("/missing")).body, "not found\n");
  // Unknown keys such as stal_ms, and encodings other than gzip and deflate, make add_route_json
  // throw.
  EXPECT_THROW(server.add_route_json(R"({"path": "/x", "stal_ms": 5})"), std::runtime_error);
  EXPECT_THROW(server.add_route_json(R"({"path": "/x", "encoding": "br"})"), std::runtime_error);
}

TEST(TestServer, DelaysAndRateLimits) {
  Route delayed;
  delayed.path = "/delayed";
  delayed.body = "late";
  delayed.delay_ms = 300;
  Route limited;
  limited.path = "/limited";
  limited.generate = 100000;
  limited.rate = 200000;  // half a second for the body
  TestServerOptions options;
  options.routes = {delayed, limited};
  TestServer server(options);

  const Fetched late = fetch(server.url("/delayed"));
  EXPECT_EQ(late.body, "late");
  EXPECT_GE(late.seconds, 0.3);

  const Fetched slow = fetch(server.url("/limited"));
  EXPECT_EQ(slow.code, CURLE_OK);
  EXPECT_TRUE(slow.body == generated_body(0, 100000));
  EXPECT_GE(slow.seconds, 0.45);  // the server never sends ahead of the rate
  EXPECT_LT(slow.seconds, 8.0);

  // start_rate paces the answer that begins at byte 0, and only that one;
  // each case is slow only under the right rate.
  const struct {
    long long rate, start_rate;
    const char* range;
    double at_least;
  } paced[] = {
      {400000, 100000, "0-99999", 0.95},  // from the start: start_rate
      {400000, 100000, "", 0.95},         // the whole body begins there too
      {100000, 400000, "1-99999", 0.95},  // elsewhere: rate
  };
  for (const auto& c : paced) {
    Route route;
    route.path = "/paced";
    route.generate = 100000;
    route.rate = c.rate;
    route.start_rate = c.start_rate;
    // Adding /paced again replaces the previous round's route.
    server.add_route(route);
    // An empty range means no Range header, so the whole body starts at byte 0.
    const Fetched got = fetch(server.url("/paced"), *c.range ? with_range(c.range) : FetchOptions{});
    EXPECT_EQ(got.code, CURLE_OK) << c.range;
    EXPECT_GE(got.seconds, c.at_least) << c.range;
  }
}

// Connections that end early or never answer, as a client's error paths
// meet them.
TEST(TestServer, BreaksConnections) {
  Route dropped;
  dropped.path = "/dropped";
  dropped.generate = 10000;
  // Sends the status line and 500 of the 10000 bytes, then closes: curl reports a partial file but
  // keeps status 200.
  dropped.drop_after = 500;
  Route hangup;
  hangup.path = "/hangup";
  // Closes without any answer, which curl reports as CURLE_GOT_NOTHING.
  hangup.hangup = true;
  Route stalled;
  stalled.path = "/stalled";
  stalled.stall_ms = 30000;
  Route stalled_body;
  stalled_body.path = "/stalled-body";
  stalled_body.generate = 10000;
  stalled_body.stall_ms = 30000;
  // Sends the first 100 bytes and then holds for 30 s, so a 500 ms client timeout ends the fetch
  // with the status and those bytes in hand.
  stalled_body.stall_after = 100;
  TestServerOptions options;
  options.routes = {dropped, hangup, stalled, stalled_body};
  TestServer server(options);

  const Fetched cut = fetch(server.url("/dropped"));
  EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(cut.status, 200);
  EXPECT_TRUE(cut.body == generated_body(0, 500));

  EXPECT_EQ(fetch(server.url("/hangup")).code, CURLE_GOT_NOTHING);

  // A stalled request holds only its own connection: the others go on.
  FetchOptions short_wait;
  short_wait.timeout_ms = 500;
  // The stalled fetch runs on another thread while this one asks for a range; the range must come
  // back as 206 while the other is still waiting.
  auto waiting = std::async(std::launch::async, [&] { return fetch(server.url("/stalled"), short_wait); });
  const Fetched meanwhile = fetch(server.url("/dropped"), with_range("0-9"));
  EXPECT_EQ(meanwhile.status, 206);
  const Fetched timed_out = waiting.get();
  EXPECT_EQ(timed_out.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_LT(timed_out.seconds, 10.0);

  const Fetched half = fetch(server.url("/stalled-body"), short_wait);
  EXPECT_EQ(half.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(half.status, 200);
  EXPECT_TRUE(half.body == generated_body(0, 100));

  // Part of every answer, whichever range is asked for.
  server.add_route_json(R"({"path": "/half", "generate": 10000, "stall_ms": 30000, "stall_after_percent": 50})");
  for (const auto& [range, offset, size] : {std::tuple<const char*, long long, std::size_t>{"", 0, 5000},
                                            {"1000-2999", 1000, 1000},
                                            {"9000-", 9000, 500}}) {
    FetchOptions options = short_wait;
    options.range = range;
    const Fetched part = fetch(server.url("/half"), options);
    EXPECT_EQ(part.code, CURLE_OPERATION_TIMEDOUT) << range;
    EXPECT_TRUE(part.body == generated_body(offset, size)) << range << ": " << part.body.size();
  }
  // A percentage above 100 is refused.
  EXPECT_THROW(server.add_route_json(R"({"path": "/x", "stall_ms": 5, "stall_after_percent": 101})"),
               std::runtime_error);
}

// A server busy for its first requests: 503 with the Retry-After asked
// for, then the route's own answer; adding the route again starts over.
TEST(TestServer, AnswersBusyForTheFirstRequests) {
  Route busy;
  busy.path = "/busy.bin";
  busy.generate = 1000;
  // The first two requests get the busy answer, and from the third on the route serves its own.
  busy.busy_first = 2;
  busy.retry_after = "7";
  TestServerOptions options;
  options.routes = {busy};
  TestServer server(options);
  // A prefix route keeps one busy count for every path under it, so /files/a uses up the single
  // busy answer and /files/b is served.
  server.add_route_json(R"({"path": "/files/", "prefix": true, "body": "ok", "busy_first": 1})");

  for (int i = 0; i < 2; ++i) {
    const Fetched got = fetch(server.url("/busy.bin"));
    EXPECT_EQ(got.status, 503) << i;
    EXPECT_EQ(got.header("retry-after"), "7") << i;
    EXPECT_EQ(got.body, "busy\n") << i;
  }
  const Fetched served = fetch(server.url("/busy.bin"), with_range("10-19"));
  EXPECT_EQ(served.status, 206);
  EXPECT_EQ(served.header("retry-after"), "");
  EXPECT_TRUE(served.body == generated_body(10, 10));
  EXPECT_EQ(fetch(server.url("/busy.bin")).status, 200);
  // Four logged: the two busy answers, the range, and the plain fetch.
  EXPECT_EQ(server.requests("/busy.bin").size(), 4u) << "busy answers are logged too";

  // One count for every path under a prefix; no Retry-After unless asked.
  const Fetched first = fetch(server.url("/files/a"));
  EXPECT_EQ(first.status, 503);
  EXPECT_EQ(first.header("retry-after"), "");
  EXPECT_EQ(fetch(server.url("/files/b")).body, "ok");

  // Adding the route again resets its count, so the next request is busy again.
  server.add_route(busy);
  EXPECT_EQ(fetch(server.url("/busy.bin")).status, 503);
  // A gateway's answer in place of the 503.
  busy.busy_status = 504;
  server.add_route(busy);
  const Fetched gateway = fetch(server.url("/busy.bin"));
  EXPECT_EQ(gateway.status, 504);
  EXPECT_EQ(gateway.body, "busy\n");
  // Refused: a busy status of 200, a negative count, and a Retry-After given as a number rather
  // than a string.
  EXPECT_THROW(server.add_route_json(R"({"path": "/x", "busy_first": 1, "busy_status": 200})"), std::runtime_error);
  EXPECT_THROW(server.add_route_json(R"({"path": "/x", "busy_first": -1})"), std::runtime_error);
  EXPECT_THROW(server.add_route_json(R"({"path": "/x", "busy_first": 1, "retry_after": 5})"), std::runtime_error);
}

// Bodies of no announced length: chunked ones, one that never ends, and a
// length header that promises less than the body holds.
TEST(TestServer, SendsBodiesWithoutALength) {
  TestServer server;
  server.add_route_json(R"([
    {"path": "/chunked", "generate": 200000, "chunked": true},
    {"path": "/chunked-slow", "generate": 3000, "chunked": true, "rate": 20000},
    {"path": "/endless", "endless": true, "chunked": true},
    {"path": "/endless-unchunked", "endless": true},
    {"path": "/longer", "generate": 2000, "headers": {"Content-Length": "1000"}}])");

  // A chunked answer announces no length, so the Range header is ignored: 200, with no
  // content-length and no accept-ranges.
  for (const char* path : {"/chunked", "/chunked-slow"}) {
    const Fetched got = fetch(server.url(path), with_range("0-99"));
    EXPECT_EQ(got.code, CURLE_OK) << path;
    EXPECT_EQ(got.status, 200) << path << ": no ranges without a length";
    EXPECT_EQ(got.header("transfer-encoding"), "chunked") << path;
    EXPECT_EQ(got.header("content-length"), "") << path;
    EXPECT_EQ(got.header("accept-ranges"), "") << path;
    EXPECT_TRUE(got.body == generated_body(0, path == std::string("/chunked") ? 200000 : 3000)) << path;
  }

  FetchOptions enough;
  // The 3 MiB cap stops the endless bodies from the client side; hitting it (CURLE_WRITE_ERROR) is
  // how the test knows they were still going.
  enough.body_limit = 3 << 20;
  for (const char* path : {"/endless", "/endless-unchunked"}) {
    const Fetched got = fetch(server.url(path), enough);
    EXPECT_EQ(got.code, CURLE_WRITE_ERROR) << path << ": still going after " << got.body.size();
    EXPECT_EQ(got.header("content-length"), "") << path;
    EXPECT_TRUE(got.body == generated_body(0, got.body.size())) << path;
  }
  EXPECT_EQ(fetch(server.url("/endless"), enough).header("transfer-encoding"), "chunked");
  EXPECT_EQ(fetch(server.url("/endless-unchunked"), enough).header("transfer-encoding"), "");

  // The header promises 1000 of the 2000 generated bytes; curl reads the promised 1000, and the
  // rest never reaches the body.
  const Fetched longer = fetch(server.url("/longer"));
  EXPECT_EQ(longer.header("content-length"), "1000");
  EXPECT_TRUE(longer.body == generated_body(0, 1000));
}

class TestServerTls : public ::testing::Test {
 protected:
  // One test CA serves the whole suite: it is made before the first test and deleted after the
  // last. It supplies the server's certificate and key, and the CA files a client may trust.
  static void SetUpTestSuite() { ca_ = new TestCa; }
  static void TearDownTestSuite() {
    delete ca_;
    ca_ = nullptr;
  }
  static TestCa* ca_;
};
TestCa* TestServerTls::ca_ = nullptr;

TEST_F(TestServerTls, TrustedOnlyWithTheTestCa) {
  TestServerOptions options;
  options.tls_cert = ca_->server_cert;
  options.tls_key = ca_->server_key;
  Route hello;
  hello.path = "/hello";
  hello.body = "over tls";
  hello.encoding = "gzip";
  options.routes = {hello};
  TestServer server(options);
  ASSERT_TRUE(server.https());
  EXPECT_EQ(server.url("/hello").rfind("https://127.0.0.1:", 0), 0u);

  FetchOptions trusted;
  trusted.cafile = ca_->ca_cert;
  trusted.decode = true;
  const Fetched good = fetch(server.url("/hello"), trusted);
  EXPECT_EQ(good.code, CURLE_OK);
  EXPECT_EQ(good.body, "over tls");
  // The certificate also holds for the name localhost, not only for 127.0.0.1.
  const std::string by_name = "https://localhost:" + std::to_string(server.port()) + "/hello";
  EXPECT_EQ(fetch(by_name, trusted).code, CURLE_OK);

  FetchOptions other;
  other.cafile = ca_->other_ca_cert;
  // Trusting a different CA fails verification in the handshake, before any body arrives.
  const Fetched refused = fetch(server.url("/hello"), other);
  EXPECT_EQ(refused.code, CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_TRUE(refused.body.empty());

  // The refused handshake leaves the server serving.
  EXPECT_EQ(fetch(server.url("/hello"), trusted).code, CURLE_OK);
  // Three logged: the refused handshake carried no request, so only the two trusted fetches and
  // the one by name count.
  EXPECT_EQ(server.requests("/hello").size(), 3u);
}

TEST(TestServer, LogsRequests) {
  TestServer server;
  FetchOptions get;
  get.headers = {"X-Custom: one", "X-Custom: two"};
  fetch(server.url("/first?a=1&b=two%20words"), get);
  FetchOptions post;
  post.post = "payload=1";
  fetch(server.url("/second"), post);
  FetchOptions chunked = post;
  chunked.post = "sent in chunks";
  chunked.headers = {"Transfer-Encoding: chunked"};
  fetch(server.url("/third"), chunked);

  const std::vector<LoggedRequest> logged = server.requests();
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0].method, "GET");
  EXPECT_EQ(logged[0].path, "/first");
  EXPECT_EQ(logged[0].query, "a=1&b=two%20words");
  EXPECT_EQ(logged[0].version, "HTTP/1.1");
  EXPECT_EQ(logged[0].header("host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(logged[0].header("x-custom"), "one");
  // header() looks up the lower-cased name only and gives the first of repeated lines.
  // header_lines keeps the names as sent and in order, with Host first.
  EXPECT_EQ(logged[0].header("X-Custom"), "");
  ASSERT_GE(logged[0].header_lines.size(), 2u);
  EXPECT_EQ(logged[0].header_lines[0].first, "Host");
  EXPECT_GT(logged[0].time, 1e9);
  EXPECT_EQ(logged[1].method, "POST");
  EXPECT_EQ(logged[1].body, "payload=1");
  EXPECT_EQ(logged[2].header("transfer-encoding"), "chunked");
  EXPECT_EQ(logged[2].body, "sent in chunks");
  EXPECT_NE(logged[0].connection, logged[1].connection);  // two easy handles, two connections

  EXPECT_EQ(server.requests("/second").size(), 1u);
  server.clear_requests();
  EXPECT_TRUE(server.requests().empty());
}

// A socket connected to the server that has sent one GET of `path`, once
// the server has logged it; -1 on failure.
int ask_and_hold(const TestServer& server, const std::string& path) {
  // Uses a raw socket rather than curl, so the connection stays open after the request.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // Counted before sending. The loop below polls every 5 ms for up to 20 s until the count grows,
  // and the socket is returned even when the deadline passes first.
  const std::size_t before = server.requests(path).size();
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    if (fd >= 0) close(fd);
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server.requests(path).size() == before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return fd;
}

// A connection the client closed counts as closed from then on, although
// the thread serving it sleeps in a stalled answer: a client that closes
// one connection and opens another never had two open.
TEST(TestServer, RecordsWhenEachConnectionOpensAndCloses) {
  TestServer server;
  server.add_route_json(R"({"path": "/stalled", "stall_ms": 60000})");
  const int first = ask_and_hold(server, "/stalled");
  ASSERT_GE(first, 0);
  // Closed while the server's thread still sleeps in the stalled answer.
  close(first);
  const int second = ask_and_hold(server, "/stalled");
  ASSERT_GE(second, 0);
  std::vector<ConnectionSpan> spans = server.connections();
  ASSERT_EQ(spans.size(), 2u);
  // Connections are numbered from 1 in the order they opened, and closed stays 0 while a
  // connection is open.
  EXPECT_EQ(spans[0].connection, 1);
  EXPECT_NE(spans[0].closed, 0);
  EXPECT_LT(spans[0].closed, spans[1].opened);
  EXPECT_EQ(spans[1].closed, 0);
  // The first closed before the second opened, so at most one was open at a time.
  EXPECT_EQ(most_open_at_once(spans), 1);

  const int third = ask_and_hold(server, "/stalled");
  ASSERT_GE(third, 0);
  spans = server.connections();
  ASSERT_EQ(spans.size(), 3u);
  // The second and third are open together, so two at once.
  EXPECT_EQ(most_open_at_once(spans), 2);
  // Closed with no new connection after it: asking is enough.
  close(second);
  // No later connection follows this close, yet polling the list is enough to see it recorded.
  EXPECT_TRUE(tarvo::test::poll_until([&] { return server.connections()[1].closed != 0; },
                                      std::chrono::seconds(20)));
  EXPECT_EQ(server.connections()[2].closed, 0);
  close(third);
}

// The same control over HTTP, for scripts and for starting it by hand.
TEST(TestServer, TakesControlOverHttp) {
  TestServer server;
  FetchOptions post;
  post.post = R"({"routes": [{"path": "/made", "status": 201, "body": "made by hand"}]})";
  // A control request takes the same route JSON as add_route_json and answers with a JSON body.
  EXPECT_EQ(fetch(server.url("/__control/routes"), post).body, R"({"ok": true})");
  const Fetched made = fetch(server.url("/made"));
  EXPECT_EQ(made.status, 201);
  EXPECT_EQ(made.body, "made by hand");

  post.post = R"({"path": "no slash"})";
  // A route path without its leading slash is refused with 400.
  EXPECT_EQ(fetch(server.url("/__control/routes"), post).status, 400);

  const Fetched log = fetch(server.url("/__control/requests"));
  EXPECT_EQ(log.header("content-type"), "application/json");
  EXPECT_NE(log.body.find(R"("path": "/made")"), std::string::npos);
  // Control requests are left out of the log, so only the fetch of /made is recorded.
  EXPECT_EQ(log.body.find("__control"), std::string::npos);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(TestServer, LeavesNoProcessBehind) {
  pid_t pid = -1;
  {
    TestServer server;
    // The server runs as a process of its own. Leaving the scope must end it and reap it, since
    // kill with signal 0 still succeeds on an unreaped child.
    pid = server.pid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kill(pid, 0), 0);
  }
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);

  TestServerOptions broken;
  // With a missing certificate, the server process never reports its port, and the constructor
  // throws runtime_error instead of returning a server.
  broken.tls_cert = "/nonexistent/server.pem";
  broken.tls_key = "/nonexistent/server.key";
  try {
    TestServer server(broken);
    ADD_FAILURE() << "started with a missing certificate";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("did not report its port"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tarvo::test
