#include "outputs/QYNetPort.h"

#include "base/StringHelpers.h"
#include "platform/FileTime.h"
#include "platform/ThreadName.h"

#include <optional>

namespace {

// How often the reader looks at the quiet of open casts' senders.
constexpr int kQuietLookMs = 1000;

}  // namespace

CQYNetPort::~CQYNetPort()
{
    Close();
}

bool CQYNetPort::Create(std::uint16_t port, std::uint32_t address)
{
    Close();
    if (!m_socket.Create(CSocket::Udp) || !m_socket.Bind(SocketAddress(address, port))) {
        m_socket.Close();
        return false;
    }
    return true;
}

void CQYNetPort::StartReader()
{
    if (!m_socket.IsOpen() || m_reader.joinable())
        return;
    m_reader = std::thread([this] {
        SetCurrentThreadName("qynet-rx");
        for (;;) {
            // While a cast is open, its sender's quiet is looked at a few
            // times a quiet spell.
            const int r = m_socket.WaitReadable(m_casts.IsGathering() ? kQuietLookMs : -1);
            if (r == CSocket::kStopped || r == CSocket::kError)
                return;
            if (r == CSocket::kTimeout)
                FinishQuietCasts();
            else
                OnReceive(0);
        }
    });
}

void CQYNetPort::Close()
{
    m_socket.Stop();
    if (m_reader.joinable())
        m_reader.join();
    m_socket.Close();
    m_socket.ResetStop();
}

bool CQYNetPort::OnReceive(int timeoutMs)
{
    const std::uint64_t received = CFileTime::Now();
    SocketAddress from;
    const int n = m_socket.ReceiveFrom(m_receive.data(), kReceiveBuffer, &from, timeoutMs);
    if (n <= 0)
        return false;
    OnDatagram(std::string(m_receive.data(), static_cast<std::size_t>(n)), received, from.ip);
    return true;
}

void CQYNetPort::OnDatagram(const std::string& text, std::uint64_t received, std::uint32_t sender)
{
    FinishQuietCasts();
    if (m_links.replay->IsReplaying())
        return;
    if (!ParseSvpDatagram(text, sender))
        m_links.telegrams->ParseNmeaTelegram(text, received, kNmeaFromNetwork);
}

int CQYNetPort::Import(int format, const std::string& text, std::uint32_t sender)
{
    m_profile.Clear();
    const int points = m_profile.Import(format, text);
    if (points <= 0)
        return 0;
    return m_profiles.Push(m_profile, sender) ? 1 : 0;
}

int CQYNetPort::ParseSvpDatagram(const std::string& text, std::uint32_t sender)
{
    // A whole profile in one datagram: "SV,<count>,<depth>,<velocity>,..."
    // It leaves a cast being gathered, maybe the same sender's, as it was.
    if (GetField(text, ",", 0) == "SV")
        return Import(CSvpProfile::FormatZelvarA, text + "\r\n", sender);
    // Other profiles come in pieces, gathered per sender.
    const std::optional<CSvpCastPieces::SCast> ended = m_casts.Take(text, sender, m_now());
    return ended ? Import(ended->format, ended->text, sender) : 0;
}

void CQYNetPort::FinishQuietCasts()
{
    if (!m_casts.IsGathering())
        return;
    // Nothing is taken while a recording is replayed.
    const bool replaying = m_links.replay->IsReplaying();
    for (const CSvpCastPieces::SCast& cast : m_casts.TakeQuiet(m_now()))
        if (!replaying)
            Import(cast.format, cast.text, cast.sender);
}
