/*
 * Feeds a serial line with sensor sentences at a set rate, optionally misbehaving on purpose, and
 * optionally listens on the same line. Run repeats a round, a probe line when a probe is
 * configured and then the encoded sentences of each configured kind, in the chosen mode. A second
 * thread in ReadLoop reads what comes back, hands each chunk to the probe through Answer and
 * decodes depth telegrams line by line. m_stop ends both loops, m_writeLock keeps the two threads'
 * writes from mixing and m_probeLock guards the probe both threads use. Open sets the m_fd that
 * these loops use.
 */
#include "sim/sensors/SensorSimulator.h"

#include "sim/support/SimSerialLine.h"

#include "platform/FileTime.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace zv::sim {

namespace {

// Length of the run of 'A's that LongLine mode sends as one line.
constexpr std::size_t kLongLine = 5000;

}  // namespace

CSensorSimulator::CSensorSimulator(Settings settings) : m_settings(std::move(settings))
{
    if (m_settings.probe)
        m_probe.emplace(*m_settings.probe);
}

CSensorSimulator::~CSensorSimulator()
{
    // Stop is set first so the reader thread's loop ends and the join returns.
    m_stop = true;
    if (m_reader.joinable())
        m_reader.join();
    // A descriptor handed in through the settings stays open; only one that Open opened is closed.
    if (m_fd >= 0 && m_ownsFd)
        ::close(m_fd);
}

// An unknown name returns false and leaves mode unchanged.
bool CSensorSimulator::ParseMode(const std::string& name, Mode& mode)
{
    static const std::pair<const char*, Mode> kModes[] = {
        {"rate", Mode::Rate},     {"flood", Mode::Flood}, {"garbage", Mode::Garbage}, {"nul", Mode::Nul},
        {"long", Mode::LongLine}, {"half", Mode::Half},   {"silence", Mode::Silence},
    };
    for (const auto& [text, m] : kModes)
        if (name == text) {
            mode = m;
            return true;
        }
    return false;
}

bool CSensorSimulator::Open(std::string& error)
{
    if (m_settings.fd >= 0) {
        m_fd = m_settings.fd;
        return true;
    }
    m_ownsFd = true;
    m_fd = CSimSerialLine::OpenRaw(m_settings.port, m_settings.baud, error);
    return m_fd >= 0;
}

// Waits in slices of at most 20 ms so a stop is seen quickly; zero or negative seconds return at
// once. The result is false once stopping.
bool CSensorSimulator::Sleep(double seconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!m_stop.load() && Clock::now() < until)
        std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(20)));
    return !m_stop.load();
}

void CSensorSimulator::Write(const std::string& bytes)
{
    if (bytes.empty())
        return;
    // The bytes leave at the line's rate (ten bits a character, 8N1), a few
    // at a time: a pseudo-terminal would otherwise deliver a long burst at
    // once, and the port dates what it reads by the line's rate.
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t kPiece = 32;
    // At 9600 baud a character takes about 1.04 ms, so a 32-byte piece takes about 33 ms.
    const double characterTime = 10.0 / m_settings.baud;
    // Serialises Run's writes and the reader thread's answers so their bytes do not interleave.
    std::unique_lock lock(m_writeLock);
    const Clock::time_point start = Clock::now();
    std::size_t done = 0;
    while (done < bytes.size() && !m_stop.load()) {
        const std::size_t end = std::min(bytes.size(), done + kPiece);
        while (done < end && !m_stop.load()) {
            const ssize_t n = ::write(m_fd, bytes.data() + done, end - done);
            if (n < 0) {
                // An interrupted write or a full non-blocking line is retried after 10 ms; any
                // other error drops the rest of the bytes.
                if (errno == EINTR || errno == EAGAIN) {
                    Sleep(0.01);
                    continue;
                }
                return;
            }
            done += static_cast<std::size_t>(n);
        }
        // The due time counts from start, not from the last piece, so sleep overshoot does not
        // accumulate.
        const auto carried = start + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(static_cast<double>(done) * characterTime));
        Sleep(std::chrono::duration<double>(carried - Clock::now()).count());
    }
}

