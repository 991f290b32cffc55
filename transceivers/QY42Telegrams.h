// Telegrams between the program and a QY42 unit. Every datagram, both ways,
// starts with its total length (32-bit) and a four-byte code; a two-letter
// code is padded with two zero bytes. All numbers are little-endian.
//
// The builders return the exact bytes sent; the readers check every length
// before they touch a field, since a datagram from the wire may be short.
#pragma once

#include "platform/WinTypes.h"
#include "transceivers/UnitTelegrams.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qy42 {

using netunit::Bytes;

using netunit::kMaxReceived;
using netunit::kUnitPort;

using netunit::CodeOf;

// --- sent to the unit -------------------------------------------------
using netunit::Halt;
using netunit::HaltClear;
using netunit::VersionRequest;
Bytes ReceiveConfigure();  // "RC#"  52
Bytes SetupComplete();     // "TC"   28
using netunit::StatusRequest;
Bytes InterfaceConfigure(int channelDigit);  // "FPA0" 16
using netunit::Trigger;

struct TransmitSettings
{
    BYTE channel = 0;
    float amplitude = 0.0f;
    float effectivePulseLength = 0.0f;
    float frequencyValue = 0.0f;
    float sweepValue = 0.0f;
};
Bytes TransmitParameters(const TransmitSettings& s);          // "TSP#" 80
Bytes PulseConfigure(float channelValue, float pulseLength);  // "TPC" 28

// --- received from the unit -------------------------------------------
struct Information
{
    DWORD type = 0;
    DWORD number = 0;
    std::string text;
};
// "INFO": 8 type, 12 number, 16 text (NUL-terminated, or cut at the end).
std::optional<Information> ReadInformation(const BYTE* data, std::size_t size);

struct VersionAnswer
{
    bool refused = false;  // bit 1 of the byte at 16
    std::string version;   // from 44
};
std::optional<VersionAnswer> ReadVersionAnswer(const BYTE* data, std::size_t size);

struct AuxiliaryInput
{
    DWORD sampleNumber = 0;
    BYTE flags = 0;
    float motion[3] = {};
    float thermistorOhms = 0.0f;
};
// "ACI": 8 sample number, 12 flags, 16/20/24 motion, 28 resistance.
std::optional<AuxiliaryInput> ReadAuxiliaryInput(const BYTE* data, std::size_t size);

}  // namespace qy42
