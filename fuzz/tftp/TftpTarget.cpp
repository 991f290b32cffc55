// What peers send to the TFTP server, as its poll takes it: each packet (a
// 16-bit size, then its bytes) from one of ten peers (five addresses, two
// ports each: more than the server has slots), with the timer run between
// packets; the server serves a private folder holding one file and one
// subfolder, and writes what four of the five addresses send into a folder
// of its own, files of at most four blocks, six blocks and six files in
// all, three blocks and three files an address.
#include "fuzz/support/FuzzEnvironment.h"
#include "fuzz/support/FuzzInput.h"

#include "transceivers/Tftp.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFuzzEnvironment::Get().ForgetMessageBoxes();
    const std::filesystem::path root = std::filesystem::path(CFuzzEnvironment::Get().Folder()) / "tftp";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "sub");
    std::filesystem::create_directories(root / "received");
    std::ofstream(root / "boot.bin", std::ios::binary) << std::string(1300, 'b');
    CFuzzInput in(data, size);
    CTftp server;
    server.SetRoot(root.string());
    constexpr std::uint32_t kStranger = SocketAddress::kLoopback + 2;
    server.SetWritePolicy({(root / "received").string(), [](std::uint32_t ip) { return ip != kStranger; },
                           4 * CTftp::kBlock, 6 * CTftp::kBlock, 3 * CTftp::kBlock, 6, 3});
    while (!in.Empty()) {
        const std::uint8_t choice = in.Byte();
        if (choice % 8 == 7) {
            server.TimerStep(1 + choice / 8 % 12);
            continue;
        }
        // The poll reads at most one byte more than the longest packet.
        const std::string_view packet = in.Sized().substr(0, CTftp::kPacket + 1);
        // Five addresses, two ports each: each peer holds a transfer of its
        // own, and nine of them take a slot from a silent one.
        const SocketAddress from(SocketAddress::kLoopback + choice % 5,
                                 static_cast<std::uint16_t>(40000 + choice / 5 % 2));
        server.HandlePacket(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size(), from);
    }
    return 0;
}
