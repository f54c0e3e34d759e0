#pragma once

#include <memory>
#include <string>

#include "base/platform/status.h"

namespace tarvo::platform {

struct PrivateFolderData;

// A new folder that only its owner can read or change, held open from its
// creation until it is removed or the object goes. Move-only; any thread,
// one at a time.
//
// Here the folder is used only where it and every folder above it belong
// to the effective user or root and nobody else can write them (a sticky
// folder such as /tmp excepted), checked on each opened folder rather than
// by name, so nobody else can rename it away or put another in its place.
// The Windows half holds the folder without delete sharing, so nobody can
// rename or remove it while it is held; its permissions are inherited from
// the parent, which below the user's profile are the user's own.
//
// While the object holds the folder it is marked as in use (here a lock on
// the folder, there the open handle), and the system lets that go when the
// process ends, however it ends: so remove_abandoned can tell the folders
// of runs that were killed from those of live ones.
class PrivateFolder {
 public:
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // Makes `parent` and its missing parents (mode 0700 here), then a new
  // folder in it named `stem` followed by a part of its own, readable by
  // its owner only. A parent that fails the rule above is refused with
  // kErrorAccessDenied and a message that names the folder and why.
  static Result<PrivateFolder> create(const std::string& utf8_parent, const std::string& stem);

  bool is_open() const { return data_ != nullptr; }
  // UTF-8, absolute, without links (here) and without a trailing separator;
  // empty when not open.
  const std::string& path() const;

  // Removes the folder when it is empty and still the one at its path, and
  // lets it go either way; true when it was removed.
  [[nodiscard]] bool remove_if_empty();

  // Removes, with what is in them, the folders in `utf8_parent` that look
  // made by create with `stem` and that nobody holds any more: named stem
  // and a part as create makes it, the effective user's own (here also
  // private to the user), not a link. A folder in use is left alone; one
  // that holds a folder loses its files but stays. Here nothing is done
  // where `utf8_parent` fails the rule above. Returns how many were removed.
  [[nodiscard]] static int remove_abandoned(const std::string& utf8_parent, const std::string& stem);

 private:
  std::unique_ptr<PrivateFolderData> data_;
};

}  // namespace tarvo::platform
