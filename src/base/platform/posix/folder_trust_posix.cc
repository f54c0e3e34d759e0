/*
 * Judges whether a folder's owner and mode keep other users from renaming or removing its entries.
 * It opens a path by resolving links once with realpath, then descending from "/" one part at a
 * time with openat and O_NOFOLLOW, checking every level with fstat. An open failure becomes a
 * Status from its errno naming the prefix reached so far; a trust problem becomes
 * kErrorAccessDenied with the reason.
 */
#include "base/platform/posix/folder_trust.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "base/platform/posix/error_map.h"

namespace tarvo::platform::posix {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Status cannot_open(int error, const std::string& folder) {
  return Status(static_cast<ErrorCode>(error_code_from_errno(error)), error,
                "cannot open the folder " + folder + ": " + std::strerror(error));
}

// The opened folder, checked; the message names it.
Status check_opened(int fd, const std::string& folder) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return cannot_open(errno, folder);
  const std::string problem = folder_trust_problem(info);
  if (problem.empty()) return Status::success();
  return Status(kErrorAccessDenied, kErrorAccessDenied, "the folder " + folder + " " + problem);
}

}  // namespace

std::string folder_trust_problem(const struct stat& info) {
  if (!S_ISDIR(info.st_mode)) return "is not a folder";
  // Only the effective user or root may own each level.
  if (info.st_uid != geteuid() && info.st_uid != 0) return "belongs to another user";
  // Group or other write permission is refused unless the sticky bit is set: mode 01777 passes,
  // 0775 fails.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
    return "can be changed by other users";
  }
  return {};
}

Result<TrustedFolder> open_trusted_folder(const std::string& path) {
  // The links are resolved once, here; the walk below then refuses any
  // link put in their place meanwhile.
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (!real) return cannot_open(errno, path);
  TrustedFolder folder;
  folder.path = real.get();
  folder.fd.reset(open("/", kFolderFlags));
  if (!folder.fd.is_valid()) return cannot_open(errno, "/");
  Status checked = check_opened(folder.fd.get(), "/");
  if (!checked.ok()) return checked;
  std::size_t start = 1;
  // For "/usr/lib" the parts "usr" and "lib" are opened in turn, each relative to the previous
  // descriptor. For "/" the loop never runs and the checked root descriptor is returned.
  while (start < folder.path.size()) {
    std::size_t end = folder.path.find('/', start);
    if (end == std::string::npos) end = folder.path.size();
    const std::string part = folder.path.substr(start, end - start);
    const std::string so_far = folder.path.substr(0, end);
    ScopedFd next(openat(folder.fd.get(), part.c_str(), kFolderFlags));
    if (!next.is_valid()) return cannot_open(errno, so_far);
    checked = check_opened(next.get(), so_far);
    if (!checked.ok()) return checked;
    folder.fd = std::move(next);
    start = end + 1;
  }
  return folder;
}

}  // namespace tarvo::platform::posix
