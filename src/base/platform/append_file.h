#pragma once

#include <string>

#include "base/platform/file.h"
#include "base/platform/status.h"

namespace tarvo::platform {

// Log files live at predictable names in the program folder, so a link
// planted at such a name must not send the writes elsewhere. Both calls
// below open the file at a UTF-8 path, creating it when missing, only
// through the name itself: never through a symbolic link (on Windows, any
// reparse point) at the name, and only when what is there is a regular
// file with no other name (one link). A FIFO or device planted there is
// refused without waiting. On failure the status's system_error() is the
// system's number (on POSIX ELOOP for a link, EMLINK for a second name).

// The file as a C library stream that appends bytes as given (no text-mode
// translation on Windows either).
Result<ScopedFile> open_file_for_append(const std::string& utf8_path);

// For a library that opens the file by name itself (the download engine's
// log): the file, opened as above and kept open with the object, and a
// name by which the library reaches that very file while the object
// lives. On Linux that name is "/proc/self/fd/N"; on Windows it is the
// path, whose file cannot be renamed or deleted while the object holds it.
// Move-only.
class HeldFile {
 public:
  HeldFile() = default;
  static Result<HeldFile> open(const std::string& utf8_path);

  // Empty for a default-made object.
  const std::string& name() const { return name_; }

 private:
  HeldFile(ScopedFile file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}

  ScopedFile file_;
  std::string name_;
};

}  // namespace tarvo::platform
