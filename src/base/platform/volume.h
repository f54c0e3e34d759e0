#pragma once

#include <cstdint>
#include <string>

namespace tarvo::platform {

// Windows names volumes by drive letters. POSIX has none, so this layer
// lends two: "C" is the volume that holds "/", "D" the volume that holds the
// program folder when that is another one. Other letters name nothing.

// The program folder (get_exe_dir) as the drive list reads its letter.
// Windows: the folder as it is. POSIX: "C:\" or "D:\" after the volume the
// folder lies on; "" when the folder cannot be examined.
[[nodiscard]] std::string program_drive_path(const std::string& program_folder);

// GetVolumeInformationA's volume serial number for a root given as "\\.\X:"
// or "X:\". POSIX: the low 32 bits of statvfs's f_fsid for the folder the
// letter stands for.
[[nodiscard]] bool volume_serial_number(const std::string& root, std::uint32_t* serial);

}  // namespace tarvo::platform
