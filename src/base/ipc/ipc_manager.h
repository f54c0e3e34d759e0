#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "base/foundation/mutex.h"
#include "base/foundation/thread_annotations.h"
#include "base/foundation/thread_checker.h"

class wxSocketBase;
class wxSocketClient;
class wxSocketEvent;
class wxSocketServer;

// A message channel between processes of this computer over TCP on the
// loopback address. One message per connection, from the sender to the
// listener only: the UTF-8 bytes of type + "|" + payload, no terminator, no
// length, no reply; the listener reads at most 1023 bytes of it.
//
// Threads: managers are made and destroyed on the main thread, once the
// toolkit runs (a wxApp). A server receives there, inside the running event
// loop, without ever waiting for a peer: each connection is accepted and
// read as its bytes arrive, until the peer closes, 1023 bytes are in, or
// the peer has sent nothing for 10 s; then the message is dispatched.
// A message whose sender had finished by the time a later connection is
// accepted is dispatched before that one. Handlers run on the main
// thread with the handler lock held, so they must not register or
// unregister handlers.
// register_handler, unregister_handler and send_message may be called from
// any thread; send_message blocks its caller, and sends on one manager must
// not overlap.
class IPCManager : public wxEvtHandler {
 public:
  using Handler = std::function<void(const wxString& payload)>;

  // Listens on "localhost" and the port unless client_only; a port that
  // cannot be bound leaves a manager that sends but never receives.
  IPCManager(bool client_only, int port);
  ~IPCManager() override;
  IPCManager(const IPCManager&) = delete;
  IPCManager& operator=(const IPCManager&) = delete;

  // Replaces any handler of the same type (exact, case-sensitive).
  void register_handler(const wxString& type, const Handler& handler) TARVO_EXCLUDES(handlersLock);
  void unregister_handler(const wxString& type) TARVO_EXCLUDES(handlersLock);

  // Connects to 127.0.0.1 on the port (three tries, 100 ms apart) and
  // writes one message. True when a connection was made, even if the write
  // then failed.
  bool send_message(const wxString& type, const wxString& payload);

  // Bound to the listening socket's connection notices and to the input
  // notices of the connections being read.
  void on_socket_event(wxSocketEvent& event);
  // Splits at the first "|" and calls the type's handler with the rest.
  void dispatch_message(const wxString& message) TARVO_EXCLUDES(handlersLock);

 private:
  // A connection whose message is not complete yet.
  struct Incoming {
    wxSocketBase* socket = nullptr;
    std::string bytes;
    std::chrono::steady_clock::time_point last_byte;
  };

  void accept_connection();
  // Takes what has arrived, without waiting. True when the message is
  // complete: the peer closed, the limit is reached, or the connection
  // failed (*failed; a close without a byte counts as failed too).
  bool read_available(Incoming& incoming, bool* failed);
  // Logs and dispatches the message and lets the connection go.
  void finish(Incoming incoming, bool failed);
  // Dispatches every connection being read whose message is complete, and,
  // with give_up_silent, gives up those silent for too long.
  void finish_complete(bool give_up_silent);
  void on_idle_check(wxTimerEvent& event);

  bool clientOnly;
  int port;
  wxSocketServer* server = nullptr;
  wxSocketClient* client = nullptr;
  std::map<wxString, Handler> handlers TARVO_GUARDED_BY(handlersLock);
  tarvo::skorvel::base::foundation::Mutex handlersLock;
  bool socketsReady = false;  // this manager's share of the toolkit's socket set-up
  // Connections being read, by the event id each was given (from 1; the
  // listening socket reports with wxID_ANY).
  std::map<int, Incoming> connections;
  int nextConnectionId = 1;
  wxTimer idleCheck;  // runs while connections is not empty
  // The maker's thread, which receives, dispatches and destroys.
  tarvo::skorvel::base::foundation::ThreadChecker mainThread;

  wxDECLARE_EVENT_TABLE();
};

// True for a dotted IPv4 text in 127.0.0.0/8. The listener binds the name
// "localhost", so this keeps the channel to this computer's own processes
// even where that name resolves to another of its addresses.
bool is_loopback_peer(const wxString& dotted_ipv4);
