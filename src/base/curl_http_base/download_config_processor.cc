/*
 * Fetches the download configuration. The URL is the global configuration's "url" value. The
 * factory builds a processor with no proxy and the download-config timeouts, and fetch then runs
 * the request on the calling thread and returns the body text.
 */
#include "base/curl_http_base/download_config_processor.h"

#include <curl/curl.h>

#include "base/config/global_config.h"
#include "base/log/log.h"

namespace com::network {

std::string DownloadConfigProcessor::get_url() { return GlobalConfig::GetInstance()->GetValue("url"); }

std::string DownloadConfigProcessor::fetch() {
  if (perform() != CURLE_OK) return "";
  const std::string text = get_response_body();
  log_write(LOG_DEBUG, "download url : %s", text.c_str());
  return text;
}

}  // namespace com::network

std::shared_ptr<com::network::DownloadConfigProcessor> create_download_url_processor() {
  std::shared_ptr<com::network::DownloadConfigProcessor> processor(new com::network::DownloadConfigProcessor);
  // An empty proxy host and port 0 keep the proxy off.
  if (!processor->init(0, "", 0, "", "")) {
    log_write(LOG_ERROR, "create_download_url_processor initialize error");
    processor.reset();
    TARVO_ASSERT_FAIL();
    return processor;
  }
  // A failed timeout setting does not drop the processor; it is still returned.
  if (processor->set_connect_timeout(com::network::kDownloadConfigConnectTimeout) != CURLE_OK) {
    TARVO_ASSERT_FAIL();
  }
  if (processor->set_timeout(com::network::kDownloadConfigTimeout) != CURLE_OK) TARVO_ASSERT_FAIL();
  return processor;
}
