/*
 * Lists network adapters from the entries under /sys/class/net, below an optional device root. It
 * keeps those with a wireless or phy80211 entry and those whose type equals kArphrdEther, parses
 * their address text into bytes, and sorts them by interface index, then name.
 * adapter_pnp_instance_id answers "ROOT" for an adapter without a device entry, and otherwise the
 * upper-cased base name of its device's subsystem link.
 */
#include "base/platform/network_adapters.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/platform/posix/error_map.h"
#include "base/platform/posix/scoped_posix.h"
#include "base/platform/posix/sysfs_posix.h"

namespace tarvo::platform {
namespace {

constexpr int kArphrdEther = 1;

// "02:fc:00:00:00:01" to its bytes; empty for any other form.
std::vector<std::uint8_t> parse_address(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    // Each byte takes three characters, and the last pair needs no colon. "02:fc" has size 5: at
    // i=0 text[2] must be ':', and at i=3 i+2 equals the size so no colon is checked. "02:f" fails
    // at i=3 because 5 exceeds 4.
    if (i + 2 > text.size() || (i + 2 < text.size() && text[i + 2] != ':')) return {};
    // Two hexadecimal digits: an unsigned read takes no sign, so a short or
    // signed pair stops early and is refused.
    std::uint8_t byte = 0;
    const char* pair = text.data() + i;
    const std::from_chars_result read = std::from_chars(pair, pair + 2, byte, 16);
    if (read.ec != std::errc() || read.ptr != pair + 2) return {};
    bytes.push_back(byte);
  }
  return bytes;
}

int read_int(const std::string& path, int fallback) {
  std::string text;
  if (!posix::read_sysfs_text(path, &text) || text.empty()) return fallback;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Characters left after the number, or a value outside int, give the fallback. Text with no
  // digits leaves end at its start, so it falls back too.
  if (*end != '\0' || value < INT_MIN || value > INT_MAX) return fallback;
  return static_cast<int>(value);
}

}  // namespace

AdapterListing list_network_adapters(const std::string& device_root) {
  const std::string net = posix::under_root(device_root, "/sys/class/net");
  const posix::ScopedDir folder(::opendir(net.c_str()));
  if (!folder.is_valid()) return AdapterListing(AdapterStep::kList, posix::status_from_errno(errno));
  struct Entry {
    int index;
    NetworkAdapter adapter;
  };
  std::vector<Entry> entries;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string dir = net + "/" + name;
    NetworkAdapter adapter;
    adapter.name = name;
    if (posix::path_exists(dir + "/wireless") || posix::path_exists(dir + "/phy80211")) {
      adapter.interface_type = kInterfaceTypeIeee80211;
    } else if (read_int(dir + "/type", -1) == kArphrdEther) {
      adapter.interface_type = kInterfaceTypeEthernet;
    } else {
      continue;
    }
    std::string address;
    if (posix::read_sysfs_text(dir + "/address", &address)) adapter.physical_address = parse_address(address);
    // An adapter without a readable ifindex gets INT_MAX, so it sorts after all indexed ones, by
    // name.
    entries.push_back({read_int(dir + "/ifindex", INT_MAX), std::move(adapter)});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.index != b.index ? a.index < b.index : a.adapter.name < b.adapter.name;
  });
  std::vector<NetworkAdapter> adapters;
  for (Entry& entry : entries) adapters.push_back(std::move(entry.adapter));
  return adapters;
}

AdapterResult<std::string> adapter_pnp_instance_id(const std::string& name, const std::string& device_root) {
  const std::string dir = posix::under_root(device_root, "/sys/class/net/") + name;
  // A name holding '/' could reach outside the class folder, so it is treated as not found.
  if (name.empty() || name.find('/') != std::string::npos || !posix::path_exists(dir)) {
    return {AdapterStep::kOpenKey, posix::status_from_errno(ENOENT)};
  }
  if (!posix::path_exists(dir + "/device")) {
    return std::string("ROOT");  // a software adapter, enumerated by the system itself
  }
  char target[PATH_MAX];
  const ssize_t length = ::readlink((dir + "/device/subsystem").c_str(), target, sizeof(target) - 1);
  if (length <= 0) return {AdapterStep::kReadId, posix::status_from_errno(length < 0 ? errno : ENOENT)};
  target[length] = '\0';
  std::string id = posix::base_name(target);
  std::transform(id.begin(), id.end(), id.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
  return id;
}

}  // namespace tarvo::platform
