// The disk readers build and read the blocks of the device queries as bytes;
// here they meet the structures of this build's Windows headers (32-bit or
// 64-bit), which the system fills and reads.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "base/disk/identify_data.h"
#include "base/disk/storage_descriptor.h"

namespace {

// The byte builders must agree with the structures of this build's own headers: sizes and offsets
// are compared first, then every filled command is read back through the real SENDCMDINPARAMS.
TEST(Win32DeviceLayouts, IdentifyBlocksAreTheSystemsStructures) {
  EXPECT_EQ(sizeof(SENDCMDINPARAMS), kSendCmdInSize);
  EXPECT_EQ(offsetof(SENDCMDOUTPARAMS, bBuffer), kSendCmdOutHeader);
  // The output block is the header up to bBuffer plus one IDENTIFY_BUFFER_SIZE answer; a different
  // constant would make the reader stop short of the data or run past it.
  EXPECT_EQ(kIdentifyOutSize, offsetof(SENDCMDOUTPARAMS, bBuffer) + IDENTIFY_BUFFER_SIZE);
  // Drives 0 to 3 give both parities twice: the head register is checked against 0xA0 for even
  // drives and 0xB0 for odd ones, so drives 1 and 3 must both give 0xB0.
  for (int drive : {0, 1, 2, 3}) {
    for (std::uint8_t command : {kIdentifyDevice, kIdentifyPacketDevice}) {
      std::uint8_t bytes[kSendCmdInSize] = {};
      fill_identify_command(bytes, command, drive);
      SENDCMDINPARAMS in;
      // Copied rather than cast, so the byte array need not meet the structure's alignment.
      std::memcpy(&in, bytes, sizeof(in));
      EXPECT_EQ(in.cBufferSize, static_cast<DWORD>(IDENTIFY_BUFFER_SIZE)) << drive;
      EXPECT_EQ(in.irDriveRegs.bCommandReg, command) << drive;
      EXPECT_EQ(in.irDriveRegs.bSectorCountReg, 1) << drive;
      EXPECT_EQ(in.irDriveRegs.bDriveHeadReg, (drive & 1) != 0 ? 0xB0 : 0xA0) << drive;
      EXPECT_EQ(in.bDriveNumber, drive);
    }
  }

  // Each word is written through the system structure, at the place the system would fill, and
  // word i holds 0x0101 * i + 0x4000 (word 0 is 0x4000, word 1 is 0x4101), so a reader that is off
  // by a word or swaps the bytes fails.
  std::vector<std::uint8_t> out(kIdentifyOutSize, 0);
  auto* answer = reinterpret_cast<SENDCMDOUTPARAMS*>(out.data());
  for (std::size_t i = 0; i < kIdentifyWords; ++i) {
    const auto word = static_cast<std::uint16_t>(0x0101 * i + 0x4000);
    std::memcpy(answer->bBuffer + 2 * i, &word, 2);
  }
  // The 32-bit slots must each hold only the 16-bit word, zero-extended; both sides use the same
  // cast to 16 bits.
  std::uint32_t words[kIdentifyWords] = {};
  identify_words_from_output(out.data(), words);
  for (std::size_t i = 0; i < kIdentifyWords; ++i) {
    ASSERT_EQ(words[i], static_cast<std::uint16_t>(0x0101 * i + 0x4000)) << "word " << i;
  }
}

// The offsets are set through the structure's own members, so the reader must look for them where
// this build's header puts them; each text is copied to its offset in the zeroed buffer, and the
// zeros after it end it.
TEST(Win32DeviceLayouts, TheStorageDescriptorIsReadAtTheSystemsOffsets) {
  std::vector<std::uint8_t> buffer(512, 0);
  auto* descriptor = reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(buffer.data());
  const struct {
    DWORD STORAGE_DEVICE_DESCRIPTOR::*offset;
    DWORD at;
    const char* text;
  } fields[] = {
      {&STORAGE_DEVICE_DESCRIPTOR::VendorIdOffset, 100, "VENDOR"},
      {&STORAGE_DEVICE_DESCRIPTOR::ProductIdOffset, 200, "PRODUCT"},
      {&STORAGE_DEVICE_DESCRIPTOR::ProductRevisionOffset, 300, "1.0"},
      {&STORAGE_DEVICE_DESCRIPTOR::SerialNumberOffset, 400, "  SERIAL"},
  };
  for (const auto& field : fields) {
    descriptor->*field.offset = field.at;
    std::memcpy(buffer.data() + field.at, field.text, std::strlen(field.text));
  }
  DiskInfo info;
  read_storage_descriptor(buffer.data(), buffer.size(), info);
  EXPECT_EQ(info.vendor, "VENDOR");
  EXPECT_EQ(info.product, "PRODUCT");
  EXPECT_EQ(info.revision, "1.0");
  // The serial's leading blanks come back as stored.
  EXPECT_EQ(info.serial, "  SERIAL");
}

}  // namespace
