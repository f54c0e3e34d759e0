#include "base/ipc/ipc_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <wx/socket.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "ipc_peers.h"
#include "support/child_process.h"
#include "base/log/log.h"
#include "support/log_capture.h"

namespace {

using tarvo::test::free_port;
using tarvo::test::LogCapture;
using tarvo::test::RawListener;
using tarvo::test::RawSender;
using tarvo::test::run_loop_until;

wxString utf8(const std::string& bytes) { return wxString::FromUTF8(bytes.data(), bytes.size()); }
std::string utf8_of(const wxString& text) { return std::string(text.utf8_str()); }

struct Received {
  std::string type;
  std::string payload;
  bool on_main_thread;
};

// What the handlers saw, in order. Handlers run on the main thread, the
// test reads on it too; the lock is for the threaded tests' checks.
class Inbox {
 public:
  IPCManager::Handler handler_for(const std::string& type) {
    return [this, type](const wxString& payload) {
      std::lock_guard<std::mutex> hold(lock_);
      items_.push_back({type, utf8_of(payload), wxIsMainThread()});
    };
  }
  std::size_t size() {
    std::lock_guard<std::mutex> hold(lock_);
    return items_.size();
  }
  std::vector<Received> items() {
    std::lock_guard<std::mutex> hold(lock_);
    return items_;
  }

 private:
  std::mutex lock_;
  std::vector<Received> items_;
};

// Sends on a thread of its own, so the main thread's loop can receive.
std::future<bool> send_from_thread(IPCManager& sender, const std::string& type, const std::string& payload) {
  return std::async(std::launch::async, [&sender, type, payload] {
    return sender.send_message(utf8(type), utf8(payload));
  });
}

bool ready(std::future<bool>& result) { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

class IpcManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tarvo::test::start_toolkit()) << "cannot start the toolkit (no X server?)";
    port_ = free_port();
    sender_ = std::make_unique<IPCManager>(true, port_);
  }
  void TearDown() override { sender_.reset(); }

  // Sends from a thread and runs the event loop until the send is done and
  // the inbox holds `expected` entries.
  bool deliver(const std::string& type, const std::string& payload, std::size_t expected) {
    auto sent = send_from_thread(*sender_, type, payload);
    const bool arrived = run_loop_until([&] { return ready(sent) && inbox_.size() >= expected; });
    return sent.get() && arrived;
  }

  // Sends a marker and runs the loop until it is dispatched. Connections
  // are accepted in the order they were made, so whatever was sent before
  // has been handled by then, including what was dropped.
  void flush(IPCManager& server) {
    std::atomic<bool> seen{false};
    server.register_handler("flush", [&](const wxString&) { seen = true; });
    auto sent = send_from_thread(*sender_, "flush", "");
    EXPECT_TRUE(run_loop_until([&] { return ready(sent) && seen; }));
    server.unregister_handler("flush");
  }

  // Lets the event loop run a while, where nothing is to arrive.
  void settle(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    run_loop_until([&] { return std::chrono::steady_clock::now() >= end; });
  }

  int port_ = 0;
  std::unique_ptr<IPCManager> sender_;  // client-only, on port_
  Inbox inbox_;
};

TEST_F(IpcManagerTest, MessageReachesTheHandlerOfItsType) {
  struct Case {
    const char* type;
    const char* payload;
  };
  // The first "|" splits; types match exactly and by case.
  const Case cases[] = {
      {"open", "a|b"}, {"", "x"}, {"open", ""}, {"Open", "upper"}, {"打开", "文件 ü €"},
  };
  LogCapture log;
  IPCManager server(false, port_);
  for (const char* type : {"open", "", "Open", "打开"}) server.register_handler(utf8(type), inbox_.handler_for(type));

  std::size_t count = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(deliver(c.type, c.payload, ++count)) << c.type << "|" << c.payload;
    const Received got = inbox_.items().back();
    EXPECT_EQ(got.type, c.type);
    EXPECT_EQ(got.payload, c.payload);
    EXPECT_TRUE(got.on_main_thread);
  }
  EXPECT_EQ(inbox_.size(), std::size(cases));
  EXPECT_TRUE(log.contains("[DEBUG] IPC Server started on port " + std::to_string(port_) + "\r\n"));
  EXPECT_TRUE(log.contains("[DEBUG] Accepted new socket connection.\r\n"));
  EXPECT_TRUE(log.contains("[DEBUG] Received message: open|a|b\r\n"));
  EXPECT_TRUE(log.contains("[DEBUG] Dispatching message of type: open\r\n"));
  EXPECT_FALSE(log.contains("[WARN]")) << log.text();
  EXPECT_FALSE(log.contains("[ERROR]")) << log.text();
}

