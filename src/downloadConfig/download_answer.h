#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What the download-configuration service says to fetch.
struct DownloadInfo {
  std::string version;
  std::string download_url;
  // 0: not known; -1: the answer held no byte count (negative, fractional,
  // beyond 32 bits, a boolean), which no package matches.
  std::int32_t install_package_size = 0;
  std::int32_t total_size = 0;
};

// Looks a configuration key up ("platform", "channel", the defaults); the
// program passes GlobalConfig::GetValue. Asked only when a step needs it.
using ConfigLookup = std::function<std::string(const std::string& key)>;

// Reads the service's answer strictly. Throws std::runtime_error with the
// failed check's text, or the JSON library's own exception for invalid JSON
// and wrong value types; nothing else.
DownloadInfo parse_download_answer(const std::string& answer, const ConfigLookup& lookup);

// The answer, or on any failure the configuration's defaults
// ("default_version", "default_download_url", "install_package_size",
// "total_size") after one ERROR line. Never throws.
DownloadInfo download_info_or_defaults(const std::string& answer, const ConfigLookup& lookup);
