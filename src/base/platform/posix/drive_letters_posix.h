#pragma once

#include <string>

// The drive letters this layer lends to POSIX volumes (see volume.h).
namespace tarvo::platform::posix {

// The letter of "\\.\X:", "X:\" or "X:"; false for any other form.
[[nodiscard]] bool drive_letter_of(const std::string& name, char* letter);

// The folder drive letter stands for: "C" (either case) is "/", "D" the
// program folder when it lies on another volume than "/". False otherwise.
[[nodiscard]] bool folder_of_drive(char letter, std::string* folder);

}  // namespace tarvo::platform::posix
