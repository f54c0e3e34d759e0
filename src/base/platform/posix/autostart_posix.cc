/*
 * Manages login-autostart entries, which are desktop entry files named after the entry in the
 * autostart folder under the XDG config home. autostart_open creates that folder if needed and
 * checks that it can be written and searched. autostart_write builds a minimal Application entry
 * whose Exec line runs the quoted and escaped program path, and autostart_delete unlinks the
 * entry. Each call works out the folder again, and an empty config home becomes file not found.
 */
#include "base/platform/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/platform/error_codes.h"
#include "base/platform/posix/error_map.h"
#include "base/platform/posix/file_helpers.h"
#include "base/platform/posix/xdg_folders.h"

namespace tarvo::platform {
namespace {

std::string autostart_folder() {
  const std::string config = posix::xdg_config_home();
  return config.empty() ? std::string() : config + "/autostart";
}

// A '/' would let the name reach outside the autostart folder, and a NUL would end the path early
// once it is passed to the system as a C string.
bool is_entry_name(const std::string& name) {
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// The escapes of a desktop entry's string values.
std::string escape_value(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  // Readers of the format trim leading whitespace, so only a leading space needs the \s escape.
  if (!out.empty() && out[0] == ' ') out.replace(0, 1, "\\s");
  return out;
}

// One quoted Exec argument: inside the quotes '"', '`', '$' and '\' take
// a backslash, and '%' is doubled so it is no field code. The string
// escapes then apply on top, as the desktop entry format reads them first.
std::string exec_value(const std::string& program_path) {
  // Worked example: the path a"b%c is quoted as "a\"b%%c". escape_value then doubles the
  // backslash, so the Exec value becomes "a\\"b%%c".
  std::string quoted = "\"";
  for (char c : program_path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return escape_value(quoted);
}

}  // namespace

Status autostart_open() {
  const std::string folder = autostart_folder();
  if (folder.empty()) return Status(kErrorFileNotFound);
  if (const int error = posix::create_folders(folder, 0700)) return posix::status_from_errno(error);
  // AT_EACCESS checks with the effective ids, so the answer holds for the process as it runs. Both
  // W_OK and X_OK are needed to create files inside the folder.
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return Status(kErrorAccessDenied);
  return Status::success();
}

Status autostart_write(const std::string& name, const std::string& program_path) {
  if (!is_entry_name(name)) return Status(kErrorInvalidParameter);
  const std::string folder = autostart_folder();
  if (folder.empty()) return Status(kErrorFileNotFound);
  const std::string entry = "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=" + escape_value(name) + "\n"
                            "Exec=" + exec_value(program_path) + "\n";
  // write_whole_file gives an error number, with 0 for success, and this call turns it into a
  // Status. The entry is created with mode 0600.
  return posix::status_from_errno(
      posix::write_whole_file(folder + "/" + name + ".desktop", entry.data(), entry.size(), 0600));
}

Status autostart_delete(const std::string& name) {
  // An invalid name can match no entry, so it is reported as not found rather than as a bad
  // parameter.
  if (!is_entry_name(name)) return Status(kErrorFileNotFound);
  const std::string folder = autostart_folder();
  if (folder.empty()) return Status(kErrorFileNotFound);
  if (unlink((folder + "/" + name + ".desktop").c_str()) == 0) return Status::success();
  // If the name is a folder, unlink fails with EISDIR. That case is reported as not found, with
  // the errno kept alongside.
  return errno == EISDIR ? Status(kErrorFileNotFound, errno) : posix::status_from_errno(errno);
}

}  // namespace tarvo::platform
