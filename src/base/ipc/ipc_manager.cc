#include "base/ipc/ipc_manager.h"

#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/socket.h>
#include <wx/strconv.h>
#include <wx/thread.h>

#include "base/log/log.h"

using tarvo::skorvel::base::foundation::MutexLock;

namespace {

constexpr int kConnectTries = 3;
constexpr int kRetryPauseMs = 100;
constexpr std::size_t kReadLimit = 1023;

// A sender writes its message right after connecting, but on a busy machine
// it may take seconds to get there, or send the message in pieces. Reading
// never holds the event loop, so a generous wait costs nothing; a peer
// silent for this long since its last byte (or its connect) is given up.
constexpr std::chrono::seconds kIdleTimeout{10};
// How often connections being read are looked at, besides their notices.
constexpr int kIdleCheckMs = 100;

// Log lines show texts in the system's code page, as the rest of the log.
std::string for_log(const wxString& text) {
  const wxScopedCharBuffer narrow = text.mb_str(wxConvLibc);
  return narrow.data() == nullptr ? std::string() : std::string(narrow.data(), narrow.length());
}

// The toolkit makes sockets with notices on the main thread only (it
// asserts so): the notices are handled there. A send from another thread
// waits on its socket without them.
wxSocketFlags client_flags() { return wxIsMainThread() ? wxSOCKET_NONE : wxSOCKET_BLOCK; }

}  // namespace

wxBEGIN_EVENT_TABLE(IPCManager, wxEvtHandler)
  EVT_SOCKET(wxID_ANY, IPCManager::on_socket_event)
wxEND_EVENT_TABLE()

IPCManager::IPCManager(bool client_only, int port)
    : clientOnly(client_only), port(port), idleCheck(this) {
  Bind(wxEVT_TIMER, &IPCManager::on_idle_check, this, idleCheck.GetId());
  // The toolkit sets its sockets up on the main thread only, and asserts
  // when a send on another thread makes the process's first socket.
  if (wxIsMainThread()) socketsReady = wxSocketBase::Initialize();
  if (clientOnly) return;
  wxIPV4address address;
  address.LocalHost();
  address.Service(static_cast<unsigned short>(port));
  server = new wxSocketServer(address, wxSOCKET_NONE);
  if (server->IsOk()) {
    server->SetEventHandler(*this, wxID_ANY);
    server->SetNotify(wxSOCKET_CONNECTION_FLAG);
    server->Notify(true);
    log_write(LOG_DEBUG, "IPC Server started on port %d", port);
  } else {
    log_write(LOG_ERROR, "Failed to start IPC Server on port %d", port);
  }
}

IPCManager::~IPCManager() {
  TARVO_CHECK_THREAD(mainThread);
  idleCheck.Stop();
  for (auto& [id, incoming] : connections) incoming.socket->Destroy();
  connections.clear();
  if (server != nullptr) {
    log_write(LOG_DEBUG, "Destroying IPC Server");
    server->Destroy();
    server = nullptr;
  }
  if (client != nullptr) {
    log_write(LOG_DEBUG, "Destroying IPC Client");
    client->Destroy();
    client = nullptr;
  }
  if (socketsReady) wxSocketBase::Shutdown();
}

void IPCManager::on_socket_event(wxSocketEvent& event) {
  TARVO_CHECK_THREAD(mainThread);
  if (event.GetId() >= 1) {
    // Input on a connection being read; a late notice of one that is
    // finished already is dropped.
    const auto found = connections.find(event.GetId());
    if (found == connections.end()) return;
    bool failed = false;
    if (!read_available(found->second, &failed)) return;
    Incoming done = std::move(found->second);
    connections.erase(found);
    finish(std::move(done), failed);
    return;
  }
  accept_connection();
}

void IPCManager::accept_connection() {
  if (server == nullptr) {
    log_write(LOG_ERROR, "Socket event received but server is null.");
    return;
  }
  // Earlier connections whose senders have finished go first, so messages
  // are dispatched in the order of their connections.
  finish_complete(false);
  wxSocketBase* socket = server->Accept(false);
  if (socket == nullptr) {
    log_write(LOG_WARN, "Socket accept failed.");
    return;
  }
  log_write(LOG_DEBUG, "Accepted new socket connection.");

  wxIPV4address peer;
  if (!socket->GetPeer(peer) || !is_loopback_peer(peer.IPAddress())) {
    log_write(LOG_WARN, "Refused IPC connection from %s", for_log(peer.IPAddress()).c_str());
    socket->Destroy();
    return;
  }

  // Reads take what is there and never wait: the event loop stays free
  // while a peer is slow.
  socket->SetFlags(wxSOCKET_NOWAIT);
  Incoming incoming;
  incoming.socket = socket;
  incoming.last_byte = std::chrono::steady_clock::now();
  bool failed = false;
  // A sender that has finished is dispatched now, in the order of the
  // connections.
  if (read_available(incoming, &failed)) {
    finish(std::move(incoming), failed);
    return;
  }
  const int id = nextConnectionId;
  nextConnectionId = nextConnectionId == std::numeric_limits<int>::max() ? 1 : nextConnectionId + 1;
  socket->SetEventHandler(*this, id);
  socket->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
  socket->Notify(true);
  connections.emplace(id, std::move(incoming));
  if (!idleCheck.IsRunning()) idleCheck.Start(kIdleCheckMs);
}

