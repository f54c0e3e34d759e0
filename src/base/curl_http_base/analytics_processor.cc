/*
 * Builds the analytics event URL from the configuration and the event's type and value, while
 * CurlHttpBase carries out the request. get_url reads the host, the channel and the stored device
 * identifier from GlobalConfig each time perform asks for the URL, falling back to the build-time
 * host when the setting is empty.
 */
#include "base/curl_http_base/analytics_processor.h"

#include <curl/curl.h>

#include "base/config/global_config.h"
#include "base/log/log.h"

#ifndef TARVO_ANALYTICS_HOST
#error "TARVO_ANALYTICS_HOST is set by the build"
#endif

namespace com::network {

std::string percent_encode(const std::string& text) {
  if (text.empty()) return {};  // a length of 0 would make curl measure the text itself
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (escaped == nullptr) return {};
  std::string out = escaped;
  curl_free(escaped);
  return out;
}

std::string default_analytics_host() { return TARVO_ANALYTICS_HOST; }

std::string build_analytics_url(const std::string& host, const std::string& channel, const std::string& type,
                                const std::string& device_id, const std::string& value) {
  // The query pieces come in a fixed order, and only channel, type and value are escaped here: a
  // channel "x y" is sent as "x%20y", while device_id goes out exactly as stored.
  std::string url = "http://" + host + "/api/analytics?clienttype=0" + "&version=1.1.0.1" +
                    "&from=tarvoskorvel-installer" + "&channel=" + percent_encode(channel) +
                    "&type=" + percent_encode(type) + "&devuid=" + device_id;
  if (!value.empty()) url += "&value=" + percent_encode(value);
  return url;
}

AnalyticsProcessor::AnalyticsProcessor(const std::string& type, const std::string& value)
    : type(type), value(value) {
  // maxBodySize is the base-class cap that on_body_write enforces.
  maxBodySize = kAnalyticsMaxBodySize;
}

std::string AnalyticsProcessor::get_url() {
  const std::shared_ptr<GlobalConfig> config = GlobalConfig::GetInstance();
  std::string host = config->GetValue("analytics_host");
  // An empty setting, which GetValue gives for a missing key or an unloaded file, falls back to
  // the build-time host.
  if (host.empty()) host = default_analytics_host();
  const std::string url = build_analytics_url(host, config->GetValue("channel"), type, config->GetDeviceId(), value);
  log_write(LOG_DEBUG, "AnalyticsProcessor::get_url = %s", url.c_str());
  return url;
}

}  // namespace com::network
