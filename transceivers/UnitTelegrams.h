// The telegrams every network unit of the sample-ring family speaks alike.
// Every datagram, both ways, starts with its total length (32-bit) and a
// four-byte code; a shorter code is padded with zero bytes. All numbers are
// little-endian. The types' own telegram files add what is theirs.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace netunit {

using Bytes = std::vector<BYTE>;

constexpr std::uint16_t kUnitPort = 12346;
constexpr std::size_t kMaxReceived = 2008;

// A telegram of the length, its length word and code written, the rest zero.
Bytes Telegram(std::size_t length, const char* code);

// Code of a received datagram ("VA", "RSD#", ...), with trailing zero
// bytes removed; empty when the datagram is shorter than its header.
std::string CodeOf(const BYTE* data, std::size_t size);

Bytes VersionRequest(DWORD token);                     // "VR"   12
Bytes Halt();                                          // "HD"    8
Bytes HaltClear();                                     // "HC"   16
Bytes StatusRequest();                                 // "DCSR"  8
Bytes Trigger(bool external, DWORD samplesRequested);  // "TE"/"TI" 16

}  // namespace netunit
