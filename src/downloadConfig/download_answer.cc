#include "downloadConfig/download_answer.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/common/parse_int.h"
#include "base/log/log.h"

using nlohmann::json;

namespace {

// JSON number (or boolean) as int32: integers keep their low 32 bits,
// fractions are cut toward zero first. Other types throw the library's
// type error.
std::int32_t json_to_int32(const json& value) {
  if (value.is_number_float()) {
    // A plain cast of a double outside the int64 range is undefined; wrap
    // the whole part modulo 2^32 first, as an integer's low bits would (the
    // parser refuses infinities, so the number is finite).
    const double whole = std::trunc(value.get<double>());
    const double wrapped = std::fmod(whole, 4294967296.0);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(wrapped)));
  }
  if (value.is_number_unsigned()) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::uint64_t>()));
  }
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_integer()) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
  }
  return value.get<std::int32_t>();  // throws the library's type error
}

// The package size as a byte count: a whole number from 0 to 2^31 - 1.
// Anything else that is a number or a boolean (negative, fractional, out of
// range, true) is no size a package can have and gives -1, which never
// matches; wrapping it into 32 bits could land on the real size. Other
// types throw the library's type error.
std::int32_t json_to_package_size(const json& value) {
  constexpr std::int32_t kNoSize = -1;
  constexpr double kLargest = std::numeric_limits<std::int32_t>::max();
  if (value.is_number_float()) {
    const double size = value.get<double>();
    return size >= 0 && size <= kLargest && std::trunc(size) == size ? static_cast<std::int32_t>(size) : kNoSize;
  }
  if (value.is_number_unsigned()) {
    const std::uint64_t size = value.get<std::uint64_t>();
    return size <= static_cast<std::uint64_t>(kLargest) ? static_cast<std::int32_t>(size) : kNoSize;
  }
  if (value.is_number_integer()) {
    const std::int64_t size = value.get<std::int64_t>();
    return size >= 0 && size <= static_cast<std::int64_t>(kLargest) ? static_cast<std::int32_t>(size) : kNoSize;
  }
  if (value.is_boolean()) return kNoSize;
  return value.get<std::int32_t>();  // throws the library's type error
}

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

std::int32_t int32_member(const json& object, const char* key, std::int32_t absent) {
  // at() on a non-object throws the library's error; find() would not.
  if (!object.is_object()) return json_to_int32(object.at(key));
  const auto found = object.find(key);
  return found == object.end() ? absent : json_to_int32(*found);
}

}  // namespace

DownloadInfo parse_download_answer(const std::string& answer, const ConfigLookup& lookup) {
  const json top = json::parse(answer);
  if (top.empty()) fail("download url response null");

  const std::int32_t error_number = int32_member(top, "errno", -1);
  if (error_number != 0) fail("download url path error: " + std::to_string(error_number));

  const auto data = top.find("data");
  if (data == top.end() || data->empty()) fail("download url response data null");
  const json* d = nullptr;
  if (data->is_array()) {
    d = &data->front();
  } else if (data->is_object()) {
    d = &*data;
  } else {
    fail("download url response data type error");
  }

  if (!d->is_object() || !d->contains("conf_value")) fail("data.conf_value missing");
  const json& conf_value = (*d)["conf_value"];
  if (!conf_value.is_object() || !conf_value.contains("info")) fail("data.conf_value.info missing");
  const json& info_text = conf_value["info"];
  if (!info_text.is_string()) fail("data.conf_value.info is not a string");

  const json info = json::parse(info_text.get_ref<const std::string&>());
  const std::string platform = lookup("platform");
  const std::string channel = lookup("channel");
  if (!info.is_object() || !info.contains(platform)) fail("platform not found in info: " + platform);

  const json& p = info[platform];
  const json* entry = nullptr;
  if (p.is_object() && p.contains(channel)) {
    entry = &p[channel];
  } else if (p.is_object() && p.contains("default")) {
    entry = &p["default"];
  } else {
    fail("channel and default not found in platform: " + channel);
  }

  DownloadInfo result;
  result.download_url = entry->value("href", std::string());
  result.version = entry->value("version", std::string());
  const auto size = entry->find("install_package_size");
  result.install_package_size = size == entry->end() ? 0 : json_to_package_size(*size);
  result.total_size = int32_member(*entry, "total_size", 0);
  return result;
}

DownloadInfo download_info_or_defaults(const std::string& answer, const ConfigLookup& lookup) {
  try {
    return parse_download_answer(answer, lookup);
  } catch (const std::exception& error) {
    log_write(LOG_ERROR, "parse web download response error: %s", error.what());
  } catch (...) {
    log_write(LOG_ERROR, "parse web download response error ...");
  }
  DownloadInfo defaults;
  try {
    defaults.version = lookup("default_version");
    defaults.download_url = lookup("default_download_url");
    defaults.install_package_size = parseInt32(lookup("install_package_size"));
    defaults.total_size = parseInt32(lookup("total_size"));
  } catch (...) {
    // A lookup that throws (out of memory) leaves the rest empty.
  }
  return defaults;
}
