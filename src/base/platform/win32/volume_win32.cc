/*
 * Reads the serial number of the volume holding a root folder. The program drive path is the
 * folder it is given, unchanged.
 */
#include "base/platform/volume.h"

#include <windows.h>

#include "base/platform/wide_text.h"

namespace tarvo::platform {

std::string program_drive_path(const std::string& program_folder) { return program_folder; }

bool volume_serial_number(const std::string& root, std::uint32_t* serial) {
  // The volume call wants a root folder: "\\.\X:" becomes "X:\".
  std::string folder = root;
  // Only the six-character form such as \\.\C: is rewritten; any other text is passed on as it is.
  if (folder.size() == 6 && folder.compare(0, 4, "\\\\.\\") == 0 && folder[5] == ':') {
    folder = folder.substr(4) + "\\";
  }
  const std::wstring wide = utf8_to_wide(folder.data(), folder.size());
  DWORD number = 0;
  // On failure, *serial is left unchanged.
  if (!GetVolumeInformationW(wide.c_str(), nullptr, 0, &number, nullptr, nullptr, nullptr, 0)) return false;
  *serial = number;
  return true;
}

}  // namespace tarvo::platform
