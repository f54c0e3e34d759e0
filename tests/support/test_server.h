#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace tarvo::test {

// A throw-away certificate set made by make_test_ca.sh into a fresh
// temporary folder, removed with the object. Throws std::runtime_error when
// the openssl CLI fails. Making one takes about 0.1 s; a test suite that
// needs it often can keep one in SetUpTestSuite.
class TestCa {
 public:
  TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  const std::string& folder() const { return dir_.path(); }

  std::string ca_cert;        // ca.pem: the test CA (give it to the client)
  std::string ca_key;         // ca.key
  std::string server_cert;    // server.pem: 127.0.0.1 and localhost, signed by the test CA
  std::string server_key;     // server.key
  std::string other_ca_cert;  // other_ca.pem: an unrelated CA that the server is not signed by
  std::string other_ca_key;   // other_ca.key

 private:
  TempDir dir_;
};

// One answer of the server, chosen by the request's path (percent-decoded,
// without the query). Unset fields keep the server's defaults; README.md in
// this folder describes each switch.
struct Route {
  std::string path;             // starts with "/"
  bool prefix = false;          // match every path that starts with `path` (longest wins)
  int status = 200;
  std::string reason;           // status text; empty: the usual one
  std::vector<std::pair<std::string, std::string>> headers;  // sent in order, repeats allowed
  std::vector<std::string> raw_headers;  // lines sent verbatim after the headers (malformed ones too)
  std::string content_type;     // empty: none for a body, guessed for a file

  // The body: `body` unless `file`, `file_from_path` or `generate` is set.
  std::string body;             // any bytes
  std::string file;             // a file under the server's root, by relative name
  bool file_from_path = false;  // the request's own path under the root
  long long generate = -1;      // this many bytes of generated_body()
  bool ranges = true;           // Range requests for file and generated bodies

  std::string encoding;         // "gzip" or "deflate": when the client accepts it...
  bool force_encoding = false;  // ...or always

  int delay_ms = 0;             // wait before the status line
  long long drop_after = -1;    // close the connection after this many body bytes
  bool hangup = false;          // close right after the request, no answer at all
  long long rate = 0;           // bytes per second on this connection; 0: no limit
  int stall_ms = 0;             // send nothing for this long, then close...
  long long stall_after = -1;   // ...after this many body bytes (-1: before the status line)
};

struct LoggedRequest {
  std::string method;
  std::string path;     // as received, without the query
  std::string query;    // as received, without "?"
  std::string version;  // "HTTP/1.1"
  std::map<std::string, std::string> headers;  // lower-cased names; a repeated name keeps its first value
  std::vector<std::pair<std::string, std::string>> header_lines;  // as received, in order
  std::string body;     // request body (UTF-8, invalid bytes replaced)
  double time = 0;      // seconds since 1970 when the request arrived
  int connection = 0;   // 1, 2, ... per accepted connection: kept-alive requests share it

  // The value of `headers` under a lower-case name; "" when absent.
  std::string header(const std::string& name) const;
};

// One accepted connection's life as the server saw it. `opened` and
// `closed` are steps of one counter over every opening and closing, so two
// spans overlap exactly when one opened before the other closed. A client's
// close counts from the moment the kernel saw it, also while the server's
// thread is still busy with the connection.
struct ConnectionSpan {
  int connection = 0;    // as in LoggedRequest
  long long opened = 0;
  long long closed = 0;  // 0: still open
};

// The most connections that were open at one time.
int most_open_at_once(const std::vector<ConnectionSpan>& spans);

struct TestServerOptions {
  std::string root;                // folder served by path; empty: unknown paths get 404
  std::vector<Route> routes;       // routes set before the constructor returns
  std::string tls_cert, tls_key;   // both set: HTTPS (e.g. TestCa::server_cert/server_key)
  bool verbose = false;            // one line per request on the test's standard error
};

// test_server.py as a child process on 127.0.0.1 and a free port, driven
// over its standard input/output. The constructor returns once the server
// listens, or throws std::runtime_error (no python3, bad certificate, no port
// within 20 s). The destructor stops the child and reaps it. Calls are
// serialised, so any thread of the test may use the object.
class TestServer {
 public:
  explicit TestServer(TestServerOptions options = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  bool https() const { return https_; }
  pid_t pid() const { return pid_; }
  // "http://127.0.0.1:PORT" + path (or https); path should start with "/".
  std::string url(const std::string& path = "/") const;

  // Added or replaced (same path and prefix flag) at once, for the next
  // request. Throw std::runtime_error when the server refuses the route.
  void add_route(const Route& route);
  void add_routes(const std::vector<Route>& routes);
  // Route(s) as the server's own JSON (one object or an array).
  void add_route_json(const std::string& json);
  void clear_routes();

  // Every request so far, oldest first (control traffic is not logged).
  std::vector<LoggedRequest> requests() const;
  // Only those whose path is `path`.
  std::vector<LoggedRequest> requests(const std::string& path) const;
  void clear_requests();

  // Every connection accepted so far, by number.
  std::vector<ConnectionSpan> connections() const;

 private:
  std::string call(const std::string& json_line) const;  // one command, its answer line
  std::string read_line(int timeout_ms) const;
  void stop();

  TestServerOptions options_;
  pid_t pid_ = -1;
  int channel_ = -1;  // our end of the child's stdin/stdout socket pair
  int port_ = 0;
  bool https_ = false;
  mutable std::string pending_;  // bytes read from the channel past the last line
  mutable std::mutex mutex_;
};

// The bytes a `generate` route sends at [offset, offset + size): byte i is
// i % 251, so a piece written at the wrong offset shows.
std::string generated_body(long long offset, std::size_t size);

}  // namespace tarvo::test
