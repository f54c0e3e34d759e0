#include "base/platform/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

#include "base/platform/posix/error_map.h"
#include "base/platform/posix/file_helpers.h"
#include "base/platform/posix/folder_trust.h"
#include "base/platform/posix/scoped_posix.h"

namespace tarvo::platform {

struct PrivateFolderData {
  posix::ScopedFd parent;
  posix::ScopedFd folder;
  std::string name;
  std::string path;
};

namespace {

std::string random_part() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device source;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
  std::string part;
  for (int i = 0; i < 8; ++i) part += kLetters[pick(source)];
  return part;
}

Status refused(const std::string& reason) { return Status(kErrorAccessDenied, kErrorAccessDenied, reason); }

}  // namespace

PrivateFolder::PrivateFolder() = default;
PrivateFolder::~PrivateFolder() = default;
PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept = default;
PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept = default;

const std::string& PrivateFolder::path() const {
  static const std::string none;
  return data_ ? data_->path : none;
}

Result<PrivateFolder> PrivateFolder::create(const std::string& utf8_parent, const std::string& stem) {
  if (utf8_parent.empty()) return posix::status_from_errno(ENOENT);
  if (const int error = posix::create_folders(utf8_parent, 0700)) return posix::status_from_errno(error);
  Result<posix::TrustedFolder> parent = posix::open_trusted_folder(utf8_parent);
  if (!parent.ok()) return parent.status();

  auto data = std::make_unique<PrivateFolderData>();
  data->parent = std::move(parent.value().fd);
  for (int attempt = 0; attempt < 100 && data->name.empty(); ++attempt) {
    const std::string name = stem + random_part();
    if (mkdirat(data->parent.get(), name.c_str(), 0700) == 0) {
      data->name = name;
    } else if (errno != EEXIST) {
      return posix::status_from_errno(errno);
    }
  }
  if (data->name.empty()) return posix::status_from_errno(EEXIST);
  data->path = parent.value().path == "/" ? "/" + data->name : parent.value().path + "/" + data->name;
  data->folder.reset(openat(data->parent.get(), data->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  Status problem;
  if (!data->folder.is_valid() || fstat(data->folder.get(), &info) != 0) {
    problem = posix::status_from_errno(errno);
  } else if (info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    problem = refused("the new folder " + data->path + " is not the user's own");
  }
  if (!problem.ok()) {
    (void)unlinkat(data->parent.get(), data->name.c_str(), AT_REMOVEDIR);  // nothing to keep
    return problem;
  }
  PrivateFolder folder;
  folder.data_ = std::move(data);
  return folder;
}

bool PrivateFolder::remove_if_empty() {
  const std::unique_ptr<PrivateFolderData> data = std::move(data_);
  if (!data) return false;
  struct stat held {};
  struct stat named {};
  if (fstat(data->folder.get(), &held) != 0 ||
      fstatat(data->parent.get(), data->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    return false;
  }
  return unlinkat(data->parent.get(), data->name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace tarvo::platform
