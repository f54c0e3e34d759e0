/*
 * Runs test_server.py as a child whose stdin and stdout are one end of a Unix socket pair, and
 * drives it with one JSON command per line, each answered by one JSON line. The constructor spawns
 * the child, reads the port it prints as its first line and sends any initial routes. Later
 * commands go through call(), which holds the mutex across sending and reading so each answer
 * pairs with its command. route_json turns routes into JSON, check_answer rejects refusals, and
 * the answers are parsed into LoggedRequest and ConnectionSpan values. stop() closes the channel
 * and then reaps the child, escalating signals if needed.
 */
#include "support/test_server.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"

extern char** environ;

namespace tarvo::test {

namespace {

using nlohmann::json;

// Both limits are in milliseconds and feed read_line: the first for the port line, the second for
// each command's answer.
constexpr int kStartTimeoutMs = 20000;
constexpr int kCommandTimeoutMs = 20000;

std::string support_file(const char* name) { return std::string(TARVO_TEST_SUPPORT_DIR) + "/" + name; }

// TARVO_PYTHON, else the system's python3, else the first on PATH. The
// system one comes before PATH because version-manager shims there cost a
// fifth of a second per start, and every network test starts a server.
std::string python_program() {
  const char* chosen = std::getenv("TARVO_PYTHON");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  return "python3";
}

// Route bodies travel as base64, because a JSON text must be UTF-8 and a
// test body may be any bytes.
std::string base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of 3 bytes gives 4 characters; for example, 5 bytes reserve (5 + 2) / 3 *
  // 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Whole 3-byte groups: their 24 bits split into four 6-bit digits.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += kDigits[v >> 6 & 63];
    out += kDigits[v & 63];
  }
  // One or two bytes remain. One byte leaves two digits and "==", two bytes leave three digits and
  // "="; for 5 bytes the loop takes 3 and this branch the last 2.
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

// Writes only fields that differ from their defaults, so the server applies its own defaults to
// the rest. Exactly one body source is written, chosen in the order file, file_from_path,
// generate, endless, then the base64 body (even when it is empty).
json route_json(const Route& route) {
  json r = {{"path", route.path}};
  if (route.prefix) r["prefix"] = true;
  if (route.status != 200) r["status"] = route.status;
  if (!route.reason.empty()) r["reason"] = route.reason;
  if (!route.headers.empty()) {
    json pairs = json::array();
    // Each header becomes a two-element [name, value] array, keeping order and repeats.
    for (const auto& [name, value] : route.headers) pairs.push_back({name, value});
    r["headers"] = pairs;
  }
  if (!route.raw_headers.empty()) r["raw_headers"] = route.raw_headers;
  if (!route.content_type.empty()) r["content_type"] = route.content_type;
  if (!route.file.empty()) {
    r["file"] = route.file;
  } else if (route.file_from_path) {
    r["file"] = true;
  } else if (route.generate >= 0) {
    r["generate"] = route.generate;
  } else if (route.endless) {
    r["endless"] = true;
  } else {
    r["body_base64"] = base64(route.body);
  }
  if (!route.ranges) r["ranges"] = false;
  if (!route.encoding.empty()) r["encoding"] = route.encoding;
  if (route.force_encoding) r["force_encoding"] = true;
  if (route.delay_ms > 0) r["delay_ms"] = route.delay_ms;
  if (route.drop_after >= 0) r["drop_after"] = route.drop_after;
  if (route.hangup) r["hangup"] = true;
  if (route.rate > 0) r["rate"] = route.rate;
  if (route.start_rate > 0) r["start_rate"] = route.start_rate;
  if (route.stall_ms > 0) r["stall_ms"] = route.stall_ms;
  if (route.stall_after >= 0) r["stall_after"] = route.stall_after;
  if (route.stall_after_percent >= 0) r["stall_after_percent"] = route.stall_after_percent;
  if (route.chunked) r["chunked"] = true;
  if (route.busy_first > 0) r["busy_first"] = route.busy_first;
  if (!route.retry_after.empty()) r["retry_after"] = route.retry_after;
  if (route.busy_status != 503) r["busy_status"] = route.busy_status;
  return r;
}

json check_answer(const std::string& line, const char* what) {
  // Parses without exceptions: bad JSON yields a discarded value instead of throwing.
  json answer = json::parse(line, nullptr, false);
  // Anything but an object with a true "ok" counts as a refusal. The message uses its "error" text
  // when present, else the whole raw line.
  if (answer.is_discarded() || !answer.value("ok", false)) {
    const std::string reason = answer.is_object() ? answer.value("error", line) : line;
    throw std::runtime_error(std::string("test server refused ") + what + ": " + reason);
  }
  return answer;
}

// Turns a waitpid status into text for the start-failure message.
std::string exit_text(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace

TestCa::TestCa() {
  // The script must exit 0 and leave all six files; either failure throws, with the script's
  // output or the missing path.
  const ProcessResult made = run_process({"sh", support_file("make_test_ca.sh"), dir_.path()}, 60);
  if (made.exit_code != 0) {
    throw std::runtime_error("make_test_ca.sh failed (exit " + std::to_string(made.exit_code) + "): " + made.output);
  }
  ca_cert = dir_.file("ca.pem");
  ca_key = dir_.file("ca.key");
  server_cert = dir_.file("server.pem");
  server_key = dir_.file("server.key");
  other_ca_cert = dir_.file("other_ca.pem");
  other_ca_key = dir_.file("other_ca.key");
  // A zero exit alone is not enough: each expected file must exist.
  for (const std::string* file : {&ca_cert, &ca_key, &server_cert, &server_key, &other_ca_cert, &other_ca_key}) {
    if (!file_exists(*file)) throw std::runtime_error("make_test_ca.sh made no " + *file);
  }
}

std::string LoggedRequest::header(const std::string& name) const {
  const auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

TestServer::TestServer(TestServerOptions options) : options_(std::move(options)) {
  // HTTPS needs both the certificate and the key; with only one, the server stays plain HTTP and
  // gets no TLS arguments.
  https_ = !options_.tls_cert.empty() && !options_.tls_key.empty();
  const std::string python = python_program();
  std::vector<std::string> args = {python, support_file("test_server.py"), "--control-stdin"};
  if (!options_.root.empty()) args.insert(args.end(), {"--root", options_.root});
  if (https_) args.insert(args.end(), {"--tls-cert", options_.tls_cert, "--tls-key", options_.tls_key});
  if (options_.verbose) args.push_back("--verbose");

  // One socket pair is the child's stdin and stdout: closing our end tells
  // it to exit, and writing to a child that died gives EPIPE, not SIGPIPE.
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 puts the child's end on fds 0 and 1 without the close-on-exec flag, so only those copies
  // survive exec.
  posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Our copy of the child's end is closed so that, once the child exits, recv sees end-of-file
  // instead of blocking.
  close(pair[1]);
  channel_ = pair[0];
  if (spawned != 0) {
    // There is no child to reap, so stop() only closes the channel.
    pid_ = -1;
    stop();
    throw std::runtime_error("cannot start " + python + ": " + std::strerror(spawned));
  }

  std::string first;
  try {
    // The child's first line is its port in decimal. stoi throws on a non-number, and read_line
    // throws on timeout or end-of-file; all of these land in the catch.
    first = read_line(kStartTimeoutMs);
    port_ = std::stoi(first);
  } catch (const std::exception&) {
    int status = 0;
    // A child that already exited is reaped here and its status reported; one still running is
    // stopped by stop(), and the first line it sent is reported instead.
    const bool ended = waitpid(pid_, &status, WNOHANG) == pid_;
    if (ended) pid_ = -1;
    stop();
    throw std::runtime_error("test server did not report its port (" +
                             (ended ? exit_text(status) : std::string("first line [") + first + "]") +
                             "); its error output is above");
  }
  if (!options_.routes.empty()) {
    try {
      // A refusal stops the child before rethrowing, because the destructor of an object whose
      // constructor throws is not run.
      add_routes(options_.routes);
    } catch (...) {
      stop();
      throw;
    }
  }
}

TestServer::~TestServer() { stop(); }

// Each handle is reset to -1 once released, so later calls, such as the destructor's, do nothing
// more.
void TestServer::stop() {
  if (channel_ >= 0) {
    close(channel_);
    channel_ = -1;
  }
  if (pid_ <= 0) return;
  // Closing the channel already ends it; SIGTERM covers a child stuck in a
  // long write, SIGKILL one that ignores both.
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  // Polls every 5 ms for up to 5 s, then sends SIGKILL and waits without a limit, so the child is
  // reaped before pid_ is cleared.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
}

std::string TestServer::url(const std::string& path) const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns the next line without its newline. Bytes past it stay in pending_ for the next call, so
// two lines arriving in one recv are both delivered.
std::string TestServer::read_line(int timeout_ms) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    // Each wait uses only what is left of the one deadline, so repeated wakeups never stretch the
    // total limit.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) throw std::runtime_error("test server gave no answer within " + std::to_string(timeout_ms) + " ms");
    pollfd pfd{channel_, POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left));
    // Interrupted or timed-out polls loop back to recompute the time left; an expired deadline is
    // then caught by left <= 0.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[65536];
    const ssize_t n = recv(channel_, buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR) continue;
    // recv returning 0 is end-of-file: the child closed its end or exited.
    if (n <= 0) throw std::runtime_error("test server closed its channel (it has exited)");
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

// The mutex spans the send and the read of the answer, so commands from several threads never
// interleave or take each other's answer lines.
std::string TestServer::call(const std::string& json_line) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel_ < 0) throw std::runtime_error("test server is not running");
  const std::string line = json_line + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    // MSG_NOSIGNAL turns a dead child into an EPIPE error instead of SIGPIPE; the loop covers
    // partial sends of long route lists.
    const ssize_t n = send(channel_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("test server channel: " + std::string(std::strerror(errno)));
    done += static_cast<std::size_t>(n);
  }
  return read_line(kCommandTimeoutMs);
}