TEST_F(IpcManagerTest, ReceiverReadsAtMost1023Bytes) {
  IPCManager server(false, port_);
  server.register_handler("long", inbox_.handler_for("long"));
  const std::string head = "long|";

  // Exactly the limit arrives whole; 1500 bytes are cut to it.
  ASSERT_TRUE(deliver("long", std::string(1023 - head.size(), 'a'), 1));
  EXPECT_EQ(inbox_.items().back().payload, std::string(1023 - head.size(), 'a'));
  ASSERT_TRUE(deliver("long", std::string(1500 - head.size(), 'b'), 2));
  EXPECT_EQ(inbox_.items().back().payload, std::string(1023 - head.size(), 'b'));

  // A cut through a three-byte character leaves text that does not convert.
  LogCapture log;
  auto sent = send_from_thread(*sender_, "long", std::string(1022 - head.size(), 'c') + "€");
  EXPECT_TRUE(sent.get());
  flush(server);
  EXPECT_EQ(inbox_.size(), 2u);
  EXPECT_TRUE(log.contains("[WARN] Invalid IPC message format: \r\n")) << log.text();
}

TEST_F(IpcManagerTest, MalformedInputIsDroppedAndTheChannelGoesOn) {
  struct Case {
    std::string bytes;
    const char* expected_payload;  // nullptr: nothing dispatched
    const char* log_line;
  };
  const Case cases[] = {
      {"no bar here", nullptr, "[WARN] Invalid IPC message format: no bar here\r\n"},
      {"open|\xff\xfe bytes", nullptr, "[WARN] Invalid IPC message format: \r\n"},
      {"", nullptr, "[ERROR] Socket read error.\r\n"},  // closes without a byte
      {std::string("open|a\0b", 8), "a", "[DEBUG] Received message: open|a\r\n"},
      {"nobody|x", nullptr, "[WARN] No handler registered for message type: nobody\r\n"},
  };
  IPCManager server(false, port_);
  server.register_handler("open", inbox_.handler_for("open"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log_line);
    LogCapture log;
    const std::size_t before = inbox_.size();
    {
      RawSender peer(port_, c.bytes);
      ASSERT_TRUE(peer.connected());
    }
    flush(server);
    if (c.expected_payload == nullptr) {
      EXPECT_EQ(inbox_.size(), before);
    } else {
      ASSERT_EQ(inbox_.size(), before + 1);
      EXPECT_EQ(inbox_.items().back().payload, c.expected_payload);
    }
    EXPECT_TRUE(log.contains(c.log_line)) << log.text();
  }
  // Still receiving after all that.
  ASSERT_TRUE(deliver("open", "still here", inbox_.size() + 1));
  EXPECT_EQ(inbox_.items().back().payload, "still here");
}

