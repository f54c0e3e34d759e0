/*
 * Adds or removes the program's log-in start entry through the platform autostart calls. It opens
 * the store first and logs the Status code of the first step that fails.
 */
#include "base/system/autostart.h"

#include "base/log/log.h"
#include "base/platform/autostart.h"
#include "base/system/system_helpers.h"

bool set_autostart(const std::string& program_path, bool enable) {
  // The entry is named by the path's stem for both writing and deleting, so both reach the same
  // entry.
  const std::string name = get_file_stem(program_path);
  tarvo::platform::Status result = tarvo::platform::autostart_open();
  if (!result.ok()) {
    log_write(LOG_ERROR, "无法打开注册表项，错误码: %d", static_cast<int>(result.code()));
    return false;
  }
  if (enable) {
    result = tarvo::platform::autostart_write(name, program_path);
    if (!result.ok()) {
      log_write(LOG_ERROR, "写入注册表失败，错误码: %d", static_cast<int>(result.code()));
      return false;
    }
    return true;
  }
  result = tarvo::platform::autostart_delete(name);
  if (!result.ok()) {
    log_write(LOG_ERROR, "删除启动项失败，错误码: %d", static_cast<int>(result.code()));
    return false;
  }
  return true;
}
