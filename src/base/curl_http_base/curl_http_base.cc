/*
 * Wraps one libcurl easy handle for HTTP requests that a subclass shapes through get_url,
 * get_post_data, on_read and on_progress. init creates the handle and registers static callbacks
 * that get this object back as user data and forward to the on_* hooks. perform then rebuilds the
 * header list, picks GET or POST, sets the URL and runs the transfer on the calling thread. Body
 * bytes go to a growing buffer capped at maxBodySize and header lines to a lower-cased map, both
 * read back afterwards. Setters called before init answer CURLE_FAILED_INIT, and a second init is
 * refused.
 */
#include "base/curl_http_base/curl_http_base.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include <curl/curl.h>

#include "base/log/log.h"
#include "base/platform/file.h"
#include "base/system/system_helpers.h"

namespace com::network {

namespace {

// A refused option is tried once more; the caller logs the assertion entry
// with its own line when the second try fails too.
template <typename Value>
CURLcode setopt_twice(CURL* curl, CURLoption option, Value value) {
  // Same option and value a second time; the caller sees the result of the second call.
  CURLcode result = curl_easy_setopt(curl, option, value);
  if (result != CURLE_OK) result = curl_easy_setopt(curl, option, value);
  return result;
}

// Every option set through this macro reports a double refusal to the assertion entry and
// otherwise carries on.
#define TARVO_SETOPT(curl, option, value)                                    \
  do {                                                                       \
    if (setopt_twice((curl), (option), (value)) != CURLE_OK) TARVO_ASSERT_FAIL(); \
  } while (false)

// Body chunks longer than kBodyLogLimit bytes are logged as their first kBodyLogCut bytes: a
// 1500-byte chunk logs 1023.
constexpr std::size_t kBodyLogLimit = 1024;
constexpr std::size_t kBodyLogCut = 1023;
// Debug-callback messages are logged up to this many bytes.
constexpr std::size_t kDebugLogLimit = 512;
// init adds this as a whole header line, not through CURLOPT_USERAGENT.
constexpr const char* kUserAgent =
    "User-Agent: skorvel;7.60.5.101;PC;PC-Windows;10.0.22631;WindowsTarvoOrvistel";

}  // namespace

// Keeps the handle and its error buffer together: from init until the destructor clears it, the
// handle holds a pointer into error_buffer.
struct CurlHttpBase::Easy {
  // libcurl's own signature for CURLOPT_DEBUGFUNCTION.
  static int debug(CURL* handle, curl_infotype type, char* data, std::size_t size, void* object) {
    // Forwards to debug_callback, whose handle and type parameters are void* and int.
    return CurlHttpBase::debug_callback(handle, type, data, size, object);
  }

  CURL* curl = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};
};

// The handle is created in init, not here.
CurlHttpBase::CurlHttpBase() : easy(std::make_unique<Easy>()) {}

