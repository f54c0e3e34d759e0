#pragma once

#include <string>

#include "base/platform/private_folder.h"

// The folder one run of the installer downloads into: new for each run,
// readable by the user only, and held from its creation until its clean-up
// (see tarvo::platform::PrivateFolder for what nobody else can do to it).
// It goes below the user's cache folder + "tarvo/downloads" where that
// folder and every one above it are the user's own (or root's) and nobody
// else can write them; otherwise straight below the temporary folder. The
// current folder is never used. Creating one also removes the folders
// that runs which ended without their clean-up (killed, crashed) left in
// either place; a live run's folder is never touched. Move-only; one
// thread at a time.
class RunFolder {
 public:
  // Makes the folder; false (and an ERROR line) when none can be made. A
  // cache folder passed over is named in a WARN line with the reason, and
  // folders of ended runs that were removed in an INFO line.
  bool Create();

  bool IsOpen() const { return folder.is_open(); }
  // UTF-8, absolute, no trailing separator; empty before Create.
  const std::string& Path() const { return folder.path(); }

  // Removes the folder when it is empty and lets it go either way; a folder
  // still holding files stays until a later run's Create removes it. True
  // when it was removed.
  bool RemoveIfEmpty();

 private:
  tarvo::platform::PrivateFolder folder;
};
