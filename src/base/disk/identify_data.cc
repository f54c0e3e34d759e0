/*
 * Turns ATA IDENTIFY data into record fields and builds the SMART command block that asks for it.
 * Output bytes become 16-bit words, and words become text high byte first. The command byte and
 * the drive-head byte are derived from the device map and the drive number.
 */
#include "base/disk/identify_data.h"

namespace {

// White space as the C locale's isspace judges a byte, whatever locale the
// toolkit has set.
bool is_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string identify_words_to_text(const std::uint32_t* words, int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) {
    // Example: word 0x4142 gives 'A' then 'B', as ATA stores each string with its bytes swapped
    // within each word.
    text += static_cast<char>((words[i] >> 8) & 0xFF);
    text += static_cast<char>(words[i] & 0xFF);
  }
  while (text.size() > 1 && is_white_space(text.back())) text.pop_back();
  const std::size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

void parse_identify_data(const std::uint32_t* words, DiskInfo& info) {
  info.serial = identify_words_to_text(words, 10, 19);
  info.revision = identify_words_to_text(words, 23, 26);
  if (words[0] & 0x40) {
    info.media_type = kFixedMedia;
  } else if (words[0] & 0x80) {
    info.media_type = kRemovableMedia;
  }
}

std::uint8_t identify_command_for(std::uint8_t ide_device_map, int drive) {
  return ((ide_device_map >> drive) & 0x10) != 0 ? kIdentifyPacketDevice : kIdentifyDevice;
}

std::uint8_t identify_drive_head(int drive) {
  // Example: drive 3 gives 0xA0 | 0x10 = 0xB0; drive 2 gives 0xA0.
  return static_cast<std::uint8_t>(0xA0 | ((drive & 1) << 4));
}

void fill_identify_command(std::uint8_t* in, std::uint8_t command, int drive) {
  in[0] = 0x00;  // cBufferSize 512, little-endian
  in[1] = 0x02;
  in[2] = 0x00;
  in[3] = 0x00;
  in[4] = 0;     // bFeaturesReg
  in[5] = 1;     // bSectorCountReg
  in[7] = 0;     // bCylLowReg
  in[8] = 0;     // bCylHighReg
  in[9] = identify_drive_head(drive);
  in[10] = command;
  in[12] = static_cast<std::uint8_t>(drive & 0xFF);  // bDriveNumber
}

void identify_words_from_output(const std::uint8_t* out, std::uint32_t* words) {
  const std::uint8_t* data = out + kSendCmdOutHeader;
  for (std::size_t i = 0; i < kIdentifyWords; ++i) {
    // Example: data bytes 0x34 then 0x12 make word 0x1234.
    words[i] = static_cast<std::uint32_t>(data[2 * i]) | (static_cast<std::uint32_t>(data[2 * i + 1]) << 8);
  }
}
