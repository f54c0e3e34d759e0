#pragma once

#include <memory>
#include <string>

#include "base/curl_http_base/curl_http_base.h"

namespace com::network {

// The download-configuration request: a GET of the configuration's "url",
// unchanged. UI thread, during start-up.
class DownloadConfigProcessor : public CurlHttpBase,
                                public std::enable_shared_from_this<DownloadConfigProcessor> {
 public:
  std::string get_url() override;

  // Performs the request: the body on success (any HTTP status), else "".
  std::string fetch();
};

// Whole seconds for the connection and for the whole request.
constexpr long kDownloadConfigConnectTimeout = 10;
constexpr long kDownloadConfigTimeout = 15;

}  // namespace com::network

// A processor ready to fetch (no proxy, both timeouts set); empty when the
// handle cannot be made.
std::shared_ptr<com::network::DownloadConfigProcessor> create_download_url_processor();
