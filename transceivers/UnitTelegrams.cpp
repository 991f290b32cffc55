/*
 * Builds the shared fixed-length telegrams as zero-filled buffers with the length word and code at
 * the front, and reads the code back out of received datagrams.
 */
#include "transceivers/UnitTelegrams.h"

#include "platform/ByteWriter.h"

#include <cstring>

namespace netunit {

Bytes Telegram(std::size_t length, const char* code)
{
    Bytes d(length, 0);
    CByteWriter w(d);
    w.U32(0, static_cast<DWORD>(length));
    // strnlen caps the code at four bytes: "DCSR" fills the field, while "HD" leaves two zero
    // bytes.
    w.Bytes(4, code, strnlen(code, 4));
    return d;
}

std::string CodeOf(const BYTE* data, std::size_t size)
{
    if (data == nullptr || size < 8)
        return {};
    // Bytes 4 to 7 hold the code, so "VA\0\0" trims to "VA".
    std::string code(reinterpret_cast<const char*>(data + 4), 4);
    while (!code.empty() && code.back() == '\0')
        code.pop_back();
    return code;
}

Bytes VersionRequest(DWORD token)
{
    Bytes d = Telegram(12, "VR");
    CByteWriter(d).U32(8, token);
    return d;
}

Bytes Halt()
{
    return Telegram(8, "HD");
}

Bytes HaltClear()
{
    return Telegram(16, "HC");
}

Bytes StatusRequest()
{
    return Telegram(8, "DCSR");
}

Bytes Trigger(bool external, DWORD samplesRequested)
{
    Bytes d = Telegram(16, external ? "TE" : "TI");
    CByteWriter(d).U32(8, samplesRequested);
    return d;
}

}  // namespace netunit
