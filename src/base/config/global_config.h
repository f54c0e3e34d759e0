#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <wx/string.h>

#include "base/foundation/singleton.h"

// The configuration file "config_def.json", the command line and the device
// identifier. Filled once by Init on the UI thread before other threads read
// it; read-only afterwards, so no lock.
class GlobalConfig : public tarvo::skorvel::base::foundation::Singleton<GlobalConfig> {
 public:
  GlobalConfig() = default;  // public so tests can make private instances
  virtual ~GlobalConfig() = default;

  // The shipped file is under 1 KiB; a file a thousand times larger is no
  // configuration of ours, and it is refused by its size before it is read
  // (and logged) whole.
  static constexpr std::size_t kMaxConfigBytes = 1 << 20;

  // Reads the configuration file (ConfigPath() for the program) and the
  // program's arguments (index 0 included), and builds the device
  // identifier. False, which ends start-up, for a file that is missing,
  // larger than kMaxConfigBytes, not JSON or an empty JSON value. The
  // start-up passes the arguments in.
  bool Init(const std::string& config_path, const std::vector<wxString>& arguments);

  // "common" first, then "win"; strings as they are, other values as compact
  // JSON; empty when absent.
  std::string GetValue(const std::string& key) const;

  bool IsSilent() const { return silent; }
  std::string GetParams() const { return params; }
  // Percent-encoded, as the analytics request sends it.
  std::string GetDeviceId() const { return device_id; }

  // Silent switch and parameter blob from the arguments (index 0 included).
  void ParseCommandLine(const std::vector<wxString>& arguments);

  // The configuration file's path: program folder + "resource" + "config_def.json".
  static std::string ConfigPath();

 private:
  void BuildDeviceId();

  nlohmann::json config;
  bool silent = false;
  std::string params;
  std::string device_id;
};
