/*
 * Runs one analytics request synchronously on the calling thread, with no proxy.
 */
#include "base/common/send_log.h"

#include <memory>

#include <curl/curl.h>

#include "base/curl_http_base/analytics_processor.h"
#include "base/log/log.h"

void sendLog(const std::string& type, const std::string& value) {
  log_write(LOG_DEBUG, "sendLog type = %s value = %s", type.c_str(), value.c_str());
  std::shared_ptr<com::network::AnalyticsProcessor> processor(new com::network::AnalyticsProcessor(type, value));
  // The zeros and empty strings mean no proxy: init sets one only for a non-empty host with a
  // positive port.
  if (!processor->init(0, "", 0, "", "")) {
    log_write(LOG_ERROR, "sendLog AnalyticsProcessor initialize error");
    processor.reset();
    TARVO_ASSERT_FAIL();
    return;
  }
  // These replace the timeouts init applied; a refusal only reaches the assertion entry and the
  // request still runs.
  if (processor->set_connect_timeout(com::network::kAnalyticsConnectTimeout) != CURLE_OK) TARVO_ASSERT_FAIL();
  if (processor->set_timeout(com::network::kAnalyticsTimeout) != CURLE_OK) TARVO_ASSERT_FAIL();
  processor->perform();
}
