#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/disk/disk_info.h"

// The ATA IDENTIFY data and the SMART command blocks that ask for it, in the
// Windows layouts (SENDCMDINPARAMS, SENDCMDOUTPARAMS). Pure; any thread.

constexpr std::size_t kIdentifyWords = 256;
constexpr std::size_t kSendCmdInSize = 33;        // SENDCMDINPARAMS
constexpr std::size_t kSendCmdOutHeader = 16;     // SENDCMDOUTPARAMS before its data
constexpr std::size_t kIdentifyOutSize = 16 + 512;
constexpr std::uint8_t kIdentifyDevice = 0xEC;
constexpr std::uint8_t kIdentifyPacketDevice = 0xA1;

// Words first..last as text, each word's high byte first. Trailing white
// space goes, but never the first byte; the text ends at its first zero.
std::string identify_words_to_text(const std::uint32_t* words, int first, int last);

// Serial (words 10-19), revision (23-26) and the media type from word 0:
// bit 6 fixed, else bit 7 removable, else left as it was.
void parse_identify_data(const std::uint32_t* words, DiskInfo& info);

// IDENTIFY PACKET DEVICE when the GETVERSIONINPARAMS device map marks drive
// n as ATAPI, else IDENTIFY DEVICE.
std::uint8_t identify_command_for(std::uint8_t ide_device_map, int drive);

// The task file's drive-head byte: 0xA0, with bit 4 set for an odd drive.
std::uint8_t identify_drive_head(int drive);

// Fills a zeroed SENDCMDINPARAMS (kSendCmdInSize bytes) for an IDENTIFY of
// drive n with the given command; the bytes not named stay as they are.
void fill_identify_command(std::uint8_t* in, std::uint8_t command, int drive);

// The 256 IDENTIFY words after a SENDCMDOUTPARAMS header, each widened to
// 32 bits. out holds at least kIdentifyOutSize bytes.
void identify_words_from_output(const std::uint8_t* out, std::uint32_t* words);
