#include "base/config/global_config.h"

#include "base/common/device_id.h"
#include "base/common/file_utils.h"
#include "base/common/url_encode.h"
#include "base/log/log.h"
#include "base/system/system_helpers.h"

namespace {

std::string render(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Invalid UTF-8 in the file must not throw out of a lookup.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string GlobalConfig::ConfigPath() {
  return get_exe_dir() + "resource" + get_path_separator() + "config_def.json";
}

bool GlobalConfig::Init(const std::string& config_path, const std::vector<wxString>& arguments) {
  log_write(LOG_INFO, "config path: %s", config_path.c_str());
  std::vector<char> bytes;
  if (!readFile(config_path, bytes, kMaxConfigBytes)) return false;

  try {
    nlohmann::json parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, true, false);
    if (parsed.empty()) {
      log_write(LOG_ERROR, "config is empty");
      return false;
    }
    config = std::move(parsed);
  } catch (const std::exception&) {
    // Unparsable text is no configuration, as a missing file is none: going
    // on would drop the command line, and with it /S, and leave a silent
    // run waiting in a window for a user who is not there.
    const std::string text(bytes.begin(), bytes.end());
    log_write(LOG_ERROR, "parse config error %s", text.c_str());
    return false;
  }
  ParseCommandLine(arguments);

  BuildDeviceId();
  return true;
}

void GlobalConfig::BuildDeviceId() {
  std::string id;
  const std::string built = makeDeviceId(false, id);
  log_write(LOG_DEBUG, "device_id = %s", built.c_str());
  device_id = urlEncode(built);
}

std::string GlobalConfig::GetValue(const std::string& key) const {
  if (config.empty() || !config.is_object() || !config.contains("common")) {
    log_write(LOG_ERROR, "config is empty");
    return "";
  }
  const nlohmann::json& common = config["common"];
  if (common.is_object()) {
    const auto found = common.find(key);
    if (found != common.end()) return render(*found);
  }
  const auto win = config.find("win");
  if (win != config.end() && win->is_object()) {
    const auto found = win->find(key);
    if (found != win->end()) return render(*found);
  }
  return "";
}

void GlobalConfig::ParseCommandLine(const std::vector<wxString>& arguments) {
  static const std::string kParams = "--params=";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // The system's code page; an argument it cannot represent becomes empty.
    const std::string argument = arguments[i].ToStdString();
    log_write(LOG_DEBUG, "arg %i : %s", static_cast<int>(i), argument.c_str());
    if (argument == "/s" || argument == "/S") {
      silent = true;
    } else if (argument.compare(0, kParams.size(), kParams) == 0) {
      params = argument.substr(kParams.size());
    }
  }
}
