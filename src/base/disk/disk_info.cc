/*
 * Resets every text to empty and the media type to kMediaUnknown.
 */
#include "base/disk/disk_info.h"

void DiskInfo::clear() {
  device_path.clear();
  serial.clear();
  product.clear();
  vendor.clear();
  revision.clear();
  media_type = kMediaUnknown;
}