TEST_F(IpcManagerTest, SilentPeerIsGivenUpWhileOthersGetThrough) {
  IPCManager server(false, port_);
  server.register_handler("open", inbox_.handler_for("open"));
  LogCapture log;
  // Connects, sends nothing and waits up to 20 s for the server to close.
  RawSender silent(port_, "", /*wait_for_close=*/true);
  ASSERT_TRUE(silent.connected());
  // The other one comes once the server holds the silent connection.
  ASSERT_EQ(tarvo::test::unaccepted_connections(port_), 1);
  ASSERT_TRUE(run_loop_until([&] { return tarvo::test::unaccepted_connections(port_) == 0; }));
  std::future<bool> other = send_from_thread(*sender_, "open", "after the silent one");
  ASSERT_TRUE(run_loop_until([&] { return ready(other) && inbox_.size() == 1; }));
  EXPECT_TRUE(other.get());
  EXPECT_EQ(inbox_.items().back().payload, "after the silent one");

  // The server closes the silent connection on its own, long before the
  // peer would have given up.
  std::atomic<bool> closed{false};
  std::thread wait_close([&] { closed = silent.join(); });
  run_loop_until([&] { return closed.load(); }, 60000);
  wait_close.join();
  EXPECT_TRUE(closed);
  EXPECT_TRUE(log.contains("[ERROR] Socket read error.\r\n")) << log.text();
  EXPECT_TRUE(log.contains("[WARN] Invalid IPC message format: \r\n")) << log.text();
}

// The receiver waits for the rest of a message as long as bytes keep
// coming: a sender held up between connecting and writing, and a message
// that arrives in two TCP segments, are both received whole.
TEST_F(IpcManagerTest, SlowAndPiecewiseMessagesArriveWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    int pause_ms;
    const char* payload;
  };
  const Case cases[] = {
      {"slow sender", {"", "open|after a pause"}, 3000, "after a pause"},
      {"two pieces", {"open|first half, ", "second half"}, 1000, "first half, second half"},
      {"cut inside a character", {"open|\xe6\x89", "\x93\xe5\xbc\x80"}, 1000, "打开"},
  };
  IPCManager server(false, port_);
  server.register_handler("open", inbox_.handler_for("open"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    const std::size_t before = inbox_.size();
    RawSender peer(port_, c.pieces, c.pause_ms);
    ASSERT_TRUE(peer.connected());
    std::future<bool> sent = std::async(std::launch::async, [&peer] { return peer.join(); });
    ASSERT_TRUE(run_loop_until([&] { return ready(sent); }, 30000));
    flush(server);
    EXPECT_FALSE(log.contains("[ERROR]")) << log.text();
    EXPECT_FALSE(log.contains("[WARN]")) << log.text();
    EXPECT_EQ(inbox_.size(), before + 1) << log.text();
    if (inbox_.size() > before) {
      EXPECT_EQ(inbox_.items().back().payload, c.payload);
    }
  }
}

TEST_F(IpcManagerTest, LaterRegistrationReplacesAndUnregisteredTypesAreDropped) {
  IPCManager server(false, port_);
  Inbox first;
  server.register_handler("t", first.handler_for("t"));
  server.register_handler("t", inbox_.handler_for("t"));
  ASSERT_TRUE(deliver("t", "one", 1));
  EXPECT_EQ(first.size(), 0u);

  LogCapture log;
  server.unregister_handler("t");
  server.unregister_handler("never registered");
  server.register_handler("empty", IPCManager::Handler());
  for (const char* type : {"t", "empty"}) {
    EXPECT_TRUE(send_from_thread(*sender_, type, "two").get());
  }
  flush(server);
  EXPECT_EQ(inbox_.size(), 1u);
  EXPECT_TRUE(log.contains("[DEBUG] Unregistered handler for message type: t\r\n"));
  EXPECT_TRUE(log.contains("[DEBUG] Unregistered handler for message type: never registered\r\n"));
  EXPECT_TRUE(log.contains("[DEBUG] Registered handler for message type: empty\r\n"));
  EXPECT_TRUE(log.contains("[WARN] No handler registered for message type: t\r\n")) << log.text();
  EXPECT_TRUE(log.contains("[WARN] No handler registered for message type: empty\r\n")) << log.text();
}

