/*
 * Fetches the download configuration. A processor made here asks the service, and its answer
 * (empty when no processor could be set up) goes to download_info_or_defaults with a lookup into
 * the global configuration. The four results are then copied into the members.
 */
#include "downloadConfig/download_config.h"

#include "base/config/global_config.h"
#include "base/curl_http_base/download_config_processor.h"
#include "downloadConfig/download_answer.h"

void DownloadConfig::fetch_download_url() {
  std::shared_ptr<com::network::DownloadConfigProcessor> processor = create_download_url_processor();
  // A request that could not be set up counts as a failed one.
  const std::string answer = processor ? processor->fetch() : std::string();
  processor.reset();

  const std::shared_ptr<GlobalConfig> config = GlobalConfig::GetInstance();
  const DownloadInfo info =
      download_info_or_defaults(answer, [&config](const std::string& key) { return config->GetValue(key); });
  version = info.version;
  download_url = info.download_url;
  install_package_size = info.install_package_size;
  total_size = info.total_size;
}
