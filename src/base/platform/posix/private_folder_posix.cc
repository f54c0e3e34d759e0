#include "base/platform/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <random>
#include <utility>
#include <vector>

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

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t kRandomLength = 8;

std::string random_part() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device source;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
  std::string part;
  for (std::size_t i = 0; i < kRandomLength; ++i) part += kLetters[pick(source)];
  return part;
}

// A name create could have given with this stem.
bool made_with_stem(const std::string& name, const std::string& stem) {
  if (name.size() != stem.size() + kRandomLength || name.compare(0, stem.size(), stem) != 0) return false;
  for (std::size_t i = stem.size(); i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// Whether `name` in `parent` is still the folder open as `fd`.
bool still_named(int parent, const std::string& name, int fd) {
  struct stat held {};
  struct stat named {};
  return fstat(fd, &held) == 0 && fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The names in the folder open as `fd`, "." and ".." left out; false when
// it cannot be read. A descriptor of its own is read, so `fd` stays as it is.
bool names_in(int fd, std::vector<std::string>* names) {
  const int listing = openat(fd, ".", kFolderFlags);
  if (listing < 0) return false;
  posix::ScopedDir entries(fdopendir(listing));
  if (!entries.is_valid()) {
    close(listing);
    return false;
  }
  while (const dirent* entry = readdir(entries.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  return true;
}

// Removes what is in the folder open as `fd` but folders, and then the
// folder `name` itself; false when something is left.
bool remove_contents_and_folder(int parent, const std::string& name, int fd) {
  std::vector<std::string> files;
  if (!names_in(fd, &files)) return false;
  // unlinkat without AT_REMOVEDIR removes a link, never what it names, and
  // refuses a folder, which then keeps this one.
  for (const std::string& file : files) (void)unlinkat(fd, file.c_str(), 0);
  return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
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
    if (mkdirat(data->parent.get(), name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return posix::status_from_errno(errno);
    }
    data->path = parent.value().path == "/" ? "/" + name : parent.value().path + "/" + name;
    data->folder.reset(openat(data->parent.get(), name.c_str(), kFolderFlags));
    struct stat info {};
    Status problem;
    if (!data->folder.is_valid() || fstat(data->folder.get(), &info) != 0) {
      if (errno == ENOENT) continue;  // taken for an abandoned one and removed: another name
      problem = posix::status_from_errno(errno);
    } else if (info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
      problem = refused("the new folder " + data->path + " is not the user's own");
    }
    if (!problem.ok()) {
      (void)unlinkat(data->parent.get(), name.c_str(), AT_REMOVEDIR);  // nothing to keep
      return problem;
    }
    // The lock says the folder is in use; it goes with the descriptor, so
    // also when the process is killed. Between mkdirat and the lock another
    // run may take the new folder for an abandoned one: then it holds the
    // lock or has removed the folder, and this run tries another name. A
    // file system without locks leaves the folder unlocked, and the others
    // cannot lock it either, so they leave it alone.
    if (flock(data->folder.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    if (!still_named(data->parent.get(), name, data->folder.get())) continue;
    data->name = name;
  }
  if (data->name.empty()) return posix::status_from_errno(EEXIST);
  PrivateFolder folder;
  folder.data_ = std::move(data);
  return folder;
}

bool PrivateFolder::remove_if_empty() {
  const std::unique_ptr<PrivateFolderData> data = std::move(data_);
  if (!data) return false;
  if (!still_named(data->parent.get(), data->name, data->folder.get())) return false;
  return unlinkat(data->parent.get(), data->name.c_str(), AT_REMOVEDIR) == 0;
}

int PrivateFolder::remove_abandoned(const std::string& utf8_parent, const std::string& stem) {
  if (utf8_parent.empty() || stem.empty()) return 0;
  Result<posix::TrustedFolder> parent = posix::open_trusted_folder(utf8_parent);
  if (!parent.ok()) return 0;
  const int parent_fd = parent.value().fd.get();
  struct stat parent_info {};
  if (fstat(parent_fd, &parent_info) != 0) return 0;
  std::vector<std::string> names;
  if (!names_in(parent_fd, &names)) return 0;
  int removed = 0;
  for (const std::string& name : names) {
    if (!made_with_stem(name, stem)) continue;
    // O_NOFOLLOW: a link with our name is not ours, whatever it points at.
    posix::ScopedFd folder(openat(parent_fd, name.c_str(), kFolderFlags));
    if (!folder.is_valid()) continue;
    struct stat info {};
    if (fstat(folder.get(), &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 077) != 0 ||
        info.st_dev != parent_info.st_dev) {
      continue;  // not one create made
    }
    // Held by a live run (this one's own folder included).
    if (flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Another run may have removed it meanwhile, and something else taken the name.
    if (!still_named(parent_fd, name, folder.get())) continue;
    if (remove_contents_and_folder(parent_fd, name, folder.get())) ++removed;
  }
  return removed;
}

}  // namespace tarvo::platform
