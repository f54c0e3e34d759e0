/*
 * Tests how the PC GUID's adapter MAC is chosen, against a copy of the kernel's network device
 * tree built in a temporary folder. NetFixture writes each adapter as a folder of attribute files
 * and links hardware adapters to a device whose "subsystem" link names its bus. mac() reads that
 * tree through fresh SystemDeviceReaders, so adapters added between two calls are seen by the
 * second. The tests check the choice (physical Ethernet before wireless, then the higher index),
 * the "0" fallback, the logged lines, and how the listing turns address texts into bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "base/fingerprint/adapter_mac.h"
#include "base/fingerprint/create_pc_guid.h"
#include "base/fingerprint/system_device_readers.h"
#include "base/platform/network_adapters.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tarvo::test::TempDir;
using tarvo::test::write_file;

// A device tree laid out like the kernel's sys/class/net: each adapter a
// folder with its attributes, hardware adapters linked to their device,
// whose "subsystem" link names the bus it sits on.
class NetFixture : public ::testing::Test {
 protected:
  // The bus folders must exist before adapter() links a device's "subsystem" to one of them.
  void SetUp() override {
    for (const char* bus : {"pci", "usb", "virtio"}) fs::create_directories(root.file(std::string("sys/bus/") + bus));
  }

  // bus: "" for a software adapter without a device.
  void adapter(const std::string& name, int index, const std::string& address, const std::string& bus,
               bool wireless = false, int type = 1) {
    // Each attribute ends in a newline, as the kernel writes it; type 1 is the kernel's Ethernet
    // type and 772 its loopback type.
    const std::string dir = "sys/class/net/" + name + "/";
    write_file(root.file(dir + "type"), std::to_string(type) + "\n");
    write_file(root.file(dir + "ifindex"), std::to_string(index) + "\n");
    write_file(root.file(dir + "address"), address + "\n");
    // A "wireless" folder in the adapter's folder is what marks it as wireless.
    if (wireless) fs::create_directories(root.file(dir + "wireless"));
    // With no bus there is no device link at all, as for a bridge such as docker0.
    if (bus.empty()) return;
    const std::string device = "sys/devices/" + bus + "0000/" + name;
    fs::create_directories(root.file(device));
    // Both links are relative: from sys/devices/pci0000/enp3s0/subsystem, "../../../bus/pci"
    // climbs to sys/ and reaches sys/bus/pci; the device link from sys/class/net/enp3s0/ climbs to
    // sys/ in the same way.
    fs::create_directory_symlink("../../../bus/" + bus, root.file(device + "/subsystem"));
    fs::create_directory_symlink("../../../devices/" + bus + "0000/" + name, root.file(dir + "device"));
  }

  // `found` takes get_adapter_mac's result and the returned text its output; the readers are built
  // anew on each call.
  std::string mac(bool* found) {
    SystemDeviceReaders readers(root.path());
    std::string text;
    *found = CreatePCGuid(readers).get_adapter_mac(text);
    return text;
  }

  TempDir root;
};

// None of these counts as physical: lo is not Ethernet-like, docker0 has no device, and eth0 and
// usb0 sit on the virtio and USB buses. So no MAC is found.
TEST_F(NetFixture, VirtualAdaptersOnlyGiveZero) {
  adapter("lo", 1, "00:00:00:00:00:00", "", false, 772);
  adapter("docker0", 2, "02:42:ac:11:00:01", "");
  adapter("eth0", 3, "02:fc:00:00:00:01", "virtio");
  adapter("usb0", 4, "0a:1b:2c:3d:4e:5f", "usb");
  tarvo::test::LogCapture log;
  // It starts true, so the check below shows that the call set it to false.
  bool found = true;
  EXPECT_EQ(mac(&found), "0");
  EXPECT_FALSE(found);
  const std::string text = log.text();
  // The log gives the MAC as upper-case hex without colons, type 6 and isphysical 0.
  EXPECT_NE(text.find("Adapter: name[docker0], mac[0242AC110001], type[6], isphysical[0]"), std::string::npos);
  EXPECT_NE(text.find("Adapter: name[eth0], mac[02FC00000001], type[6], isphysical[0]"), std::string::npos);
  EXPECT_EQ(text.find("name[lo]"), std::string::npos);  // not Ethernet-like: not listed
  // A tree holding only virtual adapters is not an error.
  EXPECT_EQ(text.find("[ERROR]"), std::string::npos);
}

// Both are PCI Ethernet. enp0s31f6 sorts first by name but has index 3 against 2, so the choice
// follows index order and takes the later one.
TEST_F(NetFixture, TwoEthernetAdaptersGiveTheLaterInIndexOrder) {
  adapter("enp3s0", 2, "00:1a:2b:3c:4d:5e", "pci");
  adapter("enp0s31f6", 3, "f4:8e:38:aa:bb:cc", "pci");  // first by name, later by index
  adapter("docker0", 4, "02:42:ac:11:00:01", "");
  bool found = false;
  EXPECT_EQ(mac(&found), "F48E38AABBCC");
  EXPECT_TRUE(found);
}

TEST_F(NetFixture, WirelessOnlyWithoutPhysicalEthernet) {
  adapter("wlp2s0", 3, "9c:b6:d0:01:02:03", "pci", true);
  // A USB Ethernet adapter is not physical, so the PCI wireless adapter is taken.
  adapter("enx001122", 2, "00:11:22:33:44:55", "usb");
  bool found = false;
  EXPECT_EQ(mac(&found), "9CB6D0010203");

  // Index 1 puts eno1 before the wireless adapter, yet physical Ethernet is preferred over it.
  adapter("eno1", 1, "00:d8:61:00:00:01", "pci");
  EXPECT_EQ(mac(&found), "00D861000001");  // Ethernet wins though listed first
  EXPECT_TRUE(found);
}

TEST_F(NetFixture, MissingTreeAndEntriesAreLogged) {
  tarvo::test::LogCapture log;
  bool found = true;
  // The first call runs on an empty root and logs error 2 from the listing.
  EXPECT_EQ(mac(&found), "0");  // no sys/class/net at all
  EXPECT_FALSE(found);

  adapter("eth9", 1, "00:11:22:33:44:55", "");
  // This device folder has no "subsystem" link, so its bus cannot be read.
  fs::create_directories(root.file("sys/devices/broken/eth9"));
  fs::create_directory_symlink("../../../devices/broken/eth9", root.file("sys/class/net/eth9/device"));
  EXPECT_FALSE(is_physical_adapter("eth9", root.path()));    // a device without bus
  EXPECT_FALSE(is_physical_adapter("absent", root.path()));  // no such adapter

  const std::string text = log.text();
  // The messages keep the Windows call names and code 2, and the first ends in CR LF.
  EXPECT_NE(text.find("[ERROR] CreatePCGuid::get_adapter_mac GetAdaptersAddresses error[2]\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("[ERROR] is_physical_adapter RegQueryValueExA[PnpInstanceID] fail adapter name[eth9], nRet[2]"),
            std::string::npos);
  EXPECT_NE(text.find("[ERROR] is_physical_adapter RegOpenKeyExA fail adapter name[absent], nRet[2]"),
            std::string::npos);
}

// Each address must be colon-separated pairs of hex digits in either case. A sign, a blank, a
// single digit, a non-hex digit or another separator refuses the whole address, and a lone pair
// such as "7f" gives one byte.
TEST_F(NetFixture, AddressTextsAndTheBytesTheyGive) {
  using Bytes = std::vector<std::uint8_t>;
  const struct {
    const char* text;
    Bytes bytes;  // empty: refused
  } cases[] = {
      {"02:fc:00:00:00:01", {0x02, 0xFC, 0x00, 0x00, 0x00, 0x01}},
      {"0A:1b:Cc:dD:ff:90", {0x0A, 0x1B, 0xCC, 0xDD, 0xFF, 0x90}},
      {"00:00:00:00:00:00", {0, 0, 0, 0, 0, 0}},
      {"7f", {0x7F}},
      {"+1:02:03:04:05:06", {}},
      {"-1:02:03:04:05:06", {}},
      {" 1:02:03:04:05:06", {}},
      {"1:02:03:04:05:06", {}},
      {"0a:1b:2c:3d:4e:5", {}},
      {"0a:1b:2c:3d:4e:5g", {}},
      {"0x:1b", {}},
      {"0a-1b", {}},
      {"0a:1b:", {0x0A, 0x1B}},  // a colon at the end closes the list
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Adapter i+1 gets index i+1. By name, eth10 would sort before eth2, so the name check below
    // also proves the listing is in index order.
    adapter("eth" + std::to_string(i + 1), static_cast<int>(i + 1), cases[i].text, "");
  }
  const tarvo::platform::AdapterListing listing = tarvo::platform::list_network_adapters(root.path());
  // ASSERT, because the loop below indexes into the vector.
  ASSERT_TRUE(listing.ok());
  const std::vector<tarvo::platform::NetworkAdapter>& adapters = listing.value();
  ASSERT_EQ(adapters.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(adapters[i].name, "eth" + std::to_string(i + 1));
    EXPECT_EQ(adapters[i].physical_address, cases[i].bytes) << cases[i].text;
  }
}

// An address that cannot be parsed, an empty one, or a folder with no attribute files gives no
// MAC, but it does not make the list fail.
TEST_F(NetFixture, OddAttributesDoNotBreakTheList) {
  adapter("eth0", 1, "not-an-address", "pci");
  adapter("eth1", 2, "", "pci");
  const std::string dir = "sys/class/net/eth2/";
  fs::create_directories(root.file(dir));  // no attributes at all
  bool found = true;
  EXPECT_EQ(mac(&found), "0");
  EXPECT_FALSE(found);
}

}  // namespace
