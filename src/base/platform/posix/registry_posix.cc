/*
 * Maps Windows-style registry keys onto a folder tree, so callers can keep registry calls on
 * POSIX. A key path's backslash-separated parts become folders below a root: the machine root, or
 * `TARVO_MACHINE_REGISTRY_DIR` when that is absolute, or the user's XDG config home plus
 * "/tarvo/registry". Each value is a regular file in its key's folder, and the file's bytes are
 * the value. `RegistryKey::open` or `create` first closes what the key holds, then fills `data_`
 * with a heap `RegistryKeyData`; `close` frees it. The access bits are checked against the
 * folder's permissions at open and again on each call.
 */
#include "base/platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "base/platform/error_codes.h"
#include "base/platform/posix/error_map.h"
#include "base/platform/posix/file_helpers.h"
#include "base/platform/posix/scoped_posix.h"
#include "base/platform/posix/xdg_folders.h"
#include "base/platform/wide_text.h"

namespace tarvo::platform {

// Held by an open `RegistryKey`: the absolute folder of the key, the access bits it was opened
// with, and the mode that `set_value` gives new value files.
struct RegistryKeyData {
  std::string folder;
  unsigned access = 0;
  // `open_key` always replaces this default, with 0600 for the user's store and 0644 for the
  // machine's.
  mode_t file_mode = 0600;
};

namespace {

constexpr const char* kMachineRoot = "/etc/xdg/tarvo/registry";

// An empty result means the user has no config home; `open_key` then reports `kErrorFileNotFound`.
std::string root_folder(RegistryRoot root) {
  if (root == kLocalMachine) {
    const char* override_root = std::getenv("TARVO_MACHINE_REGISTRY_DIR");
    if (override_root != nullptr && override_root[0] == '/') return override_root;
    return kMachineRoot;
  }
  const std::string config = posix::xdg_config_home();
  return config.empty() ? std::string() : config + "/tarvo/registry";
}

// A name that can be one folder or file of the store; anything else could
// reach outside it.
bool is_store_name(const std::string& name) {
  // An embedded '\0' would cut the path short once it goes to the system as a C string, so it is
  // refused as well.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// "Software\Tarvo\X" -> "/Software/Tarvo/X"; empty parts are skipped, as
// Windows skips a trailing "\". False for a part the store cannot hold.
bool folder_below_root(const std::string& key_path, std::string* relative) {
  relative->clear();
  std::size_t start = 0;
  // The test uses `<=` so that the part after the last backslash is also taken. For example,
  // "A\\\\B\\" gives "/A/B", and "" gives "", which is the root folder itself.
  while (start <= key_path.size()) {
    std::size_t end = key_path.find('\\', start);
    if (end == std::string::npos) end = key_path.size();
    const std::string part = key_path.substr(start, end - start);
    if (!part.empty()) {
      if (!is_store_name(part)) return false;
      *relative += "/" + part;
    }
    // After the last part this passes `size()`, which ends the loop.
    start = end + 1;
  }
  return true;
}

// With `AT_EACCESS` the check uses the effective user and group, the same ids an `open` would be
// judged by.
bool may(const std::string& folder, int mode) {
  return faccessat(AT_FDCWD, folder.c_str(), mode, AT_EACCESS) == 0;
}

// `*key` is set only on success, so after a failure the caller's pointer stays as it was:
// `nullptr`, since every caller closes first.
Status open_key(RegistryRoot root, const std::string& path, unsigned access, bool create, RegistryKeyData** key) {
  std::string relative;
  if (!folder_below_root(path, &relative)) return Status(kErrorInvalidParameter);
  const std::string base = root_folder(root);
  if (base.empty()) return Status(kErrorFileNotFound);
  const std::string folder = base + relative;
  // The user's store is as private as the rest of the user's settings.
  const mode_t folder_mode = root == kCurrentUser ? 0700 : 0755;
  // Missing folders are made first, and the `stat` below still checks that the result is a usable
  // folder.
  if (create) {
    if (const int error = posix::create_folders(folder, folder_mode)) return posix::status_from_errno(error);
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    // `ENOTDIR` arises when a value file stands where a parent key's folder should be, so it also
    // counts as no such key.
    return errno == ENOENT || errno == ENOTDIR ? Status(kErrorFileNotFound, errno) : posix::status_from_errno(errno);
  }
  if (!S_ISDIR(info.st_mode)) return Status(kErrorFileNotFound);
  // Search (X_OK) permission is needed too, since the value files are reached through the folder.
  if ((access & kRegistryRead) != 0 && !may(folder, R_OK | X_OK)) return Status(kErrorAccessDenied);
  if ((access & kRegistrySetValue) != 0 && !may(folder, W_OK | X_OK)) return Status(kErrorAccessDenied);
  *key = new RegistryKeyData{folder, access, static_cast<mode_t>(root == kCurrentUser ? 0600 : 0644)};
  return Status::success();
}

std::string narrow(const std::wstring& text) { return wide_to_utf8(text); }

int open_value(const std::string& path) {
  // `O_NONBLOCK` lets a FIFO open without waiting for a writer.
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

Status RegistryKey::open(RegistryRoot root, const std::string& path, unsigned access) {
  // Closing first means a failed open leaves the key closed instead of still holding the old key.
  close();
  return open_key(root, path, access, false, &data_);
}

Status RegistryKey::open(RegistryRoot root, const std::wstring& path, unsigned access) {
  close();
  return open_key(root, narrow(path), access, false, &data_);
}

// `create` always asks for read and set access, so a folder the caller cannot both read and write
// is refused even after it was made.
Status RegistryKey::create(RegistryRoot root, const std::string& path) {
  close();
  return open_key(root, path, kRegistryRead | kRegistrySetValue, true, &data_);
}

void RegistryKey::close() {
  delete data_;
  data_ = nullptr;
}

// Works like the Windows size protocol. With `data` null it only reports the size. When the buffer
// is too small it stores the needed size and returns `kErrorMoreData`. For example, a 10-byte
// value with `*size` 4 gives `*size` 10 and `kErrorMoreData`.
Status RegistryKey::query_value(const std::string& name, void* data, std::uint32_t* size) const {
  if (data_ == nullptr || size == nullptr) return Status(kErrorInvalidParameter);
  if ((data_->access & kRegistryRead) == 0) return Status(kErrorAccessDenied);
  if (!is_store_name(name)) return Status(kErrorFileNotFound);
  // Values are regular files of the store itself: a link is not followed
  // (ELOOP), and a FIFO or device is refused after the open instead of
  // holding it.
  const posix::ScopedFd fd(
      open_value(data_->folder + "/" + name));
  if (!fd.is_valid()) {
    // `ENXIO`, which a socket or a device without a driver can give, is also taken as no such
    // value.
    return errno == ENOENT || errno == ELOOP || errno == ENXIO ? Status(kErrorFileNotFound, errno)
                                                                : posix::status_from_errno(errno);
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return posix::status_from_errno(errno);
  // A folder there is a subkey, not a value; the rest is no value either.
  if (!S_ISREG(info.st_mode)) return Status(kErrorFileNotFound);
  const auto limit = std::numeric_limits<std::uint32_t>::max();
  const auto length = static_cast<unsigned long long>(info.st_size);
  // A file longer than the `uint32_t` range reports the maximum and never succeeds with data,
  // since `length > limit` stays true.
  const std::uint32_t needed = length > limit ? limit : static_cast<std::uint32_t>(length);
  if (data == nullptr || length > limit || needed > *size) {
    *size = needed;
    return data == nullptr ? Status::success() : Status(kErrorMoreData);
  }
  auto* bytes = static_cast<char*>(data);
  std::uint32_t done = 0;
  // An interrupted read is retried. `needed` bytes at most are read, so a file that grew since the
  // `fstat` gives only its first `needed` bytes.
  while (done < needed) {
    const ssize_t n = read(fd.get(), bytes + done, needed - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return posix::status_from_errno(errno);
    if (n == 0) break;  // a file that shrank meanwhile: what is there
    done += static_cast<std::uint32_t>(n);
  }
  *size = done;
  return Status::success();
}

Status RegistryKey::query_value(const std::wstring& name, void* data, std::uint32_t* size) const {
  return query_value(narrow(name), data, size);
}

Status RegistryKey::set_value(const std::string& name, const void* data, std::uint32_t size) const {
  // A null `data` is allowed only with `size` 0, which writes an empty value.
  if (data_ == nullptr || (data == nullptr && size != 0)) return Status(kErrorInvalidParameter);
  if ((data_->access & kRegistrySetValue) == 0) return Status(kErrorAccessDenied);
  if (!is_store_name(name)) return Status(kErrorInvalidParameter);
  // The value file is replaced with the key's file mode.
  return posix::status_from_errno(posix::replace_file(data_->folder, name, data, size, data_->file_mode));
}

// Needs set access like `set_value`. An unusable name is reported as a missing value, not as a bad
// parameter.
Status RegistryKey::delete_value(const std::string& name) const {
  if (data_ == nullptr) return Status(kErrorInvalidParameter);
  if ((data_->access & kRegistrySetValue) == 0) return Status(kErrorAccessDenied);
  if (!is_store_name(name)) return Status(kErrorFileNotFound);
  if (unlink((data_->folder + "/" + name).c_str()) == 0) return Status::success();
  // Linux says EISDIR for a folder: a subkey, so no such value.
  return errno == ENOENT || errno == EISDIR ? Status(kErrorFileNotFound, errno) : posix::status_from_errno(errno);
}

}  // namespace tarvo::platform
