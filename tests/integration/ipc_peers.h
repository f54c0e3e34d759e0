#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

// Helpers of the message-channel tests: the toolkit and its event loop on
// the test's (the main) thread, and raw TCP peers on 127.0.0.1 that speak
// plain sockets, so the channel meets bytes our own sender would never
// write.
namespace tarvo::test {

// Brings up the GUI toolkit once per process (the X server of the test
// command); the toolkit's assertions fail the running test. False when it
// cannot start.
bool start_toolkit();

// Runs a real event loop on this thread until done() holds or the time is
// up; returns done(). Socket notices, pending events and idle work are
// handled as in the program's main loop.
bool run_loop_until(const std::function<bool()>& done, int timeout_ms = 10000);

// A port that was free a moment ago: bound on 127.0.0.1 with port 0 and let
// go, for a manager that must be given its port.
int free_port();

// Connections that the kernel holds for this process's listener on
// 127.0.0.1:port and that the program has not accepted yet; -1 when
// nothing of this process listens there.
int unaccepted_connections(int port);

// Connects to host:port; -1 when refused. The caller closes it.
int connect_to(const std::string& host, int port);

// Connects to 127.0.0.1:port on a thread of its own, writes the bytes, then
// either closes or, with wait_for_close, waits (up to 60 s) for the other
// side to close first. join() returns whether that close came.
class RawSender {
 public:
  RawSender(int port, std::string bytes, bool wait_for_close = false);
  // Writes the pieces one by one, each as a TCP segment of its own, with a
  // pause before every piece after the first (an empty piece writes
  // nothing), then closes.
  RawSender(int port, std::vector<std::string> pieces, int pause_ms);
  ~RawSender();
  RawSender(const RawSender&) = delete;
  RawSender& operator=(const RawSender&) = delete;

  bool join();
  bool connected() const { return connected_; }

 private:
  std::thread thread_;
  bool connected_ = false;
  bool closed_by_peer_ = false;
  bool joined_ = false;
};

// Listens on 127.0.0.1 (a fresh port, or the one given) and takes one
// connection on a thread of its own, reading until the sender closes.
class RawListener {
 public:
  explicit RawListener(int port = 0);
  ~RawListener();
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;

  int port() const { return port_; }
  // Waits for the connection to end; the bytes read, and whether one came.
  std::string join(bool* accepted = nullptr);

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string bytes_;
  bool accepted_ = false;
  bool joined_ = false;
};

}  // namespace tarvo::test
