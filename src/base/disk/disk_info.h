#pragma once

#include <cstdint>
#include <string>

// Windows MEDIA_TYPE values the disk search tells apart.
enum : std::int32_t {
  kMediaUnknown = 0,
  kRemovableMedia = 11,
  kFixedMedia = 12,
};

// What one disk device reported about itself. Every disk reader clears it
// first, so a record never carries values of an earlier device. The caller
// owns it and may pass the same record to each reader in turn.
struct DiskInfo {
  std::string device_path;  // the device the reader opened ("\\.\" form)
  std::string serial;
  std::string product;   // only the storage descriptor gives it
  std::string vendor;    // only the storage descriptor gives it
  std::string revision;
  std::int32_t media_type = kMediaUnknown;

  void clear();
};
