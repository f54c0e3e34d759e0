/*
 * Builds a fake sysfs tree under a temporary root and checks how the disk readers number and
 * describe drives. query_storage_descriptor turns a "\\.\PhysicalDriveN" name into the Nth whole
 * disk of sys/block in name order, skipping loop, RAM, zram and device-mapper entries. It fills
 * serial, vendor, product, revision and media type from the files it finds. smart_identify needs
 * device nodes, and a separate test follows ATA identity data from the kernel layout to parsed
 * fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/disk/disk_readers.h"
#include "base/disk/identify_data.h"
#include "base/platform/posix/ata_identity_posix.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tarvo::test::TempDir;
using tarvo::test::write_file;

// A device tree laid out like the kernel's: sys/block holds whole disks,
// some of them (loop, RAM, device mapper) standing for no hardware.
class DiskFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    disk("vda", "0", {{"serial", "BHYVE-0A1B-2C3D"}});
    disk("sda", "0",
         {{"device/vendor", "ATA     \n"},
          {"device/model", "WDC WD10EZEX-00B\n"},
          {"device/rev", "1A01\n"},
          {"device/vpd_pg80", std::string("\x00\x80\x00\x14", 4) + "     WD-WCC6Y1234567"}});
    // Trailing spaces survive while the newline is dropped, as the expected serial shows.
    disk("nvme0n1", "0", {{"device/serial", "S4EWNX0N123456      \n"}});
    disk("sdb", "1", {{"device/vendor", "Generic\n"}, {"device/model", "USB Flash\n"}, {"serial", "USB0001\n"}});
    disk("sr0", "1", {{"device/type", "5\n"}});
    disk("sdc", "0", {});  // a disk that reports no serial
    // Without a removable file the disk still takes a number, but the query gives no answer for
    // it.
    disk("sdd", "", {});   // and one that does not say whether it is removable
    disk("loop0", "0", {{"serial", "LOOP"}});
    disk("ram0", "0", {});
    disk("zram0", "0", {});
    disk("dm-0", "0", {});
    // Entries of sys/block are links into sys/devices.
    fs::create_directories(root.file("sys/devices/pci0000:00/0000:00:17.0/block/sde"));
    write_file(root.file("sys/devices/pci0000:00/0000:00:17.0/block/sde/removable"), "0\n");
    write_file(root.file("sys/devices/pci0000:00/0000:00:17.0/block/sde/serial"), "LINKED\n");
    // A link in sys/block counts like a directory, so sde is numbered between sdd and sr0.
    fs::create_directory_symlink("../devices/pci0000:00/0000:00:17.0/block/sde", root.file("sys/block/sde"));
  }

  void disk(const std::string& name, const std::string& removable,
            std::initializer_list<std::pair<std::string, std::string>> files) {
    const std::string dir = "sys/block/" + name + "/";
    fs::create_directories(root.file(dir));
    // An empty removable argument writes no file, standing for a disk that does not say.
    if (!removable.empty()) write_file(root.file(dir + "removable"), removable + "\n");
    for (const auto& [file, bytes] : files) write_file(root.file(dir + file), bytes);
  }

  DiskInfo query(int drive, bool* answered) {
    DiskInfo info;
    *answered = query_storage_descriptor(physical_drive_path(drive), info, root.path());
    return info;
  }

  TempDir root;
};

TEST_F(DiskFixture, PhysicalDrivesInNameOrderWithTheirDescriptors) {
  // nvme0n1 sda sdb sdc sdd sde sr0 vda: loop, ram, zram and dm left out.
  struct Case {
    int drive;
    bool answered;
    std::int32_t media_type;
    const char* serial;
    const char* vendor;
    const char* product;
    const char* revision;
  } cases[] = {
      {0, true, kFixedMedia, "S4EWNX0N123456      ", "", "", ""},
      {1, true, kFixedMedia, "     WD-WCC6Y1234567", "ATA     ", "WDC WD10EZEX-00B", "1A01"},
      {2, true, kRemovableMedia, "USB0001", "Generic", "USB Flash", ""},
      {3, true, kFixedMedia, "", "", "", ""},  // no serial: offset 0, still an answer
      {4, false, kMediaUnknown, "", "", "", ""},
      {5, true, kFixedMedia, "LINKED", "", "", ""},
      {6, true, kRemovableMedia, "", "", "", ""},
      {7, true, kFixedMedia, "BHYVE-0A1B-2C3D", "", "", ""},
      {8, false, kMediaUnknown, "", "", "", ""},
      {15, false, kMediaUnknown, "", "", "", ""},
  };
  // Indexes 8 and 15 are past the eight counted disks. device_path is filled even then, and media
  // type stays unknown whenever there is no answer.
  for (const Case& c : cases) {
    bool answered = false;
    const DiskInfo info = query(c.drive, &answered);
    SCOPED_TRACE(c.drive);
    EXPECT_EQ(answered, c.answered);
    EXPECT_EQ(info.device_path, physical_drive_path(c.drive));
    EXPECT_EQ(info.media_type, c.media_type);
    EXPECT_EQ(info.serial, c.serial);
    EXPECT_EQ(info.vendor, c.vendor);
    EXPECT_EQ(info.product, c.product);
    EXPECT_EQ(info.revision, c.revision);
  }
}

TEST_F(DiskFixture, IdentifyWithoutADeviceNodeIsNoAnswer) {
  // The fixture has no dev/ folder, like a user without rights to the disks.
  DiskInfo info;
  info.serial = "earlier";
  info.media_type = kFixedMedia;
  // Failure still resets the record: the earlier serial and media type are cleared and the drive
  // path is written.
  EXPECT_FALSE(smart_identify(1, info, root.path()));
  EXPECT_EQ(info.device_path, "\\\\.\\PhysicalDrive1");
  EXPECT_EQ(info.serial, "");
  EXPECT_EQ(info.media_type, kMediaUnknown);
  EXPECT_FALSE(smart_identify_plain(1, info, root.path()));
  EXPECT_EQ(info.device_path, "\\\\.\\PhysicalDrive1");
  EXPECT_EQ(info.media_type, kMediaUnknown);
}

TEST_F(DiskFixture, NamesThatStandForNoDevice) {
  // Rejected names: other prefixes, a missing or non-digit number, signs, spaces, trailing letters
  // and four digits. device_path keeps the name given.
  for (const char* path : {"\\\\.\\Q:", "\\\\.\\PhysicalDrive", "\\\\.\\PhysicalDriveX", "C:\\", "sda",
                           "\\\\.\\PhysicalDrive-1", "\\\\.\\PhysicalDrive+1", "\\\\.\\PhysicalDrive 1",
                           "\\\\.\\PhysicalDrive1x", "\\\\.\\PhysicalDrive0001"}) {
    DiskInfo info;
    EXPECT_FALSE(query_storage_descriptor(path, info, root.path())) << path;
    EXPECT_EQ(info.device_path, path);
  }
  // Up to three digits, leading zeros included, name the drive they count.
  DiskInfo info;
  EXPECT_TRUE(query_storage_descriptor("\\\\.\\PhysicalDrive001", info, root.path()));
  EXPECT_EQ(info.serial, "     WD-WCC6Y1234567");
}

// The kernel gives numbers as little-endian 16-bit words and text in reading order, while the
// drive layout stores each text byte pair swapped. The conversion writes that layout after the
// command output header so the shared parser can read it.
TEST(AtaIdentity, KernelLayoutBecomesTheDriveLayout) {
  // HDIO_GET_IDENTITY: numbers little-endian, texts in reading order.
  std::uint8_t identity[tarvo::platform::posix::kIdentifySectorSize] = {};
  identity[0] = 0x5A;  // word 0 = 0x0C5A
  identity[1] = 0x0C;
  std::memcpy(identity + 20, "WD-WCC6Y1234567     ", 20);
  std::memcpy(identity + 46, "01.01A01", 8);
  std::memcpy(identity + 54, "WDC WD10EZEX-00BN5A0", 20);
  identity[120] = 0x34;  // word 60, a number
  identity[121] = 0x12;

  std::uint8_t out[kIdentifyOutSize] = {};
  tarvo::platform::posix::identity_to_identify_sector(identity, out + kSendCmdOutHeader);
  EXPECT_EQ(0, std::memcmp(out + kSendCmdOutHeader + 20, "DWW-CCY6214365 7    ", 20));  // pairs swapped
  std::uint32_t words[kIdentifyWords];
  identify_words_from_output(out, words);
  // Serial (bytes 20 to 39) and revision (46 to 53) come back unswapped, with the serial's
  // trailing spaces trimmed. The span of words 27 to 36 covers the 20 model bytes written at 54.
  // Word 60 keeps its numeric value.
  DiskInfo info;
  parse_identify_data(words, info);
  EXPECT_EQ(info.serial, "WD-WCC6Y1234567");
  EXPECT_EQ(info.revision, "01.01A01");
  EXPECT_EQ(info.media_type, kFixedMedia);
  EXPECT_EQ(identify_words_to_text(words, 27, 36), "WDC WD10EZEX-00BN5A0");
  EXPECT_EQ(words[60], 0x1234u);
}

}  // namespace