// The body goes first; then every callback, data pointer, header list and proxy setting on the
// handle is reset, so that by cleanup it keeps no pointer to this object or its buffers.
CurlHttpBase::~CurlHttpBase() {
  body.reset();
  if (easy->curl != nullptr) {
    TARVO_SETOPT(easy->curl, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    CURL_IGNORE_DEPRECATION(TARVO_SETOPT(easy->curl, CURLOPT_PROGRESSFUNCTION, static_cast<curl_progress_callback>(nullptr));)
    TARVO_SETOPT(easy->curl, CURLOPT_PROGRESSDATA, static_cast<void*>(nullptr));
    TARVO_SETOPT(easy->curl, CURLOPT_HEADERFUNCTION, static_cast<curl_write_callback>(nullptr));
    TARVO_SETOPT(easy->curl, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
    TARVO_SETOPT(easy->curl, CURLOPT_WRITEFUNCTION, static_cast<curl_write_callback>(nullptr));
    TARVO_SETOPT(easy->curl, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    TARVO_SETOPT(easy->curl, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
    TARVO_SETOPT(easy->curl, CURLOPT_READDATA, static_cast<void*>(nullptr));
    TARVO_SETOPT(easy->curl, CURLOPT_DEBUGFUNCTION, static_cast<curl_debug_callback>(nullptr));
    TARVO_SETOPT(easy->curl, CURLOPT_DEBUGDATA, static_cast<void*>(nullptr));
    // Erases every cookie the handle holds in memory.
    TARVO_SETOPT(easy->curl, CURLOPT_COOKIELIST, "ALL");
    TARVO_SETOPT(easy->curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    TARVO_SETOPT(easy->curl, CURLOPT_PROXY, static_cast<char*>(nullptr));
    TARVO_SETOPT(easy->curl, CURLOPT_PROXYUSERNAME, static_cast<char*>(nullptr));
    TARVO_SETOPT(easy->curl, CURLOPT_PROXYPASSWORD, static_cast<char*>(nullptr));
    TARVO_SETOPT(easy->curl, CURLOPT_PROXYTYPE, 0L);
    curl_easy_cleanup(easy->curl);
    easy->curl = nullptr;
  }
  request_headers.clear();
  response_headers.clear();
}

std::string CurlHttpBase::get_post_data() { return ""; }

// Go on: libcurl aborts the transfer on anything but 0.
int CurlHttpBase::on_progress(double, double, double, double) { return 0; }

// No upload body: its end at once. Answering the size would send the
// buffer as libcurl left it.
std::size_t CurlHttpBase::on_read(char*, std::size_t) { return 0; }

bool CurlHttpBase::init(long proxy_type, const char* proxy_host, int proxy_port, const char* proxy_user,
                        const char* proxy_password) {
  // A second init is refused and leaves the existing handle untouched.
  if (easy->curl != nullptr) return false;
  easy->curl = curl_easy_init();
  if (easy->curl == nullptr) return false;

  TARVO_SETOPT(easy->curl, CURLOPT_ERRORBUFFER, easy->error_buffer);
  // The progress function stays idle (CURLOPT_NOPROGRESS is left on); it is
  // registered for cancel's sake only.
  CURL_IGNORE_DEPRECATION(TARVO_SETOPT(easy->curl, CURLOPT_PROGRESSFUNCTION, &CurlHttpBase::progress_callback);)
  TARVO_SETOPT(easy->curl, CURLOPT_PROGRESSDATA, static_cast<void*>(this));
  // Each static callback gets this object back as its user pointer.
  TARVO_SETOPT(easy->curl, CURLOPT_HEADERFUNCTION, &CurlHttpBase::header_write_callback);
  TARVO_SETOPT(easy->curl, CURLOPT_HEADERDATA, static_cast<void*>(this));
  TARVO_SETOPT(easy->curl, CURLOPT_WRITEFUNCTION, &CurlHttpBase::body_write_callback);
  TARVO_SETOPT(easy->curl, CURLOPT_WRITEDATA, static_cast<void*>(this));
  TARVO_SETOPT(easy->curl, CURLOPT_READFUNCTION, &CurlHttpBase::read_callback);
  TARVO_SETOPT(easy->curl, CURLOPT_READDATA, static_cast<void*>(this));
  TARVO_SETOPT(easy->curl, CURLOPT_DEBUGFUNCTION, &CurlHttpBase::Easy::debug);
  TARVO_SETOPT(easy->curl, CURLOPT_DEBUGDATA, static_cast<void*>(this));
  // No proxy unless the block below sets one.
  TARVO_SETOPT(easy->curl, CURLOPT_PROXY, static_cast<char*>(nullptr));
  // libcurl advertises these and decompresses the answer, so the body callbacks see decoded bytes.
  TARVO_SETOPT(easy->curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");

  // A proxy needs a non-empty host and a positive port; a user name is set only with a proxy, and
  // a password only with a user name.
  if (proxy_host != nullptr && proxy_host[0] != '\0' && proxy_port > 0) {
    const std::string proxy = std::string(proxy_host) + ":" + std::to_string(proxy_port);
    log_write(LOG_DEBUG, "set proxy [%d][%s]", static_cast<int>(proxy_type), proxy.c_str());
    TARVO_SETOPT(easy->curl, CURLOPT_PROXYTYPE, proxy_type);
    TARVO_SETOPT(easy->curl, CURLOPT_PROXY, proxy.c_str());
    if (proxy_user != nullptr && proxy_user[0] != '\0') {
      TARVO_SETOPT(easy->curl, CURLOPT_PROXYUSERNAME, proxy_user);
      if (proxy_password != nullptr && proxy_password[0] != '\0') {
        TARVO_SETOPT(easy->curl, CURLOPT_PROXYPASSWORD, proxy_password);
      }
    }
  }

  // The bundle sits in the resource folder; when it is not a readable file, verification stays on
  // without it.
  const std::string bundle = get_resource_dir() + "cacert.pem";
  set_ssl_cafile_path(bundle.c_str());
  TARVO_SETOPT(easy->curl, CURLOPT_BUFFERSIZE, 65536L);
  // Applies the stored timeouts; perform's deadline is also derived from timeout.
  TARVO_SETOPT(easy->curl, CURLOPT_CONNECTTIMEOUT, connect_timeout);
  TARVO_SETOPT(easy->curl, CURLOPT_TIMEOUT, timeout);

  // A failed allocation fails init, yet the handle stays created, so any later init is refused.
  if (!reset_body()) return false;
  // Kept in request_headers; perform turns the set into the header list.
  add_header(kUserAgent);
  return true;
}

// Before init nothing is stored and CURLE_FAILED_INIT comes back; afterwards the value is stored
// and then applied.
int CurlHttpBase::set_connect_timeout(long seconds) {
  if (easy->curl == nullptr) return CURLE_FAILED_INIT;
  connect_timeout = seconds;
  return curl_easy_setopt(easy->curl, CURLOPT_CONNECTTIMEOUT, connect_timeout);
}

// The same for the whole-transfer limit, which also sets the deadline in perform.
int CurlHttpBase::set_timeout(long seconds) {
  if (easy->curl == nullptr) return CURLE_FAILED_INIT;
  timeout = seconds;
  return curl_easy_setopt(easy->curl, CURLOPT_TIMEOUT, timeout);
}

int CurlHttpBase::set_ssl_cafile_path(const char* path) {
  if (easy->curl == nullptr) return CURLE_FAILED_INIT;
  // Verification never depends on the bundle being there: without it the
  // TLS library's own trust store decides.
  CURLcode result = curl_easy_setopt(easy->curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // Each call overwrites result, so the code returned is that of the last option set: CAINFO when
  // the file is usable, VERIFYHOST otherwise.
  result = curl_easy_setopt(easy->curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // A missing, unreadable or non-regular path leaves CAINFO unset and is logged.
  if (path != nullptr && tarvo::platform::is_readable_regular_file(path)) {
    result = curl_easy_setopt(easy->curl, CURLOPT_CAINFO, path);
  } else {
    log_write(LOG_DEBUG, "CurlHttpBase::set_ssl_cafile_path file[%s] is invalid", path != nullptr ? path : "null");
  }
  return result;
}

bool CurlHttpBase::add_header(const char* line) {
  if (line == nullptr) return false;
  // request_headers keeps each line once; a line already present fails both inserts and reaches
  // the assertion entry, while the call still answers true.
  if (!request_headers.insert(line).second && !request_headers.insert(line).second) {
    TARVO_ASSERT_FAIL();
  }
  return true;
}

bool CurlHttpBase::reset_body() {
  // The nothrow new answers null instead of throwing, and the () zero-fills the new buffer.
  body.reset(new (std::nothrow) char[kBodyFirstSize]());
  body_size = 0;
  // The capacity is set even when allocation failed; callers check the return value, and
  // on_body_write checks body.
  body_capacity = kBodyFirstSize;
  return body != nullptr;
}

int CurlHttpBase::perform() {
  // Each perform starts a fresh body, so get_response_body holds only the latest transfer;
  // response_headers is not cleared and keeps the first value of each name across performs.
  if (!reset_body()) return CURLE_FAILED_INIT;
  const std::string url = get_url();
  // An empty URL is logged and still handed to libcurl.
  if (url.empty()) log_write(LOG_ERROR, "get_url return none url");
  if (easy->curl == nullptr) return CURLE_FAILED_INIT;

  curl_slist* headers = nullptr;
  // The list is rebuilt from the set on every perform; a line that cannot be appended is left out.
  for (const std::string& line : request_headers) {
    curl_slist* grown = curl_slist_append(headers, line.c_str());
    if (grown == nullptr) {
      TARVO_ASSERT_FAIL();
      continue;
    }
    headers = grown;
  }

  // Stays alive until curl_easy_perform returns: libcurl keeps the pointer.
  const std::string post = get_post_data();
  // A non-empty body makes this a POST; the posted flag sets the handle back to GET on the next
  // perform without one, since libcurl keeps the POST setting.
  if (!post.empty()) {
    TARVO_SETOPT(easy->curl, CURLOPT_POSTFIELDS, post.c_str());
    TARVO_SETOPT(easy->curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(post.size()));
    posted = true;
  } else if (posted) {
    TARVO_SETOPT(easy->curl, CURLOPT_HTTPGET, 1L);
    posted = false;
  }
  TARVO_SETOPT(easy->curl, CURLOPT_HTTPHEADER, headers);
  TARVO_SETOPT(easy->curl, CURLOPT_URL, url.c_str());

  // CURLOPT_TIMEOUT is checked between reads; the body callback checks this
  // too, since one read can decode into a long run of writes.
  deadline = timeout > 0 ? std::chrono::steady_clock::now() + std::chrono::seconds(timeout)
                         : std::chrono::steady_clock::time_point::max();
  // Blocks the calling thread until the transfer ends; a timeout of 0 left no deadline, and 5 set
  // one five seconds from now.
  const CURLcode result = curl_easy_perform(easy->curl);
  if (result != CURLE_OK) log_write(LOG_ERROR, "curl_easy_perform error[%d]", static_cast<int>(result));
  // The handle keeps pointers to both; neither is used again before the
  // next perform sets them anew (or the destructor clears them).
  curl_slist_free_all(headers);
  return result;
}

std::string CurlHttpBase::get_response_body() const {
  if (body == nullptr) return "";
  // Copies body_size bytes, zero bytes included; body is null only after a failed allocation.
  return std::string(body.get(), body_size);
}

std::string CurlHttpBase::get_response_header(const std::string& name) const {
  // Names are stored lower-case and values raw after the colon: "Content-Type: text/html\r\n" is
  // found under "content-type" as " text/html\r\n".
  const auto found = response_headers.find(name);
  return found == response_headers.end() ? std::string() : found->second;
}

// Answers 0 before init and when the code cannot be read on either of two tries; libcurl itself
// reports 0 while no answer has come.
long CurlHttpBase::get_http_code() {
  if (easy->curl == nullptr) {
    log_write(LOG_ERROR, "CurlHttpBase::get_http_code curl_easy_getinfo exception");
    return 0;
  }
  long code = 0;
  if (curl_easy_getinfo(easy->curl, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK &&
      curl_easy_getinfo(easy->curl, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) {
    TARVO_ASSERT_FAIL();
    return 0;
  }
  return code;
}

bool CurlHttpBase::set_cookies(const std::vector<std::string>& cookies) {
  if (easy->curl == nullptr) return false;
  // All of the handle's cookies are erased first, so the list replaces rather than adds.
  TARVO_SETOPT(easy->curl, CURLOPT_COOKIELIST, "ALL");
  for (const std::string& cookie : cookies) {
    const std::string line = "Set-Cookie:" + cookie;
    // Stops at the first refused cookie and keeps those set before it.
    if (curl_easy_setopt(easy->curl, CURLOPT_COOKIELIST, line.c_str()) != CURLE_OK) return false;
  }
  return true;
}

// Null before init.
void* CurlHttpBase::native_handle() const { return easy->curl; }

bool CurlHttpBase::cancel() {
  // Only a flag, which progress_callback reads; nothing here clears it, so it also holds for later
  // performs.
  cancelled = true;
  return true;
}

std::size_t CurlHttpBase::on_body_write(const char* data, std::size_t size) {
  if (data == nullptr || body == nullptr) return 0;
  // Written so that no sum can wrap: with maxBodySize 4096, 4000 bytes held and 200 arriving, 4000
  // > 3896 stops the request.
  if (size > maxBodySize || body_size > maxBodySize - size) {
    log_write(LOG_ERROR, "CurlHttpBase::on_body_write body larger than %zu bytes, request stopped", maxBodySize);
    return 0;  // libcurl ends the transfer with a write error
  }
  if (body_capacity - body_size < size) {
    // Doubling keeps the copying linear in the body's size.
    std::size_t capacity = body_capacity;
    while (capacity - body_size < size) capacity = capacity > maxBodySize / 2 ? maxBodySize : capacity * 2;
    // On success the old bytes are copied and the old buffer is freed once body takes the new one;
    // a failed allocation keeps the old buffer.
    std::unique_ptr<char[]> grown(new (std::nothrow) char[capacity]());
    if (grown == nullptr) return 0;  // libcurl ends the transfer with a write error
    std::memcpy(grown.get(), body.get(), body_size);
    body = std::move(grown);
    body_capacity = capacity;
  }
  std::memcpy(body.get() + body_size, data, size);
  body_size += size;
  return size;
}

std::size_t CurlHttpBase::on_header_write(const char* data, std::size_t size) {
  // Always answers size, so a header line never stops the transfer.
  if (data == nullptr || size == 0) return size;
  try {
    const std::string line(data, size);
    const std::size_t colon = line.find(':');
    // No colon: the status line or the blank line ending the header.
    if (colon == std::string::npos || colon == 0) return size;
    std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    // Empty values are dropped and at most kMaxResponseHeaders entries are kept; later headers are
    // ignored.
    if (!value.empty() && response_headers.size() < kMaxResponseHeaders) {
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      response_headers.emplace(std::move(name), std::move(value));  // the first value stays
    }
  } catch (...) {
    log_write(LOG_ERROR, "CurlHttpBase::on_header_write exception");
  }
  return size;
}

std::size_t CurlHttpBase::body_write_callback(char* data, std::size_t size, std::size_t nmemb, void* object) {
  // Without an object it answers 1, which libcurl takes as a write error whenever the chunk is
  // longer than one byte.
  if (object == nullptr) return 1;
  const std::size_t length = size * nmemb;
  if (data != nullptr && size != 0) {
    try {
      // Only the logged copy is cut, and %s stops at any zero byte in it.
      const std::string text(data, length > kBodyLogLimit ? kBodyLogCut : length);
      log_write(LOG_DEBUG, "CurlHttpBase::body_write_callback text=[%s]", text.c_str());
    } catch (...) {
      log_write(LOG_ERROR, "CurlHttpBase::body_write_callback exception");
    }
  }
  CurlHttpBase* self = static_cast<CurlHttpBase*>(object);
  // Checked on every chunk, so the request stops at the first chunk after the deadline; answering
  // 0 makes libcurl end with a write error.
  if (std::chrono::steady_clock::now() > self->deadline) {
    log_write(LOG_ERROR, "CurlHttpBase::body_write_callback past the time limit of %ld s, request stopped",
              self->timeout);
    return 0;
  }
  return self->on_body_write(data, length);
}

std::size_t CurlHttpBase::header_write_callback(char* data, std::size_t size, std::size_t nmemb,
                                                void* object) {
  // Same guard and logging as the body callback, without the deadline.
  if (object == nullptr) return 1;
  const std::size_t length = size * nmemb;
  if (data != nullptr && size != 0) {
    try {
      const std::string text(data, length);
      log_write(LOG_DEBUG, "CurlHttpBase::header_write_callback text=[%s]", text.c_str());
    } catch (...) {
      log_write(LOG_ERROR, "CurlHttpBase::header_write_callback exception");
    }
  }
  return static_cast<CurlHttpBase*>(object)->on_header_write(data, length);
}

int CurlHttpBase::debug_callback(void* handle, int type, char* data, std::size_t size, void*) {
  // Only CURLINFO_TEXT, HEADER_IN and HEADER_OUT are logged; data and SSL data chunks are skipped.
  if (size == 0 || type > CURLINFO_HEADER_OUT || data == nullptr) return 0;
  try {
    const std::string text(data, std::min(size, kDebugLogLimit));
    log_write(LOG_DEBUG, "CurlHttpBase::debug_callback curl[%" PRIxPTR "] type[%d] msg=[%s]",
              reinterpret_cast<std::uintptr_t>(handle), type, text.c_str());
  } catch (...) {
    log_write(LOG_ERROR, "CurlHttpBase::debug_callback exception");
  }
  // libcurl requires 0 from a debug function.
  return 0;
}

std::size_t CurlHttpBase::read_callback(char* buffer, std::size_t size, std::size_t nitems, void* object) {
  // CURL_READFUNC_ABORT ends the transfer with an aborted-by-callback error when there is nowhere
  // to read into.
  if (object == nullptr || buffer == nullptr || size * nitems == 0) return CURL_READFUNC_ABORT;
  return static_cast<CurlHttpBase*>(object)->on_read(buffer, size * nitems);
}

int CurlHttpBase::progress_callback(void* object, double dltotal, double dlnow, double ultotal, double ulnow) {
  if (object == nullptr) return 1;
  CurlHttpBase* self = static_cast<CurlHttpBase*>(object);
  // A non-zero answer makes libcurl abort the transfer.
  if (self->cancelled) return 1;
  return self->on_progress(dltotal, dlnow, ultotal, ulnow);
}

}  // namespace com::network