TEST_F(IpcManagerTest, SendWithNothingListeningGivesUpAfterThreeTries) {
  LogCapture log;
  IPCManager sender(true, port_);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(sender.send_message("open", "x"));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(300));
  const std::string& text = log.text();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const std::string n = std::to_string(attempt);
    EXPECT_NE(text.find("[DEBUG] Attempting to connect to IPC Server (try " + n + ")...\r\n"), std::string::npos);
    EXPECT_NE(text.find("[WARN] Connection attempt " + n + " failed\r\n"), std::string::npos);
  }
  EXPECT_EQ(text.find("(try 4)"), std::string::npos);
  EXPECT_NE(text.find("[WARN] Failed to connect to IPC Server after retries.\r\n"), std::string::npos) << text;
}

TEST_F(IpcManagerTest, SenderWritesTheBareUtf8Message) {
  RawListener listener;
  LogCapture log;
  {
    // Made on the main thread, sending from another: in a process whose
    // first socket this is.
    IPCManager sender(true, listener.port());
    EXPECT_TRUE(send_from_thread(sender, "打开", "a|b").get());
  }
  bool accepted = false;
  // Read until the sender closed: exactly these bytes, no terminator.
  EXPECT_EQ(listener.join(&accepted), "打开|a|b");
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(log.contains("[DEBUG] Message sent successfully.\r\n"));
  EXPECT_FALSE(log.contains("Destroying IPC Client"));
}

TEST_F(IpcManagerTest, HugeMessageIsCutAndBothSidesCarryOn) {
  IPCManager server(false, port_);
  server.register_handler("big", inbox_.handler_for("big"));
  // Far past the limit: the receiver closes with most of it unread.
  ASSERT_TRUE(deliver("big", std::string(1 << 20, 'x'), 1));
  EXPECT_EQ(inbox_.items().back().payload, std::string(1023 - 4, 'x'));
  ASSERT_TRUE(deliver("big", "small again", 2));
  EXPECT_EQ(inbox_.items().back().payload, "small again");
}

TEST_F(IpcManagerTest, PortInUseLeavesAManagerThatNeverReceives) {
  RawListener holder(port_);
  LogCapture log;
  IPCManager server(false, port_);
  server.register_handler("open", inbox_.handler_for("open"));
  EXPECT_TRUE(log.contains("[ERROR] Failed to start IPC Server on port " + std::to_string(port_) + "\r\n"))
      << log.text();
  // The manager can still send, and the message goes to the port's owner.
  EXPECT_TRUE(server.send_message("open", "x"));
  EXPECT_EQ(holder.join(), "open|x");
  settle(100);
  EXPECT_EQ(inbox_.size(), 0u);
}

TEST_F(IpcManagerTest, ClientOnlyManagerOnlySends) {
  LogCapture log;
  IPCManager server(false, port_);
  server.register_handler("open", inbox_.handler_for("open"));
  log_write(LOG_INFO, "-- client-only manager --");
  {
    IPCManager client(true, port_);
    log_write(LOG_INFO, "-- made --");
    wxSocketEvent notice(wxID_ANY);
    client.on_socket_event(notice);
    EXPECT_TRUE(client.send_message("open", "from the client"));
  }
  // A notice with nothing pending is ignored too.
  wxSocketEvent spurious(wxID_ANY);
  server.on_socket_event(spurious);  // the connection above is accepted here
  server.on_socket_event(spurious);
  EXPECT_EQ(inbox_.size(), 1u);
  flush(server);
  EXPECT_EQ(inbox_.size(), 1u);

  const std::string& text = log.text();
  const std::string first = "-- client-only manager --\r\n";
  const std::size_t after_first = text.find(first);
  const std::size_t made = text.find("-- made --\r\n");
  ASSERT_NE(after_first, std::string::npos) << text;
  ASSERT_NE(made, std::string::npos) << text;
  // The next line after the first marker is the second one.
  EXPECT_EQ(text.find("\r\n", after_first + first.size()), made + 10) << text;
  EXPECT_NE(text.find("[ERROR] Socket event received but server is null.\r\n"), std::string::npos);
  EXPECT_NE(text.find("[WARN] Socket accept failed.\r\n"), std::string::npos) << text;
}

