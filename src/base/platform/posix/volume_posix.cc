/*
 * Gives Windows-style drive answers from POSIX facts. A program folder on the same device as "/"
 * is on "C:\\", any other on "D:\\", and a volume serial comes from the file system id of the
 * folder a drive letter maps to.
 */
#include "base/platform/volume.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "base/platform/posix/drive_letters_posix.h"

namespace tarvo::platform {

std::string program_drive_path(const std::string& program_folder) {
  struct stat root_info {}, folder_info {};
  if (::stat("/", &root_info) != 0 || ::stat(program_folder.c_str(), &folder_info) != 0) return "";
  // A folder that cannot be `stat`ed, or a failing `stat` of "/", gives an empty path.
  return folder_info.st_dev == root_info.st_dev ? "C:\\" : "D:\\";
}

bool volume_serial_number(const std::string& root, std::uint32_t* serial) {
  char letter = 0;
  std::string folder;
  if (!posix::drive_letter_of(root, &letter) || !posix::folder_of_drive(letter, &folder)) return false;
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return false;
  *serial = static_cast<std::uint32_t>(info.f_fsid & 0xFFFFFFFFu);
  return true;
}

}  // namespace tarvo::platform