bool IPCManager::read_available(Incoming& incoming, bool* failed) {
  *failed = false;
  char chunk[kReadLimit];
  while (incoming.bytes.size() < kReadLimit) {
    wxSocketBase* socket = incoming.socket;
    socket->Read(chunk, static_cast<wxUint32>(kReadLimit - incoming.bytes.size()));
    const wxUint32 count = socket->LastReadCount();
    if (count > 0) {
      incoming.bytes.append(chunk, count);
      incoming.last_byte = std::chrono::steady_clock::now();
      continue;
    }
    // Without wxSOCKET_WAITALL the toolkit flags an error only for a
    // failed connection or a close before any byte of this read.
    if (!socket->Error()) return false;  // nothing more yet
    *failed = !socket->IsClosed() || incoming.bytes.empty();
    return true;
  }
  return true;
}

void IPCManager::finish(Incoming incoming, bool failed) {
  if (failed) log_write(LOG_ERROR, "Socket read error.");
  // The text ends at the first zero byte; invalid UTF-8 (a cut sequence
  // too) gives an empty text.
  const std::string bytes(incoming.bytes.c_str());
  const wxString message(bytes.c_str(), wxMBConvUTF8());
  log_write(LOG_DEBUG, "Received message: %s", for_log(message).c_str());
  dispatch_message(message);
  incoming.socket->Destroy();
}

void IPCManager::on_idle_check(wxTimerEvent& /*event*/) { finish_complete(true); }

void IPCManager::finish_complete(bool give_up_silent) {
  // Finished connections leave the map before any handler runs, since a
  // handler may run a nested loop that delivers further notices.
  std::vector<std::pair<Incoming, bool>> done;
  const auto now = std::chrono::steady_clock::now();
  for (auto it = connections.begin(); it != connections.end();) {
    bool failed = false;
    bool complete = read_available(it->second, &failed);
    if (!complete && give_up_silent && now - it->second.last_byte >= kIdleTimeout) {
      complete = true;
      failed = true;
    }
    if (!complete) {
      ++it;
      continue;
    }
    done.emplace_back(std::move(it->second), failed);
    it = connections.erase(it);
  }
  if (connections.empty()) idleCheck.Stop();
  for (auto& [incoming, failed] : done) finish(std::move(incoming), failed);
}

void IPCManager::dispatch_message(const wxString& message) {
  TARVO_CHECK_THREAD(mainThread);
  const int bar = message.Find('|');
  if (bar == wxNOT_FOUND) {
    log_write(LOG_WARN, "Invalid IPC message format: %s", for_log(message).c_str());
    return;
  }
  const wxString type = message.Left(bar);
  const wxString payload = message.Mid(bar + 1);

  MutexLock hold(handlersLock);
  const auto found = handlers.find(type);
  // An empty callable counts as none rather than throwing out of the loop.
  if (found == handlers.end() || !found->second) {
    log_write(LOG_WARN, "No handler registered for message type: %s", for_log(type).c_str());
    return;
  }
  log_write(LOG_DEBUG, "Dispatching message of type: %s", for_log(type).c_str());
  found->second(payload);
}

void IPCManager::register_handler(const wxString& type, const Handler& handler) {
  MutexLock hold(handlersLock);
  handlers[type] = handler;
  log_write(LOG_DEBUG, "Registered handler for message type: %s", for_log(type).c_str());
}

void IPCManager::unregister_handler(const wxString& type) {
  MutexLock hold(handlersLock);
  handlers.erase(type);
  log_write(LOG_DEBUG, "Unregistered handler for message type: %s", for_log(type).c_str());
}

bool IPCManager::send_message(const wxString& type, const wxString& payload) {
  wxIPV4address address;
  address.Hostname("127.0.0.1");
  address.Service(static_cast<unsigned short>(port));

  for (int attempt = 1;; ++attempt) {
    client = new wxSocketClient(client_flags());
    log_write(LOG_DEBUG, "Attempting to connect to IPC Server (try %d)...", attempt);
    if (client->Connect(address, true)) break;
    log_write(LOG_WARN, "Connection attempt %d failed", attempt);
    client->Destroy();
    client = nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
    if (attempt == kConnectTries) {
      log_write(LOG_WARN, "Failed to connect to IPC Server after retries.");
      return false;
    }
  }

  const wxString message = type + "|" + payload;
  const wxScopedCharBuffer utf8 = message.mb_str(wxMBConvUTF8());
  log_write(LOG_DEBUG, "Connected. Sending message: %s", for_log(message).c_str());
  client->Write(utf8.data(), static_cast<wxUint32>(utf8.length()));
  if (client->Error()) {
    log_write(LOG_ERROR, "IPC Write failed.");
  } else {
    log_write(LOG_DEBUG, "Message sent successfully.");
  }
  client->Close();
  client->Destroy();
  client = nullptr;
  return true;
}

bool is_loopback_peer(const wxString& dotted_ipv4) {
  const wxArrayString parts = wxSplit(dotted_ipv4, '.', '\0');
  if (parts.size() != 4) return false;
  for (const wxString& part : parts) {
    if (part.empty() || part.length() > 3) return false;
    for (const wxUniChar c : part) {
      if (c < '0' || c > '9') return false;
    }
    unsigned long value = 0;
    if (!part.ToULong(&value) || value > 255) return false;
  }
  return parts[0] == "127";
}
