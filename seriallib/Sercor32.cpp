/*
 * Drives one serial line for a receive protocol and a sender. Create or CreateEx loads the
 * settings, opens and configures the line through SetupConnection, and starts a reader thread,
 * plus a ticker thread when a line exists; Close stops both and drops the line. The reader gathers
 * bytes into blocks, reports each block under the exit-protocol lock and feeds every byte to the
 * protocol, reloading the idle countdown. Send writes one telegram at a time, gated by an
 * auto-reset transmitter-free flag that is set again straight after a write, or by the ticker once
 * the transmit-delay countdown runs out. m_PortLock guards the line pointer and the counters, and
 * settings persist per section under a registry key.
 */
#include "seriallib/Sercor32.h"

#include "seriallib/Protocol.h"

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/ThreadName.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Holds the port's exit-protocol lock for a scope.
class ExitProtocolGuard
{
public:
    // Takes the lock for the guard's whole lifetime; copying is deleted so that the lock is left
    // exactly once.
    explicit ExitProtocolGuard(CSercor& port) : m_Port(port) { m_Port.EnterExitProtocol(); }
    ~ExitProtocolGuard() { m_Port.LeaveExitProtocol(); }
    ExitProtocolGuard(const ExitProtocolGuard&) = delete;
    ExitProtocolGuard& operator=(const ExitProtocolGuard&) = delete;

private:
    CSercor& m_Port;
};

// A missing key or value, or a value that is not REG_SZ, gives the fallback. One byte of the
// buffer is kept back so the text always ends in a NUL, and strnlen drops any stored terminator.
std::string ReadProfileString(HKEY key, const char* name, const std::string& fallback)
{
    if (!key)
        return fallback;
    char buffer[256] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer - 1;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return fallback;
    return std::string(buffer, strnlen(buffer, size));
}

// Only a 4-byte REG_DWORD is accepted; a value of any other type or size gives the fallback. The
// bytes are decoded by CByteReader rather than copied into the int.
int ReadProfileInt(HKEY key, const char* name, int fallback)
{
    if (!key)
        return fallback;
    BYTE bytes[4] = {};
    DWORD type = 0;
    DWORD size = sizeof bytes;
    if (RegQueryValueEx(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS)
        return fallback;
    if (type == REG_DWORD && size == sizeof bytes)
        return CByteReader(bytes, sizeof bytes).I32(0);
    return fallback;
}

void WriteProfileString(HKEY key, const char* name, const std::string& value)
{
    // The size counts the terminating NUL as part of the stored string.
    RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                  static_cast<DWORD>(value.size() + 1));
}

void WriteProfileInt(HKEY key, const char* name, int value)
{
    BYTE bytes[4];
    CByteWriter(bytes, sizeof bytes).I32(0, value);
    RegSetValueEx(key, name, 0, REG_DWORD, bytes, sizeof bytes);
}

