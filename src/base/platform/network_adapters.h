#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/platform/status.h"

namespace tarvo::platform {

// Interface types as Windows numbers them (IF_TYPE_*).
enum : int {
  kInterfaceTypeEthernet = 6,
  kInterfaceTypeIeee80211 = 71,
};

struct NetworkAdapter {
  std::string name;
  std::vector<std::uint8_t> physical_address;
  int interface_type = 0;
};

// The adapters, or kErrorNotEnoughMemory when there is no room for the
// answer and kErrorGenFailure when the query fails; system_error() is the
// system's code of the failed step.
using AdapterListing = Result<std::vector<NetworkAdapter>>;

// GetAdaptersAddresses (AF_UNSPEC, no flags), in the order the system gives.
// POSIX: the entries of /sys/class/net in interface-index order; type 71
// for an adapter with "wireless" or "phy80211", else 6 for an Ethernet-like
// one ("type" 1); other kinds are left out. device_root: the folder the
// device tree hangs from ("" is the system's own; tests give a fixture
// folder holding sys/).
[[nodiscard]] AdapterListing list_network_adapters(const std::string& device_root = "");

// The "PnpInstanceID" of the adapter's network connection key. Windows ids
// begin with their enumerator ("PCI\...", "USB\...", "ROOT\..."); POSIX
// gives the bus the adapter's device sits on, upper-cased ("PCI", "USB",
// "VIRTIO"), or "ROOT" for an adapter without a device (loopback, bridges,
// tunnels). kErrorFileNotFound: no such adapter (its connection key cannot
// be opened); kErrorGenFailure: its id cannot be read (its device cannot be
// resolved). system_error() is the system's code of the failed step.
[[nodiscard]] Result<std::string> adapter_pnp_instance_id(const std::string& name, const std::string& device_root = "");

}  // namespace tarvo::platform
