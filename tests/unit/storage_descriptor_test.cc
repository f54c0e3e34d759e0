#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/disk/storage_descriptor.h"

namespace {

void put_u32(std::vector<std::uint8_t>& buffer, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) buffer[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put_text(std::vector<std::uint8_t>& buffer, std::size_t at, const std::string& text) {
  std::memcpy(buffer.data() + at, text.data(), text.size());
}

// A STORAGE_DEVICE_DESCRIPTOR as the property query leaves it in the
// reader's zeroed buffer: 40 header bytes, then the texts.
std::vector<std::uint8_t> descriptor(std::uint32_t vendor, std::uint32_t product, std::uint32_t revision,
                                     std::uint32_t serial) {
  std::vector<std::uint8_t> buffer(kStorageAnswerSize, 0);
  put_u32(buffer, 0, 40);
  put_u32(buffer, 4, 200);
  put_u32(buffer, 12, vendor);
  put_u32(buffer, 16, product);
  put_u32(buffer, 20, revision);
  put_u32(buffer, 24, serial);
  put_text(buffer, 40, "ATA     ");
  put_text(buffer, 49, "Samsung SSD 860 EVO 500GB");
  put_text(buffer, 75, "RVT04B6Q");
  put_text(buffer, 84, "      S3Z9NB0K123456X");
  return buffer;
}

TEST(StorageDescriptor, TextsByOffsetAsTheyAre) {
  const std::vector<std::uint8_t> buffer = descriptor(40, 49, 75, 84);
  DiskInfo info;
  read_storage_descriptor(buffer.data(), buffer.size(), info);
  EXPECT_EQ(info.vendor, "ATA     ");
  EXPECT_EQ(info.product, "Samsung SSD 860 EVO 500GB");
  EXPECT_EQ(info.revision, "RVT04B6Q");
  EXPECT_EQ(info.serial, "      S3Z9NB0K123456X");  // leading blanks kept
}

TEST(StorageDescriptor, OffsetZeroOrOutsideLeavesTheFieldEmpty) {
  const std::vector<std::uint8_t> buffer = descriptor(40, 0, kStorageAnswerSize, 0);
  DiskInfo info;
  info.serial = "earlier";
  read_storage_descriptor(buffer.data(), buffer.size(), info);
  EXPECT_EQ(info.vendor, "ATA     ");
  EXPECT_EQ(info.product, "");
  EXPECT_EQ(info.revision, "");
  EXPECT_EQ(info.serial, "");
}

TEST(StorageDescriptor, TextsNeverReadPastTheBuffer) {
  std::vector<std::uint8_t> buffer = descriptor(0, 0, 0, 60);
  std::memset(buffer.data() + 60, 'Z', 8);
  DiskInfo info;
  read_storage_descriptor(buffer.data(), 64, info);
  EXPECT_EQ(info.serial, "ZZZZ");
  read_storage_descriptor(buffer.data(), 20, info);  // too short for the serial's offset field
  EXPECT_EQ(info.serial, "");
}

TEST(StorageDescriptor, MediaSerialData) {
  std::vector<std::uint8_t> buffer(64, 0);
  put_u32(buffer, 0, 6);
  put_text(buffer, 16, "ABCDEFGH");
  EXPECT_EQ(read_media_serial(buffer.data(), buffer.size()), "ABCDEF");
  put_u32(buffer, 0, 1000);
  EXPECT_EQ(read_media_serial(buffer.data(), 20), "ABCD");
  EXPECT_EQ(read_media_serial(buffer.data(), buffer.size()), "ABCDEFGH");  // ends at the zero
  EXPECT_EQ(read_media_serial(buffer.data(), 8), "");
}

}  // namespace
