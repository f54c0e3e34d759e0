/*
 * Loopback socket helpers and a toolkit event loop for the IPC tests. start_toolkit brings the
 * toolkit up once per process, and run_loop_until spins a nested GUI loop, polling a condition
 * from a 5 ms timer. free_port and unaccepted_connections find a port and read a listener's accept
 * queue from the kernel's TCP table. RawSender and RawListener each run one background thread over
 * a raw socket. Their results are read through join, after the thread has finished.
 */
#include "ipc_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>

#include "support/test_toolkit.h"

namespace tarvo::test {

namespace {

// Builds an IPv4 address from dotted text, with the port in network byte order.
sockaddr_in loopback(const std::string& host, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  return address;
}

// Port 0 lets the kernel choose a port. On failure any opened descriptor is closed and -1 is
// returned.
int bound_socket(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback("127.0.0.1", port);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Reads back the bound port, so that after binding port 0 the kernel's choice is known.
int port_of(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// Waits up to timeout_ms for the descriptor to become readable.
bool readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1;
}

}  // namespace

bool start_toolkit() {
  // The static lambda runs once; every later call returns its first result, including false.
  static const bool started = [] {
    static char name[] = "integration_tests";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    if (!start_test_toolkit(argc, argv)) return false;
    // Toolkit messages go to standard error, never into a dialog.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxTheApp->SetExitOnFrameDelete(false);
    return true;
  }();
  return started;
}

// The timer is checked every 5 ms inside the loop. The final done() means a timeout returns false
// unless the condition holds at that moment.
bool run_loop_until(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  wxGUIEventLoop loop;
  wxTimer check;
  check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (done() || std::chrono::steady_clock::now() >= end) loop.Exit();
  });
  check.Start(5);
  loop.Run();
  check.Stop();
  return done();
}

// Binds port 0, reads the port the kernel chose, then closes the socket so the caller can bind
// that port.
int free_port() {
  const int fd = bound_socket(0);
  if (fd < 0) throw std::runtime_error("no free port on 127.0.0.1");
  const int port = port_of(fd);
  close(fd);
  return port;
}

int unaccepted_connections(int port) {
  char wanted[16];
  // Loopback and the port are written as the table writes them, e.g. port 8080 gives
  // "0100007F:1F90". No matching listening row gives -1.
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  std::ifstream table("/proc/self/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues;
    // "0100007F:1F90" "0A" (listening) "tx:rx"; a listener's rx is its
    // accept queue.
    if (state != "0A" || local != wanted) continue;
    return static_cast<int>(std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16));
  }
  return -1;
}

int connect_to(const std::string& host, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(host, port);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

RawSender::RawSender(int port, std::vector<std::string> pieces, int pause_ms) {
  const int fd = connect_to("127.0.0.1", port);
  connected_ = fd >= 0;
  if (!connected_) return;
  const int one = 1;
  // With no Nagle delay, each piece leaves as its own segment instead of being merged with the
  // next.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  thread_ = std::thread([fd, pieces = std::move(pieces), pause_ms] {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
      // An empty piece sends nothing, so {"", x} only delays x by pause_ms.
      if (!pieces[i].empty()) send(fd, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
    }
    close(fd);
  });
}

RawSender::RawSender(int port, std::string bytes, bool wait_for_close) {
  const int fd = connect_to("127.0.0.1", port);
  connected_ = fd >= 0;
  if (!connected_) return;
  thread_ = std::thread([this, fd, bytes = std::move(bytes), wait_for_close] {
    if (!bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Waits up to 60 s. A recv of zero or less counts as the server having closed the connection.
    if (wait_for_close && readable(fd, 60000)) {
      char c;
      closed_by_peer_ = recv(fd, &c, 1, 0) <= 0;
    }
    close(fd);
  });
}

RawSender::~RawSender() { join(); }

// Can be called more than once; the destructor calls it too. closed_by_peer_ is read only after
// the thread has ended.
bool RawSender::join() {
  if (!joined_ && thread_.joinable()) thread_.join();
  joined_ = true;
  return closed_by_peer_;
}

RawListener::RawListener(int port) {
  listen_fd_ = bound_socket(port);
  // A backlog of 8, and port_ is read back so that port 0 yields the kernel's pick.
  if (listen_fd_ < 0 || listen(listen_fd_, 8) != 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  port_ = port_of(listen_fd_);
  thread_ = std::thread([this] {
    // Accepts one connection, then collects bytes until the peer closes, an error occurs, or 20 s
    // pass with no data.
    if (!readable(listen_fd_, 20000)) return;
    const int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) return;
    accepted_ = true;
    char buffer[65536];
    while (readable(fd, 20000)) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      bytes_.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
  });
}

RawListener::~RawListener() {
  // Joined before listen_fd_ is closed, because the thread polls and accepts on it.
  join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

std::string RawListener::join(bool* accepted) {
  if (!joined_ && thread_.joinable()) thread_.join();
  joined_ = true;
  if (accepted != nullptr) *accepted = accepted_;
  return bytes_;
}

}  // namespace tarvo::test
