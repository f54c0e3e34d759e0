#pragma once

#include <cstdint>
#include <string>

#include "base/foundation/singleton.h"

// What to download: the service's answer, or the configuration's defaults.
// Filled once by fetch_download_url on the UI thread during start-up; read
// afterwards on the same thread, so no lock. Until then: empty texts and 0.
class DownloadConfig : public tarvo::skorvel::base::foundation::Singleton<DownloadConfig> {
 public:
  DownloadConfig() = default;  // public so tests can make private instances
  virtual ~DownloadConfig() = default;

  // Asks the service at the configuration's "url" (blocks up to the request
  // timeouts) and fills the four values; any failure gives the defaults and
  // one ERROR line. Never throws.
  void fetch_download_url();

  std::string get_version() const { return version; }
  std::string get_download_url() const { return download_url; }
  std::int32_t get_install_package_size() const { return install_package_size; }
  std::int32_t get_total_size() const { return total_size; }

 private:
  std::string version;
  std::string download_url;
  std::int32_t install_package_size = 0;
  std::int32_t total_size = 0;
};
