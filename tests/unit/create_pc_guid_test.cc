/*
 * Tests how CreatePCGuid builds a machine fingerprint from disk, CPU, network adapter and volume
 * queries. Each test gives CreatePCGuid a ScriptedReaders, a DeviceReaders whose queries answer
 * from maps the test fills and whose calls are recorded as strings in order. The tests then check
 * each returned piece, the assembled "C_…-D_…-M_…-V_…" string, and the exact order of queries,
 * since a search is meant to stop at the first usable answer. fingerprint_drive_list decides which
 * drive letters the disk and volume searches visit, and LogCapture checks the debug, info and
 * error lines written on the way.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/disk/disk_readers.h"
#include "base/fingerprint/create_pc_guid.h"
#include "support/log_capture.h"

namespace {

using tarvo::platform::AdapterListing;
using tarvo::platform::AdapterStep;
using tarvo::platform::NetworkAdapter;
using Calls = std::vector<std::string>;

// Only media type and serial are set; every other DiskInfo field keeps its default.
DiskInfo disk(std::int32_t media_type, const std::string& serial) {
  DiskInfo info;
  info.media_type = media_type;
  info.serial = serial;
  return info;
}

// Stands for a machine's devices: each query answers what the test wrote
// down for it, and every call is recorded in order.
class ScriptedReaders : public DeviceReaders {
 public:
  // The default folder lies on C, so only letter C is searched unless a test sets another folder.
  std::string folder = "C:\\Program Files\\Tarvo\\";
  // A key missing from any of these maps makes that query fail.
  std::map<std::string, DiskInfo> descriptors;  // by device path
  std::map<int, DiskInfo> identify;
  std::map<int, DiskInfo> identify_plain;
  std::map<std::string, std::uint32_t> volumes;  // by root
  // When false, run_cpuid fails and leaves its outputs unwritten.
  bool cpuid_answers = true;
  std::uint32_t leaf1_ecx = 0, leaf1_eax = 0, leaf3_ebx = 0, leaf3_ecx = 0;
  // adapter() appends to this listing's value; a test can replace it with a failed listing.
  AdapterListing adapters;
  std::vector<std::string> physical;
  // One entry per query except program_folder and is_physical_adapter, in call order, so tests can
  // compare whole sequences.
  Calls calls;

  std::string program_folder() override { return folder; }

  // The device path itself is the map key and is also written into the returned info.
  bool query_storage_descriptor(const std::string& path, DiskInfo& info) override {
    calls.push_back("descriptor " + path);
    return answer(descriptors, path, path, info);
  }
  // Keyed by drive number, but the returned info still carries that drive's physical device path.
  bool smart_identify(int drive, DiskInfo& info) override {
    calls.push_back("identify " + std::to_string(drive));
    return answer(identify, drive, physical_drive_path(drive), info);
  }
  bool smart_identify_plain(int drive, DiskInfo& info) override {
    calls.push_back("plain " + std::to_string(drive));
    return answer(identify_plain, drive, physical_drive_path(drive), info);
  }
  // The call is recorded before the lookup, so failed roots still count in call totals.
  bool get_volume_serial(const std::string& root, std::uint32_t& serial) override {
    calls.push_back("volume " + root);
    const auto found = volumes.find(root);
    if (found == volumes.end()) return false;
    serial = found->second;
    return true;
  }
  // The call is recorded even when it fails; on failure the four outputs are not touched, so any
  // "0" result comes from CreatePCGuid itself.
  bool run_cpuid(std::uint32_t& ecx1, std::uint32_t& eax1, std::uint32_t& ebx3, std::uint32_t& ecx3) override {
    calls.push_back("cpuid");
    if (!cpuid_answers) return false;
    ecx1 = leaf1_ecx;
    eax1 = leaf1_eax;
    ebx3 = leaf3_ebx;
    ecx3 = leaf3_ecx;
    return true;
  }
  AdapterListing list_adapters() override {
    calls.push_back("adapters");
    return adapters;
  }
  // Not recorded in calls, so adapter tests compare only the listing call.
  bool is_physical_adapter(const std::string& name) override {
    for (const std::string& p : physical) {
      if (p == name) return true;
    }
    return false;
  }

  // Adds one adapter to the listing and, when is_physical, makes is_physical_adapter answer true
  // for its name.
  void adapter(const std::string& name, int type, std::vector<std::uint8_t> address, bool is_physical) {
    adapters.value().push_back(NetworkAdapter{name, std::move(address), type});
    if (is_physical) physical.push_back(name);
  }

 private:
  // Clears info and sets its device path before the lookup, so a failed query still leaves a reset
  // info naming the device; a hit copies only media type and serial.
  template <typename Key>
  static bool answer(const std::map<Key, DiskInfo>& script, const Key& key, const std::string& path,
                     DiskInfo& info) {
    info.clear();
    info.device_path = path;
    const auto found = script.find(key);
    if (found == script.end()) return false;
    info.media_type = found->second.media_type;
    info.serial = found->second.serial;
    return true;
  }
};

// Keeps calls that begin with prefix; an empty prefix keeps every call.
Calls filtered(const Calls& calls, const std::string& prefix) {
  Calls kept;
  for (const std::string& call : calls) {
    if (call.compare(0, prefix.size(), prefix) == 0 || prefix.empty()) kept.push_back(call);
  }
  return kept;
}

// Every disk call one letter makes when no device answers.
Calls all_drives_of(const std::string& letter) {
  // 49 calls in all: the letter's volume device, then descriptor, identify and plain form for each
  // of drives 0 to 15.
  Calls calls{"descriptor \\\\.\\" + letter + ":"};
  for (int n = 0; n < 16; ++n) {
    calls.push_back("descriptor " + physical_drive_path(n));
    calls.push_back("identify " + std::to_string(n));
    calls.push_back("plain " + std::to_string(n));
  }
  return calls;
}

// C always comes first; the program folder's letter follows only when it is another letter,
// keeping its case ("d"). UNC, relative, empty and letterless folders give C alone, and a "\\?\"
// prefix is passed over to reach E.
TEST(DriveList, CFirstThenTheProgramsLetter) {
  struct Case {
    const char* folder;
    std::vector<std::string> drives;
  } cases[] = {
      {"D:\\Apps\\Tarvo\\", {"C", "D"}},  {"d:\\apps\\", {"C", "d"}},
      {"C:\\Program Files\\", {"C"}},     {"c:\\x\\", {"C"}},
      {"\\\\server\\share\\tarvo\\", {"C"}}, {".\\", {"C"}},
      {"", {"C"}},                        {":\\x", {"C"}},
      {"\\\\?\\E:\\x\\", {"C", "E"}},
  };
  for (const Case& c : cases) EXPECT_EQ(fingerprint_drive_list(c.folder), c.drives) << c.folder;
}

// The serial is returned as read, spaces included, and the search ends at the volume device
// without touching PhysicalDrive0.
TEST(DiskSearch, VolumeDeviceOfCAnswersAndNoPhysicalDriveIsAsked) {
  ScriptedReaders readers;
  readers.descriptors["\\\\.\\C:"] = disk(kFixedMedia, "  VOLUME-SERIAL ");
  readers.descriptors[physical_drive_path(0)] = disk(kFixedMedia, "PHYSICAL");
  EXPECT_EQ(CreatePCGuid(readers).get_disk_serial(), "  VOLUME-SERIAL ");
  EXPECT_EQ(readers.calls, Calls{"descriptor \\\\.\\C:"});
}

// Drive 0 is fixed but has no serial and both identify forms fail, so the letter ends there and
// drive 1 is never asked; D then repeats the same four calls and the result is "0".
TEST(DiskSearch, FirstFixedPhysicalDriveWithoutSerialEndsTheLetter) {
  ScriptedReaders readers;
  readers.folder = "D:\\Apps\\";
  readers.descriptors[physical_drive_path(0)] = disk(kFixedMedia, "");
  readers.descriptors[physical_drive_path(1)] = disk(kFixedMedia, "NEVER-ASKED");
  EXPECT_EQ(CreatePCGuid(readers).get_disk_serial(), "0");
  // Each letter starts afresh from drive 0.
  const Calls expected{"descriptor \\\\.\\C:", "descriptor \\\\.\\PhysicalDrive0", "identify 0", "plain 0",
                       "descriptor \\\\.\\D:", "descriptor \\\\.\\PhysicalDrive0", "identify 0", "plain 0"};
  EXPECT_EQ(readers.calls, expected);
}

// For each drive the order is descriptor, then identify, then the plain form, moving on only while
// no fixed drive with a serial has answered.
TEST(DiskSearch, ReadersInTurnPerDrive) {
  struct Case {
    const char* name;
    std::map<std::string, DiskInfo> descriptors;
    std::map<int, DiskInfo> identify;
    std::map<int, DiskInfo> plain;
    std::string serial;
    Calls calls;
  } cases[] = {
      {"removable volume and drive are passed over, identify answers",
       {{"\\\\.\\C:", disk(kRemovableMedia, "CARD")}, {physical_drive_path(0), disk(kRemovableMedia, "USB")}},
       {{1, disk(kFixedMedia, "WD-WCC6Y1234567")}},
       {},
       "WD-WCC6Y1234567",
       {"descriptor \\\\.\\C:", "descriptor \\\\.\\PhysicalDrive0", "identify 0", "plain 0",
        "descriptor \\\\.\\PhysicalDrive1", "identify 1"}},
      {"fixed volume without serial goes on to the drives",
       {{"\\\\.\\C:", disk(kFixedMedia, "")}, {physical_drive_path(0), disk(kFixedMedia, "S4EWNX0N")}},
       {},
       {},
       "S4EWNX0N",
       {"descriptor \\\\.\\C:", "descriptor \\\\.\\PhysicalDrive0"}},
      {"identify reports fixed without serial, the plain form gives it",
       {},
       {{0, disk(kFixedMedia, "")}},
       {{0, disk(kFixedMedia, "PLAIN-SERIAL")}},
       "PLAIN-SERIAL",
       {"descriptor \\\\.\\C:", "descriptor \\\\.\\PhysicalDrive0", "identify 0", "plain 0"}},
      {"a serial of a disk that is not fixed is no answer",
       {},
       {{0, disk(kMediaUnknown, "NO-MEDIA-BITS")}},
       {{0, disk(kRemovableMedia, "REMOVABLE")}, {1, disk(kFixedMedia, "SECOND")}},
       "SECOND",
       {"descriptor \\\\.\\C:", "descriptor \\\\.\\PhysicalDrive0", "identify 0", "plain 0",
        "descriptor \\\\.\\PhysicalDrive1", "identify 1", "plain 1"}},
  };
  // Each case gets fresh readers so no call or answer carries over.
  for (const Case& c : cases) {
    ScriptedReaders readers;
    readers.descriptors = c.descriptors;
    readers.identify = c.identify;
    readers.identify_plain = c.plain;
    EXPECT_EQ(CreatePCGuid(readers).get_disk_serial(), c.serial) << c.name;
    EXPECT_EQ(readers.calls, c.calls) << c.name;
  }
}

// A fixed answer without serial from the plain form ends letter C after drive 0; E's volume device
// then supplies the serial.
TEST(DiskSearch, PlainFormFixedWithoutSerialGivesUpTheLetter) {
  ScriptedReaders readers;
  readers.folder = "E:\\";
  readers.identify_plain[0] = disk(kFixedMedia, "");
  readers.descriptors["\\\\.\\E:"] = disk(kFixedMedia, "FROM-E");
  EXPECT_EQ(CreatePCGuid(readers).get_disk_serial(), "FROM-E");
  const Calls expected{"descriptor \\\\.\\C:", "descriptor \\\\.\\PhysicalDrive0", "identify 0", "plain 0",
                       "descriptor \\\\.\\E:"};
  EXPECT_EQ(readers.calls, expected);
}

// The 45 characters include two leading spaces, which are kept and count toward the 40; a serial
// of exactly 40 comes back whole.
TEST(DiskSearch, LongSerialIsCutTo40) {
  ScriptedReaders readers;
  const std::string serial = "  " + std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefg");  // 45
  ASSERT_EQ(serial.size(), 45u);
  readers.descriptors["\\\\.\\C:"] = disk(kFixedMedia, serial);
  EXPECT_EQ(CreatePCGuid(readers).get_disk_serial(), serial.substr(0, 40));
  // The same readers serve a second CreatePCGuid; only the returned serial is checked, not the
  // accumulated calls.
  readers.descriptors["\\\\.\\C:"] = disk(kFixedMedia, std::string(40, 'S'));
  EXPECT_EQ(CreatePCGuid(readers).get_disk_serial(), std::string(40, 'S'));
}

// With every query failing, get_pc_guid still returns true and each of the four pieces becomes
// "0".
TEST(Fingerprint, EveryQueryFailingLeavesAllFourMarkersWithZero) {
  ScriptedReaders readers;
  readers.folder = "D:\\Apps\\";
  readers.cpuid_answers = false;
  // A listing that failed at its list step, so no adapter can be chosen.
  readers.adapters = AdapterListing(AdapterStep::kList, tarvo::platform::Status(tarvo::platform::kErrorGenFailure, 1));
  std::string guid;
  EXPECT_TRUE(CreatePCGuid(readers).get_pc_guid(guid));
  EXPECT_EQ(guid, "C_0-D_0-M_0-V_0");

  Calls disks = all_drives_of("C");
  const Calls d = all_drives_of("D");
  disks.insert(disks.end(), d.begin(), d.end());
  // Totals only: both letters go through all 16 drives, 98 disk calls, without their order being
  // checked here.
  EXPECT_EQ(filtered(readers.calls, "descriptor").size() + filtered(readers.calls, "identify").size() +
                filtered(readers.calls, "plain").size(),
            disks.size());
  // For each letter the volume device is asked before the root folder.
  const Calls volumes{"volume \\\\.\\C:", "volume C:\\", "volume \\\\.\\D:", "volume D:\\"};
  EXPECT_EQ(filtered(readers.calls, "volume"), volumes);
}

// C_ is leaf 3 EBX, leaf 3 ECX and leaf 1 EAX as eight uppercase hex digits each; D_ is the serial
// as read; M_ is two hex digits per address byte; V_ is the volume serial padded to eight digits.
// The adapters are listed first and cpuid comes next.
TEST(Fingerprint, PiecesInOrderAndLogged) {
  ScriptedReaders readers;
  // Bit 18 set so the CPU piece is produced.
  readers.leaf1_ecx = 1u << 18;
  readers.leaf1_eax = 0x000906EA;
  readers.leaf3_ebx = 0x1234ABCD;
  readers.leaf3_ecx = 0x0000BEEF;
  readers.descriptors["\\\\.\\C:"] = disk(kFixedMedia, "WD-123 X");
  readers.volumes["C:\\"] = 0x00C0FFEE;
  readers.adapter("Ethernet", 6, {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}, true);

  tarvo::test::LogCapture log;
  std::string guid;
  EXPECT_TRUE(CreatePCGuid(readers).get_pc_guid(guid));
  const std::string expected = "C_1234ABCD0000BEEF000906EA-D_WD-123 X-M_001122AABBCC-V_00C0FFEE";
  EXPECT_EQ(guid, expected);
  EXPECT_NE(log.text().find("[DEBUG] CreatePCGuid::get_pc_guid " + expected + "\r\n"), std::string::npos);
  // "\\.\C:" gives no volume serial, so "C:\" is asked and supplies it.
  const Calls order{"adapters", "cpuid", "descriptor \\\\.\\C:", "volume \\\\.\\C:", "volume C:\\"};
  EXPECT_EQ(readers.calls, order);
}

// Only bit 18 of leaf 1 ECX decides: every other bit set gives false and "0". With the bit set the
// text is leaf 3 EBX, leaf 3 ECX, then leaf 1 EAX, e.g. 3, 4 and 0x000906EA give "00000003"
// "00000004" "000906EA". A failing cpuid gives false even with the bit set.
TEST(CpuId, Bit18OfLeaf1EcxDecides) {
  struct Case {
    bool answers;
    std::uint32_t ecx1;
    bool result;
    const char* text;
  } cases[] = {
      {true, 0xFFFBFFFF, false, "0"},  // everything but bit 18
      {true, 1u << 18, true, "0000000300000004000906EA"},
      {false, 1u << 18, false, "0"},  // no answer: the values stay 0
  };
  for (const Case& c : cases) {
    ScriptedReaders readers;
    readers.cpuid_answers = c.answers;
    readers.leaf1_ecx = c.ecx1;
    readers.leaf1_eax = 0x000906EA;
    readers.leaf3_ebx = 3;
    readers.leaf3_ecx = 4;
    // "stale" shows the output is written on every path, failures included.
    std::string cpu = "stale";
    EXPECT_EQ(CreatePCGuid(readers).get_cpu_id(cpu), c.result);
    EXPECT_EQ(cpu, c.text);
  }
}

// Roots are tried as device then folder per letter, C before the program's letter. E.g. folder D
// with only "D:\" answering takes 4 calls and 7 becomes "00000007"; with no answer the result is
// "0" after the same 4.
TEST(VolumeSearch, FirstRootThatAnswers) {
  struct Case {
    const char* folder;
    std::map<std::string, std::uint32_t> volumes;
    std::string serial;
    std::size_t calls;
  } cases[] = {
      {"C:\\", {{"\\\\.\\C:", 0xABCD}, {"C:\\", 1}}, "0000ABCD", 1},
      {"C:\\", {{"C:\\", 0x89ABCDEF}}, "89ABCDEF", 2},
      {"D:\\", {{"D:\\", 0x7}}, "00000007", 4},
      {"D:\\", {}, "0", 4},
  };
  for (const Case& c : cases) {
    ScriptedReaders readers;
    readers.folder = c.folder;
    readers.volumes = c.volumes;
    EXPECT_EQ(CreatePCGuid(readers).get_volume_serial(), c.serial);
    EXPECT_EQ(readers.calls.size(), c.calls);
  }
}

// Only physical adapters count. Type 6 wins over type 71 and, within a type, the later adapter
// replaces the earlier even when its address is empty, which leaves that type without a MAC: an
// empty later type 6 gives "0", while an empty type 6 beside a type 71 falls back to the type 71
// address.
TEST(AdapterChoice, LastPhysicalEthernetElseLastPhysicalWireless) {
  const std::vector<std::uint8_t> a{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  const std::vector<std::uint8_t> b{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x0F};
  const std::vector<std::uint8_t> w{0x9C, 0xB6, 0xD0, 0x01, 0x02, 0x03};
  const std::vector<std::uint8_t> v{0x02, 0x42, 0xAC, 0x11, 0x00, 0x02};
  struct Adapter {
    const char* name;
    int type;
    std::vector<std::uint8_t> address;
    bool physical;
  };
  struct Case {
    const char* name;
    std::vector<Adapter> adapters;
    bool result;
    const char* mac;
  } cases[] = {
      {"virtual only", {{"lo", 6, {}, false}, {"docker0", 6, v, false}, {"vpn", 71, w, false}}, false, "0"},
      {"two Ethernet give the later", {{"eth0", 6, a, true}, {"eth1", 6, b, true}}, true, "AABBCCDDEE0F"},
      {"Ethernet before a later wireless", {{"eth0", 6, a, true}, {"wlan0", 71, w, true}}, true, "001122334455"},
      {"wireless when no physical Ethernet", {{"wlan0", 71, w, true}, {"docker0", 6, v, false}}, true,
       "9CB6D0010203"},
      {"an Ethernet without address leaves wireless", {{"wlan0", 71, w, true}, {"eth0", 6, {}, true}}, true,
       "9CB6D0010203"},
      {"a later empty Ethernet address replaces an earlier one", {{"eth0", 6, a, true}, {"eth1", 6, {}, true}},
       false, "0"},
      {"other types change nothing", {{"ppp0", 23, a, true}, {"tunnel", 131, b, true}}, false, "0"},
  };
  for (const Case& c : cases) {
    ScriptedReaders readers;
    for (const Adapter& adapter : c.adapters) readers.adapter(adapter.name, adapter.type, adapter.address, adapter.physical);
    std::string mac = "stale";
    EXPECT_EQ(CreatePCGuid(readers).get_adapter_mac(mac), c.result) << c.name;
    EXPECT_EQ(mac, c.mac) << c.name;
  }
}

// Every adapter is logged, physical or not. A failure is logged under the call its step names,
// HeapAlloc for the allocate step and GetAdaptersAddresses for the list step, whatever the error
// code.
TEST(AdapterChoice, EachAdapterIsLoggedAndFailuresToo) {
  ScriptedReaders readers;
  readers.adapter("eth0", 6, {0x02, 0xFC, 0x00, 0x00, 0x00, 0x01}, false);
  tarvo::test::LogCapture log;
  std::string mac;
  CreatePCGuid(readers).get_adapter_mac(mac);

  // One set of readers serves all three failures; its listing is replaced each round.
  ScriptedReaders failing;
  // The step names the call, whatever the code: the listing itself may
  // fail for want of memory too.
  const struct {
    AdapterStep step;
    tarvo::platform::ErrorCode code;
    long system_error;
  } failures[] = {
      {AdapterStep::kAllocate, tarvo::platform::kErrorNotEnoughMemory, 8},
      {AdapterStep::kList, tarvo::platform::kErrorGenFailure, 232},
      {AdapterStep::kList, tarvo::platform::kErrorNotEnoughMemory, 14},
  };
  for (const auto& failure : failures) {
    failing.adapters = AdapterListing(failure.step, tarvo::platform::Status(failure.code, failure.system_error));
    EXPECT_FALSE(CreatePCGuid(failing).get_adapter_mac(mac)) << failure.system_error;
  }
  // After the failing calls the output holds "0".
  EXPECT_EQ(mac, "0");

  const std::string text = log.text();
  EXPECT_NE(text.find("[INFO] CreatePCGuid::get_adapter_mac Adapter: name[eth0], mac[02FC00000001], type[6], "
                      "isphysical[0], line["),
            std::string::npos);
  EXPECT_NE(text.find("[ERROR] CreatePCGuid::get_adapter_mac HeapAlloc error[8]\r\n"), std::string::npos);
  EXPECT_NE(text.find("[ERROR] CreatePCGuid::get_adapter_mac GetAdaptersAddresses error[232]\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("[ERROR] CreatePCGuid::get_adapter_mac GetAdaptersAddresses error[14]\r\n"),
            std::string::npos);
  // A list-step failure with the out-of-memory code is still not reported as HeapAlloc.
  EXPECT_EQ(text.find("HeapAlloc error[14]"), std::string::npos);
}

}  // namespace
