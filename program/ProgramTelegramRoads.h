// The roads of the texts the main frame is handed: a serial telegram goes to
// the telegram decoder as the serial road's (1,0,1), a lobe command to the
// lobe interface while there is one.
#pragma once

#include "app/TelegramRoads.h"
#include "base/RoleLink.h"
#include "outputs/LobeCommands.h"

class CNmeaDecoder;

namespace app {

class CProgramTelegramRoads final : public ITelegramRoads
{
public:
    CProgramTelegramRoads(CNmeaDecoder& decoder, const TRoleLink<ILobeCommands>& lobe)
        : m_decoder(decoder), m_lobe(lobe)
    {}

    void DecodeTelegram(const std::string& text, std::uint64_t received) override;
    void SendLobeCommand(const std::string& command, std::uint64_t time) override;

private:
    CNmeaDecoder& m_decoder;
    const TRoleLink<ILobeCommands>& m_lobe;
};

}  // namespace app
