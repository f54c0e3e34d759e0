#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace com::network {

// One HTTP request over one libcurl easy handle. A subclass gives the URL
// (and a POST body if it wants one); perform runs the request synchronously
// on the calling thread and collects the body and the response headers.
//
// Contract: an object is made, performed and released by one thread, for one
// request, and owned by a std::shared_ptr. curl_global_init must have run
// before init (start-up does it); this class never calls it. Every status
// with a body is an answer: perform reports only transport failures.
//
// Results are libcurl's CURLcode numbers as int (CURLE_OK is 0), so that
// libcurl's header (and windows.h behind it) stays out of this one.
class CurlHttpBase {
 public:
  // A decoded body larger than this fails the request (CURLE_WRITE_ERROR).
  static constexpr std::size_t kMaxBodySize = std::size_t{4} << 20;

  CurlHttpBase();
  virtual ~CurlHttpBase();
  CurlHttpBase(const CurlHttpBase&) = delete;
  CurlHttpBase& operator=(const CurlHttpBase&) = delete;

  virtual std::string get_url() = 0;
  // Non-empty: the request is a POST of this text.
  virtual std::string get_post_data();
  // Called only once a subclass turns progress on (CURLOPT_NOPROGRESS 0);
  // non-zero aborts the transfer. The base goes on (0).
  virtual int on_progress(double dltotal, double dlnow, double ultotal, double ulnow);
  virtual std::size_t on_header_write(const char* data, std::size_t size);
  virtual std::size_t on_body_write(const char* data, std::size_t size);
  // The next upload bytes into buffer, their count as the answer; 0 ends
  // the body. Called only for an upload (CURLOPT_UPLOAD); the base has no
  // body to send.
  virtual std::size_t on_read(char* buffer, std::size_t size);

  // Creates the handle and applies the transport settings. A proxy is used
  // only with a non-empty host and a port above 0; its password is never
  // logged. False when a handle exists already or libcurl gives none.
  bool init(long proxy_type, const char* proxy_host, int proxy_port, const char* proxy_user,
            const char* proxy_password);
  // Whole seconds. CURLE_FAILED_INIT without a handle (the value is kept
  // for nothing then).
  int set_connect_timeout(long seconds);
  int set_timeout(long seconds);
  // Peer and host verification are always on; a readable file (UTF-8 path)
  // becomes the CA bundle, else the TLS library's own trust applies.
  int set_ssl_cafile_path(const char* path);
  // A whole header line "Name: value". False only for null.
  bool add_header(const char* line);
  // A body past maxBodySize, or body bytes arriving after the time limit
  // (set_timeout) is up, end the request with CURLE_WRITE_ERROR.
  int perform();

  std::string get_response_body() const;
  // name must be lower case: names are stored lower-cased. "" when absent.
  std::string get_response_header(const std::string& name) const;
  long get_http_code();
  bool set_cookies(const std::vector<std::string>& cookies);
  // Only the progress function reads the flag, and libcurl calls it only
  // once a subclass turns progress on, so the installer's requests are not
  // stopped by this; one with progress on ends with an abort.
  bool cancel();

 protected:
  static std::size_t body_write_callback(char* data, std::size_t size, std::size_t nmemb, void* object);
  static std::size_t header_write_callback(char* data, std::size_t size, std::size_t nmemb,
                                           void* object);
  // handle is the easy handle and type a curl_infotype.
  static int debug_callback(void* handle, int type, char* data, std::size_t size, void* object);
  static std::size_t read_callback(char* buffer, std::size_t size, std::size_t nitems, void* object);
  static int progress_callback(void* object, double dltotal, double dlnow, double ultotal,
                               double ulnow);

  // The libcurl easy handle (a CURL*), null before init: for a subclass
  // that sets an option of its own. Owned by this object.
  void* native_handle() const;

  // A new zero-filled buffer of kBodyFirstSize bytes; false when none can be had.
  bool reset_body();

  static constexpr std::size_t kBodyFirstSize = 4096;  // doubled as the body grows
  static constexpr std::size_t kMaxResponseHeaders = 100;

  // The easy handle and its error buffer.
  struct Easy;
  std::unique_ptr<Easy> easy;
  std::set<std::string> request_headers;
  bool cancelled = false;
  std::unique_ptr<char[]> body;
  std::size_t body_size = 0;
  std::size_t body_capacity = kBodyFirstSize;
  std::map<std::string, std::string> response_headers;
  long connect_timeout = 10;
  long timeout = 25;
  // A subclass whose answers are smaller may lower it.
  std::size_t maxBodySize = kMaxBodySize;
  // perform's start plus `timeout`; no body byte is taken after it.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // A later GET on this handle must not resend the previous POST body.
  bool posted = false;
};

}  // namespace com::network
