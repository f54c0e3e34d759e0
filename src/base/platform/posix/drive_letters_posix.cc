/*
 * Maps Windows-style drive names onto POSIX folders. drive_letter_of reduces a name in
 * device-prefix, "X:\" or "X:" form to its letter. folder_of_drive maps C to "/" and D to the
 * running program's folder, but only when that folder is on a different device than "/".
 */
#include "base/platform/posix/drive_letters_posix.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::platform::posix {
namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string program_folder() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
  // A link that fills the whole buffer may have been cut short, so it is refused along with a
  // failed read.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(buffer)) return "";
  std::string path(buffer, static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  // For "/usr/bin/tool" the result is "/usr/bin"; for "/tool" it is "/" rather than an empty
  // string.
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool drive_letter_of(const std::string& name, char* letter) {
  static const std::string kDevicePrefix = "\\\\.\\";
  std::string rest = name;
  if (rest.compare(0, kDevicePrefix.size(), kDevicePrefix) == 0) {
    rest = rest.substr(kDevicePrefix.size());
    if (rest.size() != 2) return false;
  } else if (rest.size() == 3) {
    if (rest[2] != '\\') return false;
    rest.pop_back();
  }
  if (rest.size() != 2 || !is_letter(rest[0]) || rest[1] != ':') return false;
  *letter = rest[0];
  return true;
}

bool folder_of_drive(char letter, std::string* folder) {
  if (letter == 'C' || letter == 'c') {
    *folder = "/";
    return true;
  }
  if (letter != 'D' && letter != 'd') return false;
  const std::string program = program_folder();
  struct stat root_info {}, program_info {};
  if (program.empty() || ::stat("/", &root_info) != 0 || ::stat(program.c_str(), &program_info) != 0) {
    return false;
  }
  // A program folder on the same device as "/" is already reachable through C, so D is refused.
  if (program_info.st_dev == root_info.st_dev) return false;
  *folder = program;
  return true;
}

}  // namespace tarvo::platform::posix