TEST_F(IpcManagerTest, SendFromTheRunningLoopToItsOwnServer) {
  IPCManager server(false, port_);
  server.register_handler("open", inbox_.handler_for("open"));
  // As a window's event handler would: on the main thread, inside the loop,
  // with the process's own server receiving on the same thread.
  bool sent = false;
  wxTimer click;
  click.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { sent = server.send_message("open", std::string(1500, 'm')); });
  click.StartOnce(20);
  ASSERT_TRUE(run_loop_until([&] { return inbox_.size() == 1; }));
  EXPECT_TRUE(sent);
  EXPECT_EQ(inbox_.items().back().payload, std::string(1023 - 5, 'm'));
}

TEST_F(IpcManagerTest, ListensOnLoopbackAddressOnly) {
  IPCManager server(false, port_);
  const int other = tarvo::test::connect_to("127.0.0.2", port_);
  EXPECT_EQ(other, -1) << "the listener answers beyond 127.0.0.1";
  if (other >= 0) close(other);
  const int local = tarvo::test::connect_to("127.0.0.1", port_);
  EXPECT_GE(local, 0);
  if (local >= 0) close(local);
  flush(server);
}

TEST_F(IpcManagerTest, MessageFromAnotherProcess) {
  IPCManager server(false, port_);
  server.register_handler("open", inbox_.handler_for("open"));
  // The sender needs no answer, so it can run to its end before the loop
  // accepts its connection.
  const char* script =
      "import socket,sys\n"
      "s=socket.create_connection(('127.0.0.1',int(sys.argv[1])))\n"
      "s.sendall('open|from python ü'.encode('utf-8'))\n"
      "s.close()\n";
  const auto run = tarvo::test::run_process({"python3", "-c", script, std::to_string(port_)}, 30);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ASSERT_TRUE(run_loop_until([&] { return inbox_.size() == 1; }));
  EXPECT_EQ(inbox_.items().back().payload, "from python ü");
}

// Threads: senders on several threads at once, and handlers registered and
// removed from another thread while the main thread dispatches.
class IpcManagerThreads : public IpcManagerTest {};

TEST_F(IpcManagerThreads, ConcurrentSendersAndRegistrations) {
  constexpr int kThreads = 4;
  constexpr int kEach = 20;
  IPCManager server(false, port_);
  server.register_handler("count", inbox_.handler_for("count"));
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    Inbox ignored;
    for (int i = 0; !stop; ++i) {
      if (i % 2 == 0) {
        server.register_handler("churn", ignored.handler_for("churn"));
      } else {
        server.unregister_handler("churn");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<std::unique_ptr<IPCManager>> managers;
  std::vector<std::future<int>> senders;
  for (int t = 0; t < kThreads; ++t) {
    managers.push_back(std::make_unique<IPCManager>(true, port_));
    senders.push_back(std::async(std::launch::async, [&, t, sender = managers.back().get()] {
      int sent = 0;
      for (int n = 0; n < kEach; ++n) {
        sent += sender->send_message("count", std::to_string(t) + "-" + std::to_string(n));
        sender->send_message("churn", "either way");
        // The toolkit listens with a backlog of 5: a burst beyond it waits
        // for TCP's one-second retry, so the senders pace themselves.
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
      }
      return sent;
    }));
  }
  const bool all = run_loop_until([&] { return inbox_.size() == kThreads * kEach; }, 60000);
  stop = true;
  churn.join();
  int sent = 0;
  for (auto& s : senders) sent += s.get();
  EXPECT_EQ(sent, kThreads * kEach);
  ASSERT_TRUE(all) << inbox_.size();
  std::set<std::string> payloads;
  for (const Received& r : inbox_.items()) {
    EXPECT_TRUE(r.on_main_thread);
    payloads.insert(r.payload);
  }
  EXPECT_EQ(payloads.size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