std::string CSensorSimulator::Round()
{
    // Moved by the clock each round, so heave, roll and pitch change between rounds.
    if (m_settings.motion)
        MoveScene(*m_settings.motion, CFileTime::Now(), m_settings.scene);
    std::string round;
    for (const std::string& kind : m_settings.kinds)
        if (auto sentence = EncodeSentence(kind, m_settings.scene))
            round += *sentence + (IsBinaryKind(kind) ? "" : "\r\n");
    return round;
}

void CSensorSimulator::Run()
{
    if (m_settings.read)
        m_reader = std::thread([this] { ReadLoop(); });
    // A rate of zero or less falls back to one round a second.
    const double period = m_settings.rateHz > 0 ? 1.0 / m_settings.rateHz : 1.0;
    while (!m_stop.load()) {
        if (m_probe) {
            // Answer on the reader thread uses the probe too; the lock is released before Write,
            // so pacing never holds it.
            std::unique_lock lock(m_probeLock);
            const std::string line = m_probe->Round();
            lock.unlock();
            Write(line);
        }
        const std::string round = Round();
        switch (m_settings.mode) {
        case Mode::Rate:
            Write(round);
            break;
        case Mode::Flood:
            // As fast as the line's rate lets the bytes go.
            Write(round);
            // Skips the sleep between rounds.
            continue;
        case Mode::Garbage: {
            std::string garbage;
            for (int i = 0; i < 64; ++i)
                garbage += static_cast<char>((m_counter * 73 + static_cast<unsigned>(i) * 151) & 0xFF);
            ++m_counter;
            Write(garbage + "\r\n");
            // A fresh round after the bad bytes gives the receiver valid sentences again.
            Write(Round());
            break;
        }
        case Mode::Nul: {
            // A NUL in the middle of a sentence, a whole round after it.
            std::string broken = round.substr(0, round.size() / 2);
            // The first half of the round with a NUL at its middle, so the NUL falls about a
            // quarter of the way in.
            broken.insert(broken.size() / 2, 1, '\0');
            Write(broken + "\r\n");
            Write(Round());
            break;
        }
        case Mode::LongLine:
            Write(std::string(kLongLine, 'A') + "\r\n");
            Write(Round());
            break;
        case Mode::Half: {
            // Each sentence cut in half and ended, then the whole round.
            std::string halves;
            for (const std::string& kind : m_settings.kinds)
                if (auto sentence = EncodeSentence(kind, m_settings.scene))
                    halves += sentence->substr(0, sentence->size() / 2) + "\r\n";
            Write(halves);
            Write(Round());
            break;
        }
        case Mode::Silence:
            // Only probe lines are written in this mode.
            break;
        }
        // A stop during the wait ends the loop.
        if (!Sleep(period))
            break;
    }
    // Set here as well so the reader ends whatever ended the loop.
    m_stop = true;
    if (m_reader.joinable())
        m_reader.join();
}

void CSensorSimulator::ReadLoop()
{
    // Holds a partial line across reads, so a telegram split between reads is joined.
    std::string line;
    char buffer[512];
    while (!m_stop.load()) {
        pollfd p{m_fd, POLLIN, 0};
        // The 50 ms timeout lets the loop see m_stop.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            // End of file or a hard error: a short pause before retrying keeps the loop from
            // spinning.
            Sleep(0.05);
            continue;
        }
        // The probe sees the raw bytes, line ends included, before they are split into lines.
        Answer(buffer, static_cast<std::size_t>(n));
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            // CR and LF each end a line; a CRLF pair leaves an empty line, which is skipped.
            if (c != '\r' && c != '\n') {
                line += c;
                continue;
            }
            if (!line.empty()) {
                // Lines that do not decode are dropped, and nothing is reported when onTelegram is
                // empty.
                if (auto telegram = DecodeDepthTelegram(line); telegram && onTelegram)
                    onTelegram(*telegram, line);
                line.clear();
            }
        }
    }
}

void CSensorSimulator::Answer(const char* bytes, std::size_t length)
{
    // Without a probe, incoming bytes get no answer.
    if (!m_probe)
        return;
    std::unique_lock lock(m_probeLock);
    const std::string answer = m_probe->Receive(std::string_view(bytes, length));
    lock.unlock();
    // An empty answer writes nothing.
    Write(answer);
}

}  // namespace zv::sim
