/*
 * Routes the main frame's texts: a serial telegram goes to the decoder tagged kNmeaFromSerial with
 * its receive time, and a lobe command goes through the lobe role link with its time.
 */
#include "program/ProgramTelegramRoads.h"

#include "sensors/NmeaDecoder.h"

namespace app {

void CProgramTelegramRoads::DecodeTelegram(const std::string& text, std::uint64_t received)
{
    m_decoder.ParseNmeaTelegram(text, received, kNmeaFromSerial);
}

void CProgramTelegramRoads::SendLobeCommand(const std::string& command, std::uint64_t time)
{
    m_lobe->HandleCommand(command, time);
}

}  // namespace app
