#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

struct AdapterListing {
  enum Failure { kNone, kAllocation, kQuery };
  Failure failure = kNone;
  int error = 0;  // the system's error code of the failed step
  std::vector<NetworkAdapter> adapters;
};

// GetAdaptersAddresses (AF_UNSPEC, no flags), in the order the system gives.
// POSIX: the entries of /sys/class/net in interface-index order; type 71
// for an adapter with "wireless" or "phy80211", else 6 for an Ethernet-like
// one ("type" 1); other kinds are left out. device_root: the folder the
// device tree hangs from ("" is the system's own; tests give a fixture
// folder holding sys/).
AdapterListing list_network_adapters(const std::string& device_root = "");

struct PnpInstanceId {
  enum Failure { kNone, kOpen, kQuery };
  Failure failure = kNone;
  int error = 0;
  std::string id;
};

// The "PnpInstanceID" of the adapter's network connection key. Windows ids
// begin with their enumerator ("PCI\...", "USB\...", "ROOT\..."); POSIX
// gives the bus the adapter's device sits on, upper-cased ("PCI", "USB",
// "VIRTIO"), or "ROOT" for an adapter without a device (loopback, bridges,
// tunnels). kOpen: no such adapter; kQuery: its device cannot be resolved.
PnpInstanceId adapter_pnp_instance_id(const std::string& name, const std::string& device_root = "");

}  // namespace tarvo::platform