void TestServer::add_route(const Route& route) { add_routes({route}); }

void TestServer::add_routes(const std::vector<Route>& routes) {
  json list = json::array();
  for (const Route& route : routes) list.push_back(route_json(route));
  check_answer(call(json{{"cmd", "add_routes"}, {"routes", list}}.dump()), "a route");
}

void TestServer::add_route_json(const std::string& text) {
  // Malformed JSON text throws from parse before anything is sent; valid text is re-serialised and
  // forwarded as the routes value.
  check_answer(call(json{{"cmd", "add_routes"}, {"routes", json::parse(text)}}.dump()), "a route");
}

void TestServer::clear_routes() { check_answer(call(R"({"cmd":"clear_routes"})"), "clear_routes"); }

void TestServer::clear_requests() { check_answer(call(R"({"cmd":"clear_requests"})"), "clear_requests"); }

std::vector<LoggedRequest> TestServer::requests() const {
  const json answer = check_answer(call(R"({"cmd":"requests"})"), "requests");
  std::vector<LoggedRequest> out;
  // Each header arrives as a [name, value] pair. header_lines keeps the pairs as sent, while
  // headers maps the lower-cased name; because emplace never overwrites, a repeated name keeps its
  // first value.
  for (const json& entry : answer.at("requests")) {
    LoggedRequest r;
    // Missing fields fall back to empty strings or zero instead of throwing.
    r.method = entry.value("method", "");
    r.path = entry.value("path", "");
    r.query = entry.value("query", "");
    r.version = entry.value("version", "");
    r.body = entry.value("body", "");
    r.time = entry.value("time", 0.0);
    r.connection = entry.value("connection", 0);
    for (const json& pair : entry.at("headers")) {
      const std::string name = pair.at(0).get<std::string>();
      const std::string value = pair.at(1).get<std::string>();
      r.header_lines.emplace_back(name, value);
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers.emplace(lower, value);
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Filters one full fetch locally. The path must match exactly, so neither a query nor a longer
// path counts.
std::vector<LoggedRequest> TestServer::requests(const std::string& path) const {
  std::vector<LoggedRequest> out;
  for (LoggedRequest& r : requests()) {
    if (r.path == path) out.push_back(std::move(r));
  }
  return out;
}

std::vector<ConnectionSpan> TestServer::connections() const {
  const json answer = check_answer(call(R"({"cmd":"connections"})"), "connections");
  std::vector<ConnectionSpan> out;
  for (const json& entry : answer.at("connections")) {
    ConnectionSpan span;
    span.connection = entry.value("connection", 0);
    span.opened = entry.value("opened", 0LL);
    span.closed = entry.value("closed", 0LL);
    out.push_back(span);
  }
  return out;
}

// Sweeps the opening and closing steps in order, adding 1 per opening and subtracting 1 per
// closing, and keeps the peak. Spans opened at 1 and 3 and closed at 2 and 4 give a peak of 1;
// spans opened at 1 and 2 and closed at 3 and 4 give a peak of 2. A span with closed 0 is still
// open and is never subtracted.
int most_open_at_once(const std::vector<ConnectionSpan>& spans) {
  std::vector<std::pair<long long, int>> steps;  // (step, +1 opened / -1 closed)
  for (const ConnectionSpan& span : spans) {
    steps.emplace_back(span.opened, 1);
    if (span.closed != 0) steps.emplace_back(span.closed, -1);
  }
  std::sort(steps.begin(), steps.end());
  int open = 0;
  int most = 0;
  for (const auto& step : steps) most = std::max(most, open += step.second);
  return most;
}

std::string generated_body(long long offset, std::size_t size) {
  std::string out(size, '\0');
  // Byte i is (offset + i) % 251, so offset 250 and size 3 give the bytes 250, 0, 1. A piece made
  // at its own offset therefore lines up with the full body.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((offset + static_cast<long long>(i)) % 251);
  return out;
}

}  // namespace tarvo::test
