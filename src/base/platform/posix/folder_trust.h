#pragma once

#include <sys/stat.h>

#include <string>

#include "base/platform/posix/scoped_posix.h"
#include "base/platform/status.h"

// Internal to posix/: folders whose entries nobody but the effective user
// (or root) can rename, remove or replace, so that a file found in one
// stays the file that was found.

namespace tarvo::platform::posix {

// Why the folder described is not such a folder; empty when it is: it
// belongs to the effective user or root, and neither its group nor others
// can write it, unless it is sticky (others may add entries to a sticky
// folder such as /tmp, but not rename or remove ours).
[[nodiscard]] std::string folder_trust_problem(const struct stat& info);

struct TrustedFolder {
  ScopedFd fd;       // open for openat and friends
  std::string path;  // the real path, without links, "." or ".."
};

// Opens the folder at `path` (made absolute and free of links first) one
// part at a time from "/", never through a link, and checks each opened
// part with folder_trust_problem. A refusal is kErrorAccessDenied with a
// message that names the folder and why; a missing or unreadable folder
// has the system's error and "cannot open the folder ...".
[[nodiscard]] Result<TrustedFolder> open_trusted_folder(const std::string& path);

}  // namespace tarvo::platform::posix