// Accepts 1 to 9 digits with no sign or spaces. Nine digits is at most 999,999,999, so the sum
// cannot overflow an int. On failure, value is left untouched, which is what Configure relies on
// to keep an old setting.
bool ParseDecimal(const std::string& text, int& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// The program's ticks: 10 ms of the clock each.
class CClockTicks final : public ISercorTicks
{
public:
    // Waits 10 ms or until a stop is requested. The predicate is always false, so no notification
    // ends the wait early. Returns false only when the stop was requested.
    bool WaitTick(std::stop_token stop) override
    {
        std::unique_lock lock(m_Mutex);
        m_Wake.wait_for(lock, stop, std::chrono::milliseconds(10), [] { return false; });
        return !stop.stop_requested();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable_any m_Wake;
};

// A thread name that says which port: "/dev/ttyUSB0" gives "ttyUSB0",
// "/dev/pts/3" "pts/3"; the kernel keeps the first 15 bytes.
std::string PortThreadName(const char* role, const std::string& port)
{
    // The prefix is removed only when the name begins with it; any other name, such as "COM3", is
    // used whole.
    constexpr std::string_view kDev = "/dev/";
    std::string_view name = port;
    if (name.substr(0, kDev.size()) == kDev)
        name.remove_prefix(kDev.size());
    return std::string(role) + " " + std::string(name);
}

}  // namespace

// A null tick source falls back to 10 ms clock ticks, so m_pTicks is never null.
CSercor32::CSercor32(std::shared_ptr<ISercorTicks> ticks)
    : m_pTicks(ticks ? std::move(ticks) : std::make_shared<CClockTicks>())
{}

CSercor32::~CSercor32()
{
    // Close stops and joins both threads before the members they use are destroyed.
    Close();
}

std::shared_ptr<ISerialBackend> CSercor32::Backend() const
{
    // Returns a copy of the shared pointer, so the caller keeps the line alive even if Close swaps
    // it out meanwhile.
    std::lock_guard lock(m_PortLock);
    return m_pLine;
}

std::string CSercor32::GetPortName() const
{
    return m_strPort;
}

bool CSercor32::GetPortHandle() const
{
    return static_cast<bool>(Backend());
}

std::string CSercor32::GetLastError() const
{
    return m_strLastError;
}

// A null section keeps the section already set, which is how CreateEx reuses Create.
BOOL CSercor32::Create(const char* section, BOOL silent)
{
    if (section)
        m_strSection = section;
    m_bCreated = TRUE;
    {
        std::lock_guard lock(m_PortLock);
        m_Statistics = tag_COM_STATISTICS{};
    }
    // With a known section, this overwrites the port and line settings from the registry; with an
    // empty section it changes nothing.
    UpdateIniSection(IniLoad);
    bool ok = SetupConnection() == 0;
    // A port named "NONE" gets no ticker: with no line nothing would ever
    // load one of its countdowns.
    if (ok)
        StartTicker();
    // SetupConnection starts the reader only when it opens a new line; this covers a line that was
    // already open for the same port.
    if (ok && !m_Reader.joinable() && Backend())
        CreateMonitor();
    if (!ok) {
        if (!silent)
            MessageBox(0, kSercorIllegalSetup, kSercorCaption, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

BOOL CSercor32::CreateEx(const char* port, int baud, int dataBits, int parity, int stopBits, BOOL silent)
{
    m_strPort = port ? port : "";
    m_bPortNone = m_strPort == s_szPortNone;
    m_nBaud = baud;
    m_nDataBits = dataBits;
    m_nParity = parity;
    m_nStopBits = stopBits;
    return Create(nullptr, silent);
}

// The order matters. The ticker is stopped first, which also releases any sender waiting for the
// transmitter. Then the reader is stopped. Only then is the line unpublished under the lock, so
// neither thread can pick it up again.
BOOL CSercor32::Close()
{
    m_bCreated = FALSE;
    m_pStatistics.reset();
    StopTicker();
    DestroyMonitor();
    std::shared_ptr<ISerialBackend> line;
    {
        std::lock_guard lock(m_PortLock);
        line.swap(m_pLine);
    }
    // A transmit thread still writing holds its own reference; waking it
    // makes it give up at once, and the line closes when it lets go.
    if (line)
        line->Cancel();
    m_strOpenedPort.clear();
    return TRUE;
}

// A line open on a different port name is torn down first: the reader is stopped, buffers are
// purged and the line is dropped. A missing line is then opened, unless the port is "NONE", which
// succeeds with no line. Settings are applied on every successful call.
int CSercor32::SetupConnection()
{
    auto line = Backend();
    if (line && m_strOpenedPort != m_strPort) {
        DestroyMonitor();
        line->Purge();
        line->Cancel();
        std::lock_guard lock(m_PortLock);
        m_pLine.reset();
        line.reset();
    }
    if (!line) {
        m_strOpenedPort.clear();
        if (m_bPortNone || m_strPort == s_szPortNone) {
            m_bPortNone = TRUE;
            m_strOpenedPort = m_strPort;
            return 0;
        }
        std::string error;
        std::unique_ptr<ISerialBackend> opened = OpenSerialBackend(m_strPort, &error);
        if (!opened) {
            // Keeps the backend's own reason when it gives one; otherwise a generic text naming
            // the port.
            m_strLastError = error.empty() ? ("Unable to open " + m_strPort) : error;
            return 2;
        }
        line = std::move(opened);
        {
            std::lock_guard lock(m_PortLock);
            m_pLine = line;
        }
        m_strOpenedPort = m_strPort;
        if (m_bCreated && !m_Reader.joinable())
            CreateMonitor();
    }
    SerialLineSettings settings;
    // A baud of 0 or below is passed to the line as 0, and the character time below keeps its
    // previous value.
    settings.baud = m_nBaud > 0 ? static_cast<DWORD>(m_nBaud) : 0;
    settings.dataBits = m_nDataBits;
    settings.parity = m_nParity;
    settings.stopBits = m_nStopBits;
    settings.ctsFlow = m_bRTSCTS != 0;
    settings.dsrFlow = m_bDTRDSR != 0;
    settings.xonXoff = m_bXonXoff != 0;
    if (!line->Configure(settings)) {
        m_strLastError = m_strPort + ": the line refuses these settings";
        return 2;
    }
    if (m_nBaud > 0) {
        // Start bit + data bits + an optional parity bit + stop bits, where any setting other than
        // ONESTOPBIT counts as 2. The result is in 100 ns units. Example at 9600 baud with 8 data
        // bits, no parity and one stop bit: 10 bits × 10,000,000 / 9600 = 10416, about 1.04 ms.
        const DWORD bits =
            1 + static_cast<DWORD>(m_nDataBits) + (m_nParity != NOPARITY ? 1 : 0) + (m_nStopBits != ONESTOPBIT ? 2 : 1);
        m_nCharTime = static_cast<DWORD>(std::uint64_t(bits) * 10'000'000ULL / static_cast<DWORD>(m_nBaud));
    }
    ApplyTimeouts();
    return 0;
}

void CSercor32::ApplyTimeouts()
{
    // The reader applies the effective interval time-out itself; nothing is
    // kept in the line.
}

BOOL CSercor32::Configure(BOOL allowNone)
{
    // The port open here is listed first and skipped in the loop, since it is already open in this
    // object. Every other name from COM1 to COM16 is offered only if a trial open succeeds; that
    // trial line is closed again at once.
    CComOptions options;
    if (!m_strPort.empty() && GetPortHandle())
        options.ports.push_back(m_strPort);
    for (int n = 1; n <= 16; ++n) {
        const std::string name = "COM" + std::to_string(n);
        if (name == m_strPort && GetPortHandle())
            continue;
        if (OpenSerialBackend(name))
            options.ports.push_back(name);
    }
    if (allowNone)
        options.ports.push_back(kSercorPortNone);
    options.port = m_bPortNone ? std::string(kSercorPortNone) : m_strPort;
    options.baud = std::to_string(m_nBaud);
    options.dataBits = std::to_string(m_nDataBits);
    options.parity = m_nParity;
    options.stopBits = m_nStopBits;
    options.dtrDsr = m_bDTRDSR;
    options.rtsCts = m_bRTSCTS;
    options.xonXoff = m_bXonXoff;
    options.help = m_OptionsHelp;
    options.texts = OptionsTexts();

    const auto& run = GetSercorHooks().runOptions;
    // With no dialog hook installed, or when the dialog is cancelled, nothing changes and the call
    // still reports success.
    if (!run || !run(options))
        return TRUE;

    int baud = m_nBaud;
    int dataBits = m_nDataBits;
    // Text that is not a number keeps the old value rather than setting 0.
    ParseDecimal(options.baud, baud);
    ParseDecimal(options.dataBits, dataBits);
    m_nBaud = baud;
    m_nDataBits = dataBits;
    // -1 means no list entry was chosen, so the old value stays.
    if (options.parity >= 0)
        m_nParity = options.parity;
    if (options.stopBits >= 0)
        m_nStopBits = options.stopBits;
    m_bDTRDSR = options.dtrDsr;
    m_bRTSCTS = options.rtsCts;
    m_bXonXoff = options.xonXoff;
    if (allowNone && options.port == kSercorPortNone) {
        m_strPort = s_szPortNone;
        m_bPortNone = TRUE;
    } else {
        m_strPort = options.port;
        m_bPortNone = m_strPort == s_szPortNone;
    }
    // The baud may have changed, and the effective character time-out depends on it.
    UpdateEffectiveRxTimeout();
    UpdateIniSection(IniStore);
    if (m_bCreated) {
        // Only a created port reconnects; otherwise the new settings wait for Create.
        if (SetupConnection() != 0) {
            MessageBox(0, kSercorIllegalSetup, kSercorCaption, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        // A port set to "NONE" keeps no ticker; one given a line gets one.
        if (!GetPortHandle())
            StopTicker();
        StartTicker();
    }
    return TRUE;
}

// Returns FALSE without deleting the message when there is no line, the port is closing or the
// message is null. On every TRUE path the message has been deleted here.
BOOL CSercor32::Send(CTarnMessage* message)
{
    auto line = Backend();
    if (!line || m_bTickerStop.load() || !message)
        return FALSE;
    // When the wait times out rather than being stopped, the telegram is still sent after
    // kTransmitWaitMs.
    if (!WaitTransmitterFree(kTransmitWaitMs)) {
        // Stopping: the telegram is dropped rather than the stop held.
        delete message;
        return TRUE;
    }
    const DWORD size = message->GetSize();
    DWORD done = 0;
    // A write the line refuses is not retried for ever: the rest of the
    // telegram is dropped and counted.
    while (done < size) {
        const long n = PutMessage(*line, message->GetDataPtr() + done, size - done);
        if (n > 0) {
            std::lock_guard lock(m_PortLock);
            m_Statistics.BytesSent += static_cast<DWORD>(n);
            done += static_cast<DWORD>(n);
        }
        // A partial write also ends the loop, so the loop body runs at most once. Freeing the
        // transmitter here keeps the next telegram from waiting out the full time for a delay that
        // was never loaded.
        if (n <= 0 || done < size) {
            std::lock_guard lock(m_PortLock);
            ++m_Statistics.OtherErrors;
            SetTransmitterFree();
            break;
        }
    }
    // An empty telegram writes nothing, so nothing else would set the transmitter free.
    if (size == 0)
        SetTransmitterFree();
    delete message;
    return TRUE;
}

long CSercor32::PutMessage(ISerialBackend& line, const BYTE* bytes, DWORD n)
{
    const long written = line.Write(bytes, n, kTransmitWaitMs);
    if (written > 0) {
        // The delay is in ticks. For example, SetTxDelay(30) gives 3, and the ticker frees the
        // transmitter on its third tick, about 30 ms later.
        if (const DWORD delay = m_nTxDelay.load())
            LoadCountdown(m_nTxDelayCountdown, delay);
        else
            SetTransmitterFree();
    }
    return written;
}

void CSercor32::SetTransmitterFree()
{
    {
        std::lock_guard lock(m_TxFreeMutex);
        m_bTxFree = true;
    }
    m_TxFreeCv.notify_one();
}

bool CSercor32::WaitTransmitterFree(DWORD ms)
{
    std::unique_lock lock(m_TxFreeMutex);
    // A WakeTransmitter call during the wait changes the count, so a stop is told apart from a
    // free transmitter or a time-out.
    const unsigned wakeups = m_nTxWakeups;
    m_TxFreeCv.wait_for(lock, std::chrono::milliseconds(ms),
                        [&] { return m_bTxFree || m_bTickerStop.load() || m_nTxWakeups != wakeups; });
    const bool stopped = m_bTickerStop.load() || m_nTxWakeups != wakeups;
    // Cleared on every return, time-out included, so that exactly one waiter passes per free
    // signal.
    m_bTxFree = false;  // auto-reset
    return !stopped;
}

void CSercor32::WakeTransmitter()
{
    {
        std::lock_guard lock(m_TxFreeMutex);
        ++m_nTxWakeups;
    }
    // All waiters must see the changed count and give up, not just one of them.
    m_TxFreeCv.notify_all();
}

BOOL CSercor32::ShowStatistics(BOOL show)
{
    if (show) {
        // A second show while a window exists reports FALSE and keeps the existing window.
        if (m_pStatistics)
            return FALSE;
        const auto& make = GetSercorHooks().showPortStatistics;
        if (!make)
            return FALSE;
        m_pStatistics = make(this);
        return m_pStatistics ? TRUE : FALSE;
    }
    if (!m_pStatistics)
        return FALSE;
    // Move out first: the window may ask again while it goes.
    auto window = std::move(m_pStatistics);
    window.reset();
    return TRUE;
}

BOOL CSercor32::SetTimeouts(DWORD charTimeout, DWORD txDelay, DWORD refBaud)
{
    SetTxDelay(txDelay);
    // The total receive time-out is set to ten character time-outs; for example, 20 ms gives 200
    // ms.
    return SetRxTimeouts(charTimeout, 10 * charTimeout, refBaud);
}

void CSercor32::UpdateEffectiveRxTimeout()
{
    DWORD effective = m_nRxTimeout;
    // Scaling applies only below 9600 baud. Example: a 20 ms time-out with reference baud 9600 at
    // 2400 baud gives 20 × 9600 / 2400 = 80 ms. At 9600 baud and above, or with a reference baud
    // of 0, the time-out is used unchanged.
    if (m_nRefBaud && m_nBaud > 0 && m_nBaud < 9600)
        effective = static_cast<DWORD>(std::uint64_t(m_nRxTimeout) * m_nRefBaud / static_cast<DWORD>(m_nBaud));
    m_nRxTimeoutEff = effective;
}

BOOL CSercor32::SetRxTimeouts(DWORD charTimeout, DWORD totalTimeout, DWORD refBaud)
{
    m_nRxTimeout = charTimeout;
    m_nRxTotalTimeout = totalTimeout;
    m_nRefBaud = refBaud;
    UpdateEffectiveRxTimeout();
    ApplyTimeouts();
    return TRUE;
}

BOOL CSercor32::SetTxDelay(DWORD ms)
{
    // Stored in 10 ms ticks, truncated: 25 ms gives 2 ticks, and anything under 10 ms gives 0,
    // which frees the transmitter straight after each write.
    m_nTxDelay = ms / 10;
    return TRUE;
}

DWORD CSercor32::GetRxTimeout()
{
    return m_nRxTimeout;
}
DWORD CSercor32::GetRxTotalTimeout()
{
    return m_nRxTotalTimeout;
}
DWORD CSercor32::GetRxRefBaud()
{
    return m_nRefBaud;
}
DWORD CSercor32::GetTxDelay()
{
    return m_nTxDelay;
}

DWORD CSercor32::GetMessageIn100ns(DWORD characters)
{
    // Example: 10 characters at a character time of 10416 give 104160, about 10.4 ms.
    return characters * m_nCharTime.load();
}

BOOL CSercor32::SetEventMask(DWORD mask)
{
    // Refused when no line is open, for example for the "NONE" port.
    if (!GetPortHandle())
        return FALSE;
    m_nEventMask = mask;
    return TRUE;
}

BOOL CSercor32::SetDTR(BOOL on)
{
    auto line = Backend();
    return line ? line->Escape(on ? SETDTR : CLRDTR) : FALSE;
}

BOOL CSercor32::SetRTS(BOOL on)
{
    auto line = Backend();
    return line ? line->Escape(on ? SETRTS : CLRRTS) : FALSE;
}

BOOL CSercor32::SetXON(BOOL on)
{
    auto line = Backend();
    // Off sends SETXOFF rather than clearing an XON state.
    return line ? line->Escape(on ? SETXON : SETXOFF) : FALSE;
}

BOOL CSercor32::SetBreak(BOOL on)
{
    auto line = Backend();
    return line ? line->Escape(on ? SETBREAK : CLRBREAK) : FALSE;
}

BOOL CSercor32::AutoDetect(BOOL)
{
    return FALSE;
}

BOOL CSercor32::GetStatistics(tag_COM_STATISTICS* out)
{
    if (!out)
        return FALSE;
    std::lock_guard lock(m_PortLock);
    *out = m_Statistics;
    return TRUE;
}

BOOL CSercor32::UpdateIniSection(IniOp op)
{
    // With no section, nothing is read or written and FALSE is returned.
    if (m_strSection.empty())
        return FALSE;
    const std::string path = std::string(kSercorProfileKey) + "\\" + m_strSection;
    HKEY key = nullptr;
    if (op == IniLoad) {
        // A missing key is not an error: every read below then returns its default, so the
        // defaults are COM1, 9600 baud and 8 data bits, with 0 for everything else.
        if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            key = nullptr;
        m_strPort = ReadProfileString(key, "Port", "");
        if (m_strPort.empty())
            m_strPort = "COM1";
        m_nBaud = ReadProfileInt(key, "Baud", 9600);
        m_nDataBits = ReadProfileInt(key, "Databits", 8);
        m_nParity = ReadProfileInt(key, "Parity", 0);
        m_nStopBits = ReadProfileInt(key, "StopBits", 0);
        m_bDTRDSR = ReadProfileInt(key, "DTRDSR", 0);
        m_bRTSCTS = ReadProfileInt(key, "RTSCTS", 0);
        m_bXonXoff = ReadProfileInt(key, "XonOff", 0);
        m_bPortNone = m_strPort == s_szPortNone;
        UpdateEffectiveRxTimeout();
    } else {
        // Creates the key if it does not exist yet, so the first store works.
        if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                           nullptr) != ERROR_SUCCESS)
            return FALSE;
        WriteProfileString(key, "Port", m_strPort);
        WriteProfileInt(key, "Baud", m_nBaud);
        WriteProfileInt(key, "Databits", m_nDataBits);
        WriteProfileInt(key, "Parity", m_nParity);
        WriteProfileInt(key, "StopBits", m_nStopBits);
        WriteProfileInt(key, "DTRDSR", m_bDTRDSR);
        WriteProfileInt(key, "RTSCTS", m_bRTSCTS);
        WriteProfileInt(key, "XonOff", m_bXonXoff);
    }
    if (key)
        RegCloseKey(key);
    return TRUE;
}

// Threads -----------------------------------------------------------------

void CSercor32::StartTicker()
{
    // With no line (for example a "NONE" port) or a ticker already running, nothing is started.
    if (m_Ticker.joinable() || !Backend())
        return;
    m_bTickerStop = false;
    m_Ticker = std::jthread([this, name = PortThreadName("sertick", m_strOpenedPort)](std::stop_token stop) {
        SetCurrentThreadName(name);
        TickerThread(stop);
    });
}

void CSercor32::StopTicker()
{
    // The stop flag is set before the transmitter is woken, so a woken WaitTransmitterFree reports
    // a stop and the sender drops its telegram instead of writing.
    m_bTickerStop = true;
    m_Ticker.request_stop();
    SetTransmitterFree();
    m_TxFreeCv.notify_all();
    if (m_Ticker.joinable()) {
        // Joining its own thread would throw, so when a protocol callback on the ticker closes the
        // port, the ticker is detached instead.
        if (m_Ticker.get_id() == std::this_thread::get_id())
            m_Ticker.detach();
        else
            m_Ticker.join();
    }
}

void CSercor32::TickerThread(std::stop_token stop)
{
    const auto loaded = [this] { return m_nTxDelayCountdown.load() != 0 || m_nIdleCountdown.load() != 0; };
    for (;;) {
        {
            // Set before the countdowns are looked at, so that a load either
            // is seen here or sees the flag and wakes the wait.
            std::unique_lock lock(m_TickerMutex);
            m_bTickerAsleep = true;
            // Returns false only when a stop was requested while both countdowns were still 0.
            const bool woken = m_TickerWake.wait(lock, stop, loaded);
            m_bTickerAsleep = false;
            if (!woken)
                return;
        }
        // Keeps ticking until both countdowns reach 0, then goes back to sleep.
        while (loaded()) {
            if (!m_pTicks->WaitTick(stop))
                return;
            Tick();
        }
    }
}

void CSercor32::Tick()
{
    DWORD delay = m_nTxDelayCountdown.load();
    // The compare-exchange retries if a LoadCountdown changed the value meanwhile, so a fresh load
    // is decremented rather than overwritten. A value of 0 is never decremented.
    while (delay && !m_nTxDelayCountdown.compare_exchange_weak(delay, delay - 1)) {
    }
    // delay is the value before the decrement, so 1 means this tick reached 0. A countdown of 3
    // therefore fires on the third tick.
    if (delay == 1)
        SetTransmitterFree();
    DWORD idle = m_nIdleCountdown.load();
    while (idle && !m_nIdleCountdown.compare_exchange_weak(idle, idle - 1)) {
    }
    if (idle == 1) {
        // Runs on the ticker thread; the guard keeps the time-out report from interleaving with
        // the reader's reports.
        ExitProtocolGuard guard(*this);
        if (CProtocol* protocol = GetRxProtocol())
            protocol->ErrorCallback(COM_RX_TIMEOUT);
    }
}

void CSercor32::LoadCountdown(std::atomic<DWORD>& countdown, DWORD ticks)
{
    countdown = ticks;
    // While the ticker is awake, its loop sees the new value on its next check, so no notification
    // is needed.
    if (ticks && m_bTickerAsleep.load()) {
        // Taken once so that the notification cannot fall between the
        // ticker's look at the countdowns and its wait.
        {
            std::lock_guard lock(m_TickerMutex);
        }
        m_TickerWake.notify_one();
    }
}

void CSercor32::CreateMonitor()
{
    if (m_Reader.joinable())
        return;
    auto line = Backend();
    if (!line)
        return;
    // Clears any cancel left by DestroyMonitor or Close, which would otherwise end the new
    // reader's first wait at once.
    line->ResetCancel();
    // Purged here, not on the reader, so nothing that arrives once the port
    // is created can be thrown away by a reader starting late.
    line->Purge();
    m_bReaderStop = false;
    // The lambda's copy of the line keeps the backend alive for as long as the reader runs, even
    // after Close drops m_pLine.
    m_Reader = std::thread([this, line, name = PortThreadName("serread", m_strOpenedPort)] {
        (void)line;
        SetCurrentThreadName(name);
        ReaderThread();
    });
}

void CSercor32::DestroyMonitor()
{
    m_bReaderStop = true;
    // The cancel ends a Wait the reader may be blocked in, so the join below returns promptly.
    if (auto line = Backend())
        line->Cancel();
    if (m_Reader.joinable()) {
        if (m_Reader.get_id() == std::this_thread::get_id())
            m_Reader.detach();
        else
            m_Reader.join();
    }
    // Re-arms the line after the join, because SetupConnection and later readers go on using it.
    if (auto line = Backend())
        line->ResetCancel();
}

void CSercor32::ReaderThread()
{
    // The line is taken once; a port change always stops this thread first, through
    // DestroyMonitor.
    auto line = Backend();
    if (!line)
        return;
    std::vector<BYTE> block(kReadBlock);
    while (!m_bReaderStop.load()) {
        const SerialWait wait = line->Wait(kReaderWaitMs);
        // Checked again because Cancel makes Wait return without data.
        if (m_bReaderStop.load())
            break;
        switch (wait) {
        case SerialWait::Event:
            ReportStatusEvent(line->TakeEvents());
            continue;
        case SerialWait::Readable:
            break;
        case SerialWait::Cancelled:
            continue;
        case SerialWait::Timeout:
        case SerialWait::Failed:
            // Nothing is written to the line on an empty wait: a peer must
            // never receive bytes it was not sent.
            ++m_nEmptyWaits;
            continue;
        }
        long n = line->Read(block.data(), kReadBlock);
        if (n <= 0) {
            ++m_nEmptyWaits;
            continue;
        }
        // A block ends when the line stays silent for the character
        // time-out or the block is full; without a time-out it is what is
        // buffered now.
        const DWORD interval = m_nRxTimeoutEff.load();
        // Example with a 20 ms interval: 100 bytes are read, then further reads continue while
        // bytes keep arriving within 20 ms of each other. The block ends after 20 ms of silence or
        // at 1024 bytes.
        while (interval && static_cast<DWORD>(n) < kReadBlock && !m_bReaderStop.load()) {
            if (line->Wait(interval) != SerialWait::Readable)
                break;
            const long more = line->Read(block.data() + n, kReadBlock - static_cast<DWORD>(n));
            if (more <= 0)
                break;
            n += more;
        }
        {
            ExitProtocolGuard guard(*this);
            if (CProtocol* protocol = GetRxProtocol())
                protocol->ReportIncoming(static_cast<DWORD>(n), static_cast<DWORD>(n) < kReadBlock ? interval : 0);
        }
        ReceiveBuffer(block.data(), static_cast<DWORD>(n));
    }
}

BOOL CSercor32::ReceiveBuffer(const BYTE* bytes, DWORD n)
{
    // Held from the load on: a time-out that runs out at once must still
    // come after the block's bytes, never before them.
    ExitProtocolGuard guard(*this);
    {
        std::lock_guard lock(m_PortLock);
        // Loaded in 10 ms ticks: the default total time-out of 100 gives 10 ticks. Every block
        // restarts it, so a COM_RX_TIMEOUT follows only when that much time passes with no bytes.
        LoadCountdown(m_nIdleCountdown, m_nRxTotalTimeout.load() / 10);
        m_Statistics.BytesReceived += n;
    }
    CProtocol* protocol = GetRxProtocol();
    if (!protocol)
        return TRUE;
    for (DWORD i = 0; i < n; ++i)
        protocol->ReceiveCallback(bytes[i], i + 1 == n ? 1 : 0);
    return TRUE;
}

void CSercor32::ReportStatusEvent(DWORD events)
{
    auto line = Backend();
    if (events & EV_TXEMPTY) {
        // Handled like a completed write in PutMessage: the transmit delay is loaded, or the
        // transmitter is freed at once.
        if (const DWORD delay = m_nTxDelay.load())
            LoadCountdown(m_nTxDelayCountdown, delay);
        else
            SetTransmitterFree();
    }
    if ((events & EV_ERR) && line) {
        const DWORD errors = line->ClearError();
        {
            std::lock_guard lock(m_PortLock);
            if (errors & CE_RXPARITY)
                ++m_Statistics.ParityErrors;
            if (errors & CE_OVERRUN)
                ++m_Statistics.OverrunErrors;
            if (errors & CE_FRAME)
                ++m_Statistics.FramingErrors;
            // Any error bit other than the three counted above is counted once as an other error.
            if (errors & ~(CE_RXPARITY | CE_OVERRUN | CE_FRAME))
                ++m_Statistics.OtherErrors;
        }
        // The bytes around a line error cannot be trusted: the receive
        // protocol counts it and drops what it was assembling.
        if (errors) {
            ExitProtocolGuard guard(*this);
            if (CProtocol* protocol = GetRxProtocol())
                protocol->ErrorCallback(COM_ERROR_REPORT);
        }
    }
    // Only the events the protocol asked for with SetEventMask are reported, together with the
    // modem status.
    const DWORD reported = events & m_nEventMask.load();
    if (reported && line) {
        const DWORD status = line->GetModemStatus();
        ExitProtocolGuard guard(*this);
        if (CProtocol* protocol = GetRxProtocol())
            protocol->ReportComState(reported, status);
    }
}
