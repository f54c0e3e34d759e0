#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/curl_http_base/curl_http_base.h"

namespace com::network {

// One analytics event: a plain-HTTP GET whose query carries the event and
// the installation's identity. The answer is never read, so a body past
// kAnalyticsMaxBodySize ends the request rather than holding the caller.
class AnalyticsProcessor : public CurlHttpBase, public std::enable_shared_from_this<AnalyticsProcessor> {
 public:
  AnalyticsProcessor(const std::string& type, const std::string& value);

  // From the configuration: host, channel and the stored device identifier.
  std::string get_url() override;

 private:
  std::string type;
  std::string value;
};

// Bytes: the answer is never read, and no answer of ours comes near it.
constexpr std::size_t kAnalyticsMaxBodySize = 4096;

// Whole seconds: an event blocks the window, so it gives up early.
constexpr long kAnalyticsConnectTimeout = 3;
constexpr long kAnalyticsTimeout = 5;

// Used when the configuration has no "analytics_host".
std::string default_analytics_host();

// The event URL. host is "name" or "name:port"; device_id is sent as it is
// (stored percent-encoded); channel, type and value are percent-encoded
// here; the value piece is left out when value is empty.
std::string build_analytics_url(const std::string& host, const std::string& channel, const std::string& type,
                                const std::string& device_id, const std::string& value);

// Every byte but the RFC 3986 unreserved ones (letters, digits, "-", ".",
// "_", "~") as "%" and two upper-case hexadecimal digits.
std::string percent_encode(const std::string& text);

}  // namespace com::network
