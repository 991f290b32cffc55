// Where the texts the main frame is handed go on: a serial telegram
// (WM_ES_TELEGRAM) to the telegram decoder, a lobe command (0x479) to the
// lobe interface.
#pragma once

#include <cstdint>
#include <string>

namespace app {

class ITelegramRoads
{
public:
    virtual ~ITelegramRoads() = default;
    virtual void DecodeTelegram(const std::string& text, std::uint64_t received) = 0;
    virtual void SendLobeCommand(const std::string& command, std::uint64_t time) = 0;
};

// No decoder and no lobe interface: the texts go nowhere.
class CNoTelegramRoads final : public ITelegramRoads
{
public:
    void DecodeTelegram(const std::string&, std::uint64_t) override {}
    void SendLobeCommand(const std::string&, std::uint64_t) override {}
};

}  // namespace app
