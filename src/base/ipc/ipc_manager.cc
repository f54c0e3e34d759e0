#include "base/ipc/ipc_manager.h"

#include <chrono>
#include <string>
#include <thread>

#include <wx/socket.h>
#include <wx/strconv.h>
#include <wx/thread.h>

#include "base/log/log.h"

namespace {

constexpr int kConnectTries = 3;
constexpr int kRetryPauseMs = 100;
constexpr std::size_t kReadLimit = 1023;

// A sender writes its message right after connecting, so the bytes are
// normally there before the connection is accepted. A peer that connects
// and sends nothing would otherwise hold the read, and with it the event
// loop that it runs nested inside, for the toolkit's default of ten minutes.
constexpr long kReadTimeoutSeconds = 2;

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

IPCManager::IPCManager(bool client_only, int port) : client_only_(client_only), port_(port) {
  // The toolkit sets its sockets up on the main thread only, and asserts
  // when a send on another thread makes the process's first socket.
  if (wxIsMainThread()) sockets_ready_ = wxSocketBase::Initialize();
  if (client_only_) return;
  wxIPV4address address;
  address.LocalHost();
  address.Service(static_cast<unsigned short>(port_));
  server_ = new wxSocketServer(address, wxSOCKET_NONE);
  if (server_->IsOk()) {
    server_->SetEventHandler(*this, wxID_ANY);
    server_->SetNotify(wxSOCKET_CONNECTION_FLAG);
    server_->Notify(true);
    log_write(LOG_DEBUG, "IPC Server started on port %d", port_);
  } else {
    log_write(LOG_ERROR, "Failed to start IPC Server on port %d", port_);
  }
}

IPCManager::~IPCManager() {
  if (server_ != nullptr) {
    log_write(LOG_DEBUG, "Destroying IPC Server");
    server_->Destroy();
    server_ = nullptr;
  }
  if (client_ != nullptr) {
    log_write(LOG_DEBUG, "Destroying IPC Client");
    client_->Destroy();
    client_ = nullptr;
  }
  if (sockets_ready_) wxSocketBase::Shutdown();
}

void IPCManager::on_socket_event(wxSocketEvent& /*event*/) {
  if (server_ == nullptr) {
    log_write(LOG_ERROR, "Socket event received but server is null.");
    return;
  }
  wxSocketBase* socket = server_->Accept(false);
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

  socket->SetTimeout(kReadTimeoutSeconds);
  char buffer[kReadLimit + 1] = {};
  socket->Read(buffer, kReadLimit);
  if (socket->Error()) log_write(LOG_ERROR, "Socket read error.");

  // Invalid UTF-8 (a cut sequence too) gives an empty text.
  const wxString message(buffer, wxMBConvUTF8());
  log_write(LOG_DEBUG, "Received message: %s", for_log(message).c_str());
  dispatch_message(message);
  socket->Destroy();
}

void IPCManager::dispatch_message(const wxString& message) {
  const int bar = message.Find('|');
  if (bar == wxNOT_FOUND) {
    log_write(LOG_WARN, "Invalid IPC message format: %s", for_log(message).c_str());
    return;
  }
  const wxString type = message.Left(bar);
  const wxString payload = message.Mid(bar + 1);

  std::lock_guard<std::mutex> hold(handlers_lock_);
  const auto found = handlers_.find(type);
  // An empty callable counts as none rather than throwing out of the loop.
  if (found == handlers_.end() || !found->second) {
    log_write(LOG_WARN, "No handler registered for message type: %s", for_log(type).c_str());
    return;
  }
  log_write(LOG_DEBUG, "Dispatching message of type: %s", for_log(type).c_str());
  found->second(payload);
}

void IPCManager::register_handler(const wxString& type, const Handler& handler) {
  std::lock_guard<std::mutex> hold(handlers_lock_);
  handlers_[type] = handler;
  log_write(LOG_DEBUG, "Registered handler for message type: %s", for_log(type).c_str());
}

void IPCManager::unregister_handler(const wxString& type) {
  std::lock_guard<std::mutex> hold(handlers_lock_);
  handlers_.erase(type);
  log_write(LOG_DEBUG, "Unregistered handler for message type: %s", for_log(type).c_str());
}

bool IPCManager::send_message(const wxString& type, const wxString& payload) {
  wxIPV4address address;
  address.Hostname("127.0.0.1");
  address.Service(static_cast<unsigned short>(port_));

  for (int attempt = 1;; ++attempt) {
    client_ = new wxSocketClient(client_flags());
    log_write(LOG_DEBUG, "Attempting to connect to IPC Server (try %d)...", attempt);
    if (client_->Connect(address, true)) break;
    log_write(LOG_WARN, "Connection attempt %d failed", attempt);
    client_->Destroy();
    client_ = nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
    if (attempt == kConnectTries) {
      log_write(LOG_WARN, "Failed to connect to IPC Server after retries.");
      return false;
    }
  }

  const wxString message = type + "|" + payload;
  const wxScopedCharBuffer utf8 = message.mb_str(wxMBConvUTF8());
  log_write(LOG_DEBUG, "Connected. Sending message: %s", for_log(message).c_str());
  client_->Write(utf8.data(), static_cast<wxUint32>(utf8.length()));
  if (client_->Error()) {
    log_write(LOG_ERROR, "IPC Write failed.");
  } else {
    log_write(LOG_DEBUG, "Message sent successfully.");
  }
  client_->Close();
  client_->Destroy();
  client_ = nullptr;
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
