#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "base/disk/disk_readers.h"
#include "base/disk/identify_data.h"

namespace {

using Output = std::array<std::uint8_t, kIdentifyOutSize>;

// A SENDCMDOUTPARAMS as a drive fills it: the 16-byte header, then the
// sector of little-endian words. Text words carry their first character in
// the high byte, so in the raw bytes each pair of characters is swapped.
Output output_with(std::uint16_t word0, const std::string& raw_serial, const std::string& raw_revision) {
  Output out{};
  out[0] = 0x00;
  out[1] = 0x02;
  std::uint8_t* sector = out.data() + kSendCmdOutHeader;
  sector[0] = static_cast<std::uint8_t>(word0 & 0xFF);
  sector[1] = static_cast<std::uint8_t>(word0 >> 8);
  std::memcpy(sector + 20, raw_serial.data(), raw_serial.size());
  std::memcpy(sector + 46, raw_revision.data(), raw_revision.size());
  return out;
}

// Swaps each pair of characters: reading text to drive bytes and back.
std::string swapped(std::string text) {
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) std::swap(text[i], text[i + 1]);
  return text;
}

DiskInfo parse(const Output& out) {
  std::uint32_t words[kIdentifyWords];
  identify_words_from_output(out.data(), words);
  DiskInfo info;
  parse_identify_data(words, info);
  return info;
}

TEST(IdentifyData, DriveBytesGiveSerialRevisionAndMedia) {
  // "  S4EWNX0N123456    " and "1.0A    " as the drive sends them.
  const Output out = output_with(0x0C5A, "  4SWEXNN0214365    ", ".1A0    ");
  const DiskInfo info = parse(out);
  EXPECT_EQ(info.serial, "  S4EWNX0N123456");
  EXPECT_EQ(info.revision, "1.0A");
  EXPECT_EQ(info.media_type, kFixedMedia);
  EXPECT_TRUE(info.product.empty());
  EXPECT_TRUE(info.vendor.empty());
}

TEST(IdentifyData, SerialTextRules) {
  struct Case {
    std::string serial;  // the 20 bytes in reading order
    std::string expected;
  } cases[] = {
      {"  S4EWNX0N123456    ", "  S4EWNX0N123456"},
      {std::string(20, ' '), " "},  // the first byte always stays
      {"WD-WCC4E1234567\t\n\v\f\r", "WD-WCC4E1234567"},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
      {std::string("SER") + std::string(17, '\0'), "SER"},
      // Trimming stops at the zero, so blanks before it stay.
      {std::string("AB  ") + std::string(16, '\0'), "AB  "},
      {std::string(20, '\0'), ""},
      // Only the C locale's white space goes; 0xA0 is none.
      {"S" + std::string(19, '\xA0'), "S" + std::string(19, '\xA0')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(output_with(0x0040, swapped(c.serial), "")).serial, c.expected)
        << "serial bytes: " << c.serial;
  }
}

TEST(IdentifyData, WordsToTextOverAnyRange) {
  std::uint32_t words[kIdentifyWords] = {};
  words[27] = 0x4142;    // "AB"
  words[28] = 0x2000;    // " " then a zero
  words[29] = 0x1234'4344;  // bits above the word are not the drive's
  EXPECT_EQ(identify_words_to_text(words, 27, 27), "AB");
  EXPECT_EQ(identify_words_to_text(words, 27, 28), "AB ");
  EXPECT_EQ(identify_words_to_text(words, 29, 29), "CD");
}

TEST(IdentifyData, MediaTypeFromWordZero) {
  struct Case {
    std::uint16_t word0;
    std::int32_t before;
    std::int32_t expected;
  } cases[] = {
      {0x0040, kMediaUnknown, kFixedMedia},
      {0x0080, kMediaUnknown, kRemovableMedia},
      {0x00C0, kMediaUnknown, kFixedMedia},  // fixed wins
      {0x848A, kMediaUnknown, kRemovableMedia},
      {0x0000, kMediaUnknown, kMediaUnknown},
      {0x8000, kRemovableMedia, kRemovableMedia},  // neither bit: left as it was
  };
  for (const Case& c : cases) {
    std::uint32_t words[kIdentifyWords] = {};
    words[0] = c.word0;
    DiskInfo info;
    info.media_type = c.before;
    parse_identify_data(words, info);
    EXPECT_EQ(info.media_type, c.expected) << std::hex << c.word0;
  }
}

TEST(IdentifyData, CommandChoiceAndDriveHead) {
  struct Case {
    std::uint8_t device_map;
    int drive;
    std::uint8_t command;
    std::uint8_t drive_head;
  } cases[] = {
      {0x01, 0, 0xEC, 0xA0}, {0x03, 1, 0xEC, 0xB0}, {0x05, 2, 0xEC, 0xA0}, {0x0F, 3, 0xEC, 0xB0},
      {0x10, 0, 0xA1, 0xA0}, {0x20, 1, 0xA1, 0xB0}, {0x40, 2, 0xA1, 0xA0}, {0x10, 1, 0xEC, 0xB0},
      {0x01, 15, 0xEC, 0xB0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(identify_command_for(c.device_map, c.drive), c.command) << c.drive;
    EXPECT_EQ(identify_drive_head(c.drive), c.drive_head) << c.drive;
  }
}

TEST(IdentifyData, CommandBlockBytes) {
  std::uint8_t in[kSendCmdInSize] = {};
  fill_identify_command(in, 0xEC, 1);
  const std::uint8_t expected[kSendCmdInSize] = {
      0x00, 0x02, 0x00, 0x00,                          // cBufferSize 512
      0x00, 0x01, 0x00, 0x00, 0x00, 0xB0, 0xEC, 0x00,  // features, count, number, cyl, head, command
      0x01, 0x00, 0x00, 0x00,                          // bDriveNumber, reserved
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // dwReserved
      0x00,                                            // bBuffer
  };
  EXPECT_EQ(0, std::memcmp(in, expected, sizeof(in)));

  std::uint8_t packet[kSendCmdInSize] = {};
  fill_identify_command(packet, 0xA1, 258);
  EXPECT_EQ(packet[9], 0xA0);
  EXPECT_EQ(packet[10], 0xA1);
  EXPECT_EQ(packet[12], 0x02);  // the drive number's low byte
}

TEST(IdentifyData, PhysicalDrivePaths) {
  EXPECT_EQ(physical_drive_path(0), "\\\\.\\PhysicalDrive0");
  EXPECT_EQ(physical_drive_path(15), "\\\\.\\PhysicalDrive15");
}

}  // namespace
