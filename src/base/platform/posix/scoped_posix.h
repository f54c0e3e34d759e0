/*
 * Traits for `ScopedGeneric` that make owners of file descriptors and open directory streams: each
 * gives the value that means none and how to release a held one.
 */
#pragma once

#include <dirent.h>
#include <unistd.h>

#include "base/platform/scoped_generic.h"

// Internal to posix/: owners of the system's handles.

namespace tarvo::platform::posix {

struct DescriptorTraits {
  static int invalid() { return -1; }
  static void free(int fd) { ::close(fd); }
};

struct DirTraits {
  static DIR* invalid() { return nullptr; }
  static void free(DIR* folder) { ::closedir(folder); }
};

using ScopedFd = ScopedGeneric<int, DescriptorTraits>;
using ScopedDir = ScopedGeneric<DIR*, DirTraits>;

}  // namespace tarvo::platform::posix
