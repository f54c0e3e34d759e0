#pragma once

#include <cstdint>
#include <string>
#include <utility>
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

// The step of an adapter query that failed, which callers log by the name
// of its system call.
enum class AdapterStep {
  kNone,
  kAllocate,  // room for the listing's answer
  kList,      // the listing itself (GetAdaptersAddresses)
  kOpenKey,   // the adapter's connection key: no such adapter
  kReadId,    // the id in that key
};

// A Result that also names the step that failed; its status is that
// step's, numbered as everywhere in the layer.
template <typename T>
class [[nodiscard]] AdapterResult : public Result<T> {
 public:
  AdapterResult() = default;
  AdapterResult(T value) : Result<T>(std::move(value)) {}  // NOLINT: success converts implicitly
  AdapterResult(AdapterStep failed_step, Status status) : Result<T>(std::move(status)), failed_step_(failed_step) {}

  // kNone when ok.
  AdapterStep failed_step() const { return failed_step_; }

 private:
  AdapterStep failed_step_ = AdapterStep::kNone;
};

using AdapterListing = AdapterResult<std::vector<NetworkAdapter>>;

// GetAdaptersAddresses (AF_UNSPEC, no flags), in the order the system gives.
// POSIX: the entries of /sys/class/net in interface-index order; type 71
// for an adapter with "wireless" or "phy80211", else 6 for an Ethernet-like
// one ("type" 1); other kinds are left out. device_root: the folder the
// device tree hangs from ("" is the system's own; tests give a fixture
// folder holding sys/). Fails at kAllocate or kList.
[[nodiscard]] AdapterListing list_network_adapters(const std::string& device_root = "");

// The "PnpInstanceID" of the adapter's network connection key. Windows ids
// begin with their enumerator ("PCI\...", "USB\...", "ROOT\..."); POSIX
// gives the bus the adapter's device sits on, upper-cased ("PCI", "USB",
// "VIRTIO"), or "ROOT" for an adapter without a device (loopback, bridges,
// tunnels). Fails at kOpenKey when there is no such adapter (its
// connection key cannot be opened; POSIX: no such entry in the device
// tree) and at kReadId when its id cannot be read (its device cannot be
// resolved).
[[nodiscard]] AdapterResult<std::string> adapter_pnp_instance_id(const std::string& name,
                                                                 const std::string& device_root = "");

}  // namespace tarvo::platform
