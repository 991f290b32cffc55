#include "transceivers/NVU.h"

#include "base/AppIds.h"
#include "base/EchosounderError.h"
#include "engine/Channel.h"
#include "engine/ChannelParameters.h"
#include "engine/RawPower.h"
#include "platform/FileTime.h"
#include "platform/MessageBox.h"
#include "platform/MessageDispatcher.h"
#include "platform/NetworkAdapters.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "platform/ThreadName.h"
#include "sensors/AnalogMotionInput.h"
#include "sensors/ThermistorInput.h"
#include "transceivers/HardwareStatusSink.h"
#include "transceivers/NvuCorrelation.h"
#include "transceivers/NvuDiagnosticReport.h"
#include "transceivers/QY42Telegrams.h"
#include "transceivers/Tftp.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/TransceiverOwner.h"
#include "transceivers/TransceiverServices.h"
#include "transceivers/TransceiverTypeTable.h"
#include "transceivers/UdpDatagramLink.h"
#include "transceivers/UnitDiscovery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double kClock = 2000000.0;  // the unit's front-end clock, Hz
constexpr UINT kEventAnnotation = app::cmd::EVENT_ANNOTATION;

int Trunc(double x)
{
    if (!std::isfinite(x))
        return 0;
    return static_cast<int>(std::clamp(x, -2147483648.0, 2147483647.0));
}

std::int16_t Hundredths(float volts)
{
    const double v = std::isfinite(volts) ? static_cast<double>(volts) * 100.0 : 0.0;
    return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// The frequency a folder or file name is written with: the unit samples a
// 500 kHz channel at a rate of its own.
int NameFrequency(double frequency, bool fm)
{
    const int f = Trunc(frequency);
    return f == 500000 ? (fm ? 482000 : 497000) : f;
}

}  // namespace

CNVU::CNVU(const InstalledTransceiverInfo& info, const std::vector<TransceiverChannelRecord>& channels, HKEY key,
           ITransceiverServices& services, INvuServices& nvuServices, const UnitTimings& timings,
           std::unique_ptr<IDatagramLink> link, IBootAddressTable* bootAddresses, const TransceiverTraits* traits)
    // A unit of another type is never spoken to.
    : CNetworkUnit(info, services, timings, info.type == TransceiverType::NVU ? std::move(link) : nullptr,
                   Traits{kMaxChannels, 11, false, IDatagramLink::kCommand}, traits),
      m_bootAddresses(bootAddresses),
      m_nvuServices(nvuServices)
{
    if (!m_link)
        return;
    StartReceiving("nvu-rx");
    if (!SendCommand(nvu::VersionRequest(RandomToken())))
        return;
    if (!HasAnswered() && !WaitForUnit())
        return;
    if (IsRefused())
        return;
    CreateChannels(key, channels);
    if (m_channels.empty())
        return;
    StartDataThread("nvu-process");
}

CNVU::~CNVU()
{
    // The diagnostic window first: it reads nothing of ours from here on.
    if (m_diagnosticLink)
        m_diagnosticLink->Detach();
    // A filter upload that waits on a silent unit ends with the stop.
    m_stop = true;
    m_tftp.CancelTransfers();
    StopThreads();
    // After the receive thread, the only one that starts an upgrade.
    if (m_upgradeThread.joinable())
        m_upgradeThread.join();
    if (m_link && m_configured.load() && !IsRefused())
        m_link->Send(IDatagramLink::kParting, nvu::Halt().data(), nvu::Halt().size());
    m_link.reset();
    m_channels.clear();
    for (Block& b : m_blocks) {
        b.channel.reset();
        b.record.reset();
    }
}

TransceiverTypeRow::Factory CNVU::Maker(INvuServices& nvuServices)
{
    return [&nvuServices](const TransceiverConstruction& c) { return Create(c, nvuServices); };
}

std::unique_ptr<CTransceiver> CNVU::Create(const TransceiverConstruction& c, INvuServices& nvuServices)
{
    const auto info = c.UnitOfType(TransceiverType::NVU);
    if (!info)
        return nullptr;
    const SocketAddress unit(info->unitAddress, static_cast<std::uint16_t>(c.timings.unitPort));
    // No adapter kept: the system's routing picks the way to the unit.
    bool bindFailed = false;
    std::unique_ptr<IDatagramLink> link = CUdpDatagramLink::Open(unit, "NVU", info->localPcIp, &bindFailed);
    if (bindFailed) {
        // The adapter the unit was found on is gone: find the one it
        // answers on now, and keep that for the next start.
        std::vector<std::string> adapters;
        for (const NetworkAdapter& a : CNetworkAdapters::List())
            if (a.address != 0)
                adapters.push_back(a.AddressText());
        const std::string found = ReceiveReply(adapters, unit, c.timings.adapterWaitMs);
        if (!found.empty()) {
            link = CUdpDatagramLink::Open(unit, "NVU", found);
            if (link)
                c.installation.SetLocalPcIp(c.index, found);
        }
    }
    // Without a road the unit stays an idle transceiver that never pings.
    return std::make_unique<CNVU>(*info, c.Channels(std::min(info->channelCount, kMaxChannels)), c.key, c.services,
                                  nvuServices, c.timings, std::move(link), &c.installation.BootAddresses(),
                                  c.TraitsOf(TransceiverType::NVU));
}

std::string CNVU::ReceiveReply(const std::vector<std::string>& adapters, const SocketAddress& unit, int waitMs)
{
    std::string result;
    std::vector<BYTE> buffer(qy42::kMaxReceived + 1);
    for (const std::string& adapter : adapters) {
        SocketAddress local;
        if (!SocketAddress::ParseIp(adapter, local.ip))
            continue;
        CSocket socket;
        if (!socket.Create(CSocket::Udp)) {
            MessageBox(0, CNumberText::Format("NVU UDP/IP socket failed (%d)", socket.LastError()), "NVU",
                       MB_OK | MB_ICONERROR);
            continue;
        }
        if (!socket.SetReceiveBufferSize(32000000)) {
            MessageBox(0, CNumberText::Format("NVU UDP/IP socket option setting failed (%d)", socket.LastError()),
                       "NVU", MB_OK | MB_ICONERROR);
            continue;
        }
        // An adapter that cannot be bound cannot reach the unit either.
        if (!socket.Bind(local))
            continue;
        const nvu::Bytes request = nvu::VersionRequest(RandomToken());
        if (socket.SendTo(request.data(), request.size(), unit) != static_cast<int>(request.size())) {
            MessageBox(0, std::strerror(socket.LastError()), "NVU", MB_OK | MB_ICONERROR);
            continue;
        }
        for (;;) {
            SocketAddress from;
            const int n = socket.ReceiveFrom(buffer.data(), buffer.size(), &from, waitMs);
            if (n == CSocket::kTimeout)
                break;
            if (n < 0)
                ECHOSOUNDER_FATAL_ERROR("recvfrom() failed");
            // Only the unit's own answer tells that it is reached this way.
            if (from.ip == unit.ip && qy42::CodeOf(buffer.data(), static_cast<std::size_t>(n)) == "VA") {
                result = adapter;
                break;
            }
        }
    }
    return result;
}

double CNVU::SystemImpedance(double z)
{
    if (!(z > 0.0))
        z = kDefaultImpedance;
    const double share = 2.0 * 1000.0 / (1000.0 + z);
    return z * share * share;
}

std::int16_t CNVU::PowerToWord(double power)
{
    if (!(power > 0.0))
        return -20000;
    const double v = std::round(10.0 * std::log10(power) * 85.0413592);
    return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

std::string CNVU::UploadFile(const std::string& folder, double frequency, bool fm, int channel)
{
    const int f = NameFrequency(frequency, fm);
    const std::string sub = fm ? CNumberText::Format("filter/FM/NVU_%i/", f) : CNumberText::Format("filter/NVU_%i/", f);
    return (fs::path(folder) / sub / CNumberText::Format("rx%xfilter.txt", channel & 0xF)).string();
}

int CNVU::DecimationFactor(double frequency, bool fm, const ReceiveChain& chain)
{
    // A ratio of chain values that is not a whole number of at least one
    // (a chain not given) leaves the factor as it is.
    auto ratio = [](double a, double b) { return b > 0.0 ? std::max(1, Trunc(a / b)) : 1; };
    const int f = Trunc(frequency);
    int k = 4;
    if (!fm && (f == 38000 || f == 15000))
        k = ratio(chain.value[2], chain.value[3]) * 4;
    if (fm)
        k *= ratio(chain.value[2], chain.value[1]);
    return k;
}

int CNVU::FrontEndDecimation(double frequency, bool fm, const ReceiveChain& chain)
{
    const int f = Trunc(frequency);
    return std::max(1, fm && (f == 38000 || f == 15000) ? chain.decimation2 : chain.decimation);
}

std::vector<int> CNVU::ParseSlaves(const std::string& text)
{
    std::vector<int> slaves;
    std::string word;
    auto take = [&] {
        if (word.size() == 1 && word[0] >= '1' && word[0] <= '4') {
            const int c = word[0] - '1';
            if (std::find(slaves.begin(), slaves.end(), c) == slaves.end())
                slaves.push_back(c);
        }
        word.clear();
    };
    for (char ch : text) {
        if (ch == ' ' || ch == ',' || ch == '\t' || ch == ';')
            take();
        else
            word += ch;
    }
    take();
    return slaves;
}

DWORD CNVU::PairingMask(const std::array<int, nvu::kMaxChannels>& masterOf)
{
    std::array<int, nvu::kMaxChannels> count{1, 1, 1, 1};
    for (int j = 0; j < nvu::kMaxChannels; ++j) {
        const int m = masterOf[static_cast<std::size_t>(j)];
        if (m >= 0 && m < nvu::kMaxChannels && m != j) {
            ++count[static_cast<std::size_t>(m)];
            ++count[static_cast<std::size_t>(j)];
        }
    }
    DWORD mask = 0;
    for (int i = 0; i < nvu::kMaxChannels; ++i)
        if (count[static_cast<std::size_t>(i)] == 2)
            mask |= 1u << i;
    return mask;
}

int CNVU::ProcessingType(int recordFilterType)
{
    return recordFilterType == 0 || recordFilterType == 1 ? 3 : recordFilterType;
}

void CNVU::CreateChannels(HKEY key, const std::vector<TransceiverChannelRecord>& channels)
{
    TakeSoundVelocity();
    const std::size_t count = std::min<std::size_t>(channels.size(), kMaxChannels);
    for (std::size_t i = 0; i < count; ++i) {
        const TransceiverChannelRecord& cap = channels[i];
        Block& b = m_blocks[i];
        auto r = MakeChannelRecord(cap, static_cast<int>(i) + 1, KiloHertzName(cap),
                                   EnvironmentAbsorption(cap.frequency).value_or(ChannelParameters{}.Absorption), key);
        // The installation keeps one front-end decimation word per channel
        // and the channel's sample-interval list as its receive chain.
        b.chain.decimation = b.chain.decimation2 = std::max(1, Trunc(cap.fpaDecimation));
        for (int v = 0; v < 4; ++v)
            b.chain.value[v] = cap.sampleInterval[v];
        b.fpaDecimation = b.chain.decimation;
        r->sampleIntervalCount = b.fpaDecimation;
        b.channel = MakeChannel(*r, static_cast<int>(i));
        b.impedance = SystemImpedance(cap.transducerImpedance);
        r->channel = b.channel.get();
        b.words.resize(kMaxPingSamples);
        b.power.resize(kMaxPingSamples);
        b.tracePower.resize(CChannel::kMaxSamples);
        b.traceAngle.assign(CChannel::kMaxSamples, 0.0f);
        b.traceTime.resize(CChannel::kMaxSamples);
        b.pingRecord = *r;
        b.filterType = ProcessingType(r->filterType);
        b.valid = true;
        b.master = static_cast<int>(i);
        m_channels.push_back(r.get());
        b.record = std::move(r);
    }
    // Unit channels that are not installed may receive through an installed
    // channel's transducer: the installed channel's "Slave" value names them.
    for (std::size_t i = 0; i < count; ++i)
        for (int j : ParseSlaves(channels[i].slave)) {
            Block& s = m_blocks[static_cast<std::size_t>(j)];
            if (s.valid || s.slave)
                continue;  // a channel of its own, or already another's
            s.slave = true;
            s.master = static_cast<int>(i);
            ++m_blocks[i].slaves;
        }
    ResolveSlaves();
}

void CNVU::ResolveSlaves()
{
    // A sharing channel takes its master's chain, transducer and processing.
    for (Block& s : m_blocks) {
        if (!s.slave)
            continue;
        const Block& m = m_blocks[static_cast<std::size_t>(s.master)];
        s.chain = m.chain;
        s.fpaDecimation = m.fpaDecimation;
        s.impedance = m.impedance;
    }
    FollowMasters();
}

void CNVU::FollowMasters()
{
    for (Block& s : m_blocks) {
        if (!s.slave)
            continue;
        const Block& m = m_blocks[static_cast<std::size_t>(s.master)];
        s.filterType = m.filterType.load();
        const auto lock = LockRecords();
        s.pingRecord = m.pingRecord;
    }
}

CTransceiver::StructChannelParameters CNVU::PingRecordOf(const Block& b) const
{
    const auto lock = LockRecords();
    return b.pingRecord;
}

int CNVU::GetMaster(int channel) const
{
    if (channel < 0 || channel >= kMaxChannels)
        return -1;
    return m_blocks[static_cast<std::size_t>(channel)].master;
}

CChannel* CNVU::GetUnitChannel(int index) const
{
    if (index < 0 || index >= kMaxChannels)
        return nullptr;
    return m_blocks[static_cast<std::size_t>(index)].channel.get();
}

void CNVU::ComputeDecimation()
{
    // Reference rate: the fastest front-end output of the present channels.
    double reference = 1.0;
    for (const Block& b : m_blocks)
        if (b.valid)
            reference = std::max(reference, static_cast<double>(static_cast<int>(kClock) / b.fpaDecimation));
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        Block& b = m_blocks[i];
        if (!b.valid && !b.slave)
            continue;
        const StructChannelParameters& r = b.pingRecord;
        const bool fm = r.fmPulse != 0;
        const int d = b.fpaDecimation;
        const double k = DecimationFactor(r.frequency, fm, b.chain);
        const double wanted = fm ? b.chain.value[0] : r.sampleInterval;
        b.total = Trunc(wanted * kClock / k);
        b.des1 = std::max(1, Trunc(wanted / k * reference));
        b.des2 = std::max(1, Trunc(reference / static_cast<double>(static_cast<int>(kClock) / d)));
        b.des3 = std::max(1, b.total / d);
        std::lock_guard<std::mutex> lock(m_textLock);
        m_decimationLines[i] = CNumberText::Format("Decimation  ch %i: Total %i Des1 %i Des2 %i Des3 %i Fpa %i",
                                                   static_cast<int>(i) + 1, b.total, b.des1, b.des2, b.des3, d);
    }
}

void CNVU::Start(std::int64_t& duration)
{
    if (CannotPing()) {
        // The sounder's other units would wait for this one for ever; the
        // ping it gives up takes no time of theirs.
        duration = 0;
        GiveUpPing();
        return;
    }
    duration = 10000000;
    const bool running = m_configured.load() && m_processing.load() && !m_stop.load() && HasRing();
    for (Block& b : m_blocks)
        if (b.valid && CopyRecordForPing(*b.record, b.pingRecord, running))
            m_hardwareChanged = true;
    TakeSoundVelocity();
    if (!running)
        return;
    const bool changed = m_hardwareChanged.load();
    DWORD enables = 0xFFFFFFFFu;
    double wanted = 1.0;
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        Block& b = m_blocks[i];
        if (!b.valid)
            continue;
        // Worked on as a copy: the other threads read the block's record
        // under the records' lock, which HandPingValues takes itself.
        StructChannelParameters r = b.pingRecord;
        r.absorption = EnvironmentAbsorption(r.frequency).value_or(r.absorption);
        b.filterType = ProcessingType(r.filterType);
        const bool fm = r.fmPulse != 0;
        r.sampleInterval = (b.filterType == 5 || b.filterType == 8)
                               ? FrontEndDecimation(r.frequency, fm, b.chain) / kClock
                               : SelectSampleInterval(r);
        // 38 and 15 kHz CW and FM channels run a longer receive chain.
        const int f = Trunc(r.frequency);
        if (fm || f == 38000 || f == 15000)
            r.sampleInterval /= std::max(1, DecimationFactor(r.frequency, fm, b.chain) / 4);
        r.sampleDistance = m_soundVelocity * r.sampleInterval * 0.5;
        HandPingValues(*b.record, r, *b.channel);
        {
            const auto lock = LockRecords();
            b.pingRecord = r;
        }
        const double x = r.sampleInterval;
        if (x > 0.0 && x < wanted)
            wanted = x < 0.000064 ? x : 0.000128;
        if (r.transceiverMode == kPassive)
            enables &= ~(1u << i);
    }
    // The process thread may still work on the last ping: only what this
    // ping changes is written.
    FollowMasters();
    if (changed) {
        SendCommand(nvu::ChannelEnables(enables));
        ComputeDecimation();
        // Fixed-parameter mode keeps the unit's own transmit set-up.
        if (!m_fixed.load())
            SendPingTiming(wanted);
        m_hardwareChanged = false;
        m_filtersDue = true;
    }
    m_wantedInterval = wanted;
    const auto writeSlot = static_cast<std::size_t>(Ring().GetWriteSlot());
    DWORD requested = 100;
    // The ping lasts while the unit sends the samples asked of it, at its
    // own rate: a decimating chain makes one sample of the channel of Des1
    // of the unit's, while pulse compression of every sample (types 5 and
    // 8) takes them as they come.
    double unitInterval = 0.0;
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        Block& b = m_blocks[i];
        Ring().SetPingHeader(static_cast<int>(i), static_cast<DWORD>(b.des1), static_cast<DWORD>(b.des2),
                             static_cast<DWORD>(b.des3));
        // Asked once: the count the ping is requested for is the count the
        // channel is handed.
        const int count = b.valid ? b.channel->ComputeSampleCount(b.pingRecord.sampleDistance) : 0;
        m_channelSamples[writeSlot][i] = count;
        if (!b.valid)
            continue;
        requested = std::max<DWORD>(requested, static_cast<DWORD>(std::max(count, 0)) * static_cast<DWORD>(b.des1));
        const bool decimating = b.filterType != 5 && b.filterType != 8;
        const double x = b.pingRecord.sampleInterval / (decimating ? std::max(b.des1, 1) : 1);
        if (x > 0.0 && (unitInterval == 0.0 || x < unitInterval))
            unitInterval = x;
    }
    if (unitInterval == 0.0)
        unitInterval = wanted;
    requested = std::min<DWORD>(requested, kMaxPingSamples / 2);
    m_lastRequested = requested;
    SendCommand(nvu::RecordSamples(requested));
    ArmPing(requested);
    duration = static_cast<std::int64_t>(static_cast<double>(requested) * unitInterval * 1e7);
}

nvu::TransmitPulse CNVU::TransmitPulseOf(const StructChannelParameters& r, int sharers, double presetFrequency,
                                         double* pulse)
{
    const bool fm = r.fmPulse != 0;
    const double frequency = presetFrequency > 0.0 ? presetFrequency : r.frequency;
    const double n = frequency > 0.0 ? std::max(std::round(4000000.0 / frequency), 1.0) : 1.0;
    double rate = 4000000.0 / n;
    if (rate == 500000.0)
        rate = fm ? 482000.0 : 497000.0;
    const double length = fm ? r.fmPulseLength : r.pulseLength;
    const double rounded = std::round(length * rate) / rate;
    if (pulse)
        *pulse = rounded;
    // Five samples of the rate: the record has no ramp of its own.
    const double ramp = std::round(5.0 / rate * rate) / rate;
    const double net = rounded - ramp;
    nvu::TransmitPulse p;
    // At 200 kHz the unit takes the whole pulse, the ramp included.
    p.duration = static_cast<float>((rate == 200000.0 ? rounded : net > 0.000016 ? net : 0.0) + 0.0000001);
    const double power = std::max(r.txPower, 0.0) / (1.0 + std::max(sharers, 0));
    p.amplitude = r.transceiverMode == kPassive ? 0.0f : static_cast<float>(std::sqrt(power / 1000.0));
    p.ramp = static_cast<float>(ramp);
    p.rampStep = static_cast<float>(5.0 / rate);
    // An FM pulse sweeps up through its band from half of it below the
    // rate, as the unit family's FM pulses do: 1/T wide over the rounded
    // length.
    if (fm && length > 0.0 && rounded > 0.0) {
        p.rate = static_cast<float>(rate - 0.5 / length);
        p.slope = static_cast<float>((1.0 / length) / rounded);
    } else {
        p.rate = static_cast<float>(rate);
        p.slope = 0.0f;
    }
    return p;
}

std::optional<std::array<DWORD, 6>> CNVU::PingTimingCounts(double longest, double wanted)
{
    if (!(wanted > 0.0) || !std::isfinite(wanted) || !std::isfinite(longest))
        return std::nullopt;
    const double d = wanted;
    std::array<DWORD, 6> t{};
    // Counts past the 32 bits the unit takes are no timing either.
    double at = (longest + 1.0 / 1500.0) / d + 45.0;
    const double steps[6] = {0.0, 0.0053333 / d, 0.0026667 / d, 0.0026667 / d, 0.0026667 / d, (1.0 / 1500.0) / d};
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i > 0)
            at = std::trunc(at) + steps[i];
        if (at >= 4294967295.0)
            return std::nullopt;
        t[i] = static_cast<DWORD>(std::trunc(at));
    }
    return t;
}

void CNVU::SendPingTiming(double wanted)
{
    // The longest pulse, rounded to its channel's transmit rate.
    double longest = 0.0;
    std::array<nvu::TransmitPulse, kMaxChannels> pulses{};
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        nvu::TransmitPulse& p = pulses[i];
        p.channel = static_cast<BYTE>(i);
        const Block& b = m_blocks[i];
        if (!b.valid && !b.slave)
            continue;
        // A sharing channel sends its master's pulse, the power divided
        // among all channels on the transducer.
        const Block& m = b.slave ? m_blocks[static_cast<std::size_t>(b.master)] : b;
        double pulse = 0.0;
        p = TransmitPulseOf(m.pingRecord, m.slaves, m_fixed.load() ? m_presets[2] : 0.0, &pulse);
        p.channel = static_cast<BYTE>(i);
        longest = std::max(longest, pulse);
    }
    // Without an interval there is nothing to count the events in: the unit
    // keeps the timing it has.
    const auto t = PingTimingCounts(longest, wanted);
    if (!t)
        return;
    SendCommand(nvu::PingTiming(*t));
    for (std::size_t i = 0; i < m_blocks.size(); ++i)
        if (m_blocks[i].valid)
            SendCommand(nvu::TransmitPulseTelegram(pulses[i]));
    for (std::size_t i = 0; i < m_blocks.size(); ++i)
        if (m_blocks[i].slave)
            SendCommand(nvu::TransmitPulseTelegram(pulses[i]));
    for (std::size_t i = 0; i < m_blocks.size(); ++i)
        if (!m_blocks[i].valid && !m_blocks[i].slave) {
            nvu::TransmitPulse off;
            off.channel = static_cast<BYTE>(i);
            SendCommand(nvu::TransmitPulseTelegram(off));
        }
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        nvu::TransmitPulse off;
        off.channel = static_cast<BYTE>(i);
        off.last = true;
        SendCommand(nvu::TransmitPulseTelegram(off));
    }
}

int CNVU::Trigger(int kind)
{
    if (TakesTriggers())
        m_lastExternal = kind != 0;
    return CNetworkUnit::Trigger(kind);
}

int CNVU::GetChannelDepths(double* depths, int trackerState)
{
    return ReportChannelDepths(depths, trackerState);
}

int CNVU::RequestStatus()
{
    // The version answer to this request is checked for newer firmware.
    m_configureRequest = true;
    if (!SendCommand(nvu::StatusRequest()))
        return 1;
    return SendCommand(nvu::VersionRequest(0)) ? 0 : 1;
}

int CNVU::ConfigureInterface(int argument)
{
    for (std::size_t i = 0; i < m_blocks.size(); ++i)
        if (!SendCommand(
                nvu::FrontEndConfigure(static_cast<int>(i), m_blocks[i].valid, m_blocks[i].fpaDecimation, argument)))
            return 1;
    return 0;
}

void CNVU::EnterTestMode()
{
    m_presets[0] = kPresetInterval;
    m_presets[1] = kPresetInterval;
    m_presets[2] = kPresetFrequency;
    m_presets[3] = kPresetGain;
    m_presets[4] = kPresetMode;
    m_fixed = true;
}

std::string CNVU::GetVersionText() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_versionText;
}

std::string CNVU::GetInformationLog() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_informationLog;
}

std::string CNVU::GetDecimationLine(int channel) const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return channel >= 0 && channel < kMaxChannels ? m_decimationLines[static_cast<std::size_t>(channel)] : "";
}

// ---------------------------------------------------------------------------
// Connect sequence and filters (process thread)

bool CNVU::StepBegin()
{
    StartLinkAttempt();
    if (!SendCommand(nvu::VersionRequest(RandomToken())) && !m_configuredBefore.load())
        return false;
    // The halt starts the unit's set-up afresh, and its messages with it.
    SendCommand(nvu::Halt());
    m_configured = false;
    m_setup.Restart();
    std::lock_guard<std::mutex> lock(m_textLock);
    m_informationLog.clear();
    return true;
}

bool CNVU::StepHaltClear()
{
    return SendCommand(nvu::HaltClear());
}

bool CNVU::StepReceiveConfigure()
{
    return SendCommand(nvu::ReceiveConfigure());
}

bool CNVU::StepUpload(int channel)
{
    if (!Upload(channel)) {
        ++m_uploadFailures;
        // The connect is tried again every second: the operator hears of it
        // once, until an upload goes through again.
        if (!m_uploadReported.exchange(true))
            m_services.PostUnitStatus(app::ids::NVU_FILTER_UPLOAD_FAILED, false);
        return false;
    }
    if (channel == kMaxChannels - 1)
        m_uploadReported = false;
    return true;
}

bool CNVU::StepConfigure()
{
    if (!SendCommand(nvu::Synchronise()))
        return false;
    DWORD enables = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < m_blocks.size(); ++i)
        if (m_blocks[i].valid && PingRecordOf(m_blocks[i]).transceiverMode == kPassive)
            enables &= ~(1u << i);
    std::array<int, kMaxChannels> masterOf{-1, -1, -1, -1};
    for (std::size_t i = 0; i < m_blocks.size(); ++i)
        if (m_blocks[i].slave)
            masterOf[i] = m_blocks[i].master;
    if (!SendCommand(nvu::OperatingMode(PairingMask(masterOf))) || !SendCommand(nvu::ChannelEnables(enables)))
        return false;
    // Nothing of a ping from before the connect will come any more.
    AbandonPingInFlight();
    m_hardwareChanged = true;
    m_configured = true;
    return true;
}

bool CNVU::Upload(int channel)
{
    const std::string unit = SocketAddress::IpText(m_info.unitAddress);
    if (unit == "127.0.0.1")
        return true;
    // An absent channel takes the folder of the first present one.
    const Block* source = &m_blocks[static_cast<std::size_t>(channel)];
    if (source->slave)
        source = &m_blocks[static_cast<std::size_t>(source->master)];
    if (!source->valid)
        for (const Block& b : m_blocks)
            if (b.valid) {
                source = &b;
                break;
            }
    const StructChannelParameters record = PingRecordOf(*source);
    const bool fm = record.fmPulse != 0;
    const std::string path = UploadFile(m_nvuServices.GetUnitSoftwareFolder(), record.frequency, fm, channel);
    CTftp& tftp = m_tftp;
    const auto port = static_cast<std::uint16_t>(m_timings.tftpPort);
    if (fs::is_regular_file(path) && tftp.TftpPutFile(path, unit, 1, port))
        return true;
    // The folder's default goes out under the channel's name, from a copy of
    // its own: the channel's file is never overwritten.
    const fs::path fallback = fs::path(path).parent_path() / "rxfilter.txt";
    std::error_code error;
    const fs::path temp =
        fs::temp_directory_path(error) /
        CNumberText::Format("zvnvu-%d-%p", static_cast<int>(getpid()), static_cast<const void*>(this));
    fs::create_directories(temp, error);
    const fs::path copy = temp / fs::path(path).filename();
    bool sent = false;
    if (fs::copy_file(fallback, copy, fs::copy_options::overwrite_existing, error))
        sent = tftp.TftpPutFile(copy.string(), unit, 1, port);
    fs::remove_all(temp, error);
    return sent;
}

bool CNVU::ReadFilter(const std::string& path, FilterRecord& f, std::string* why)
{
    auto fail = [why](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    std::ifstream in(path);
    if (!in)
        return fail("Read filter file failed");
    std::string line;
    if (!std::getline(in, line))
        return fail("empty filter file");
    FilterRecord r;
    std::istringstream head(line);
    head.imbue(std::locale::classic());
    if (!(head >> r.length >> r.second >> r.divisor >> r.gain))
        return fail("bad first line");
    if (r.length < 0 || r.length > kMaxFilterLength)
        return fail("filter length out of range");
    r.inverse = r.divisor != 0 ? 1.0f / static_cast<float>(r.divisor) : 0.0f;
    while (static_cast<int>(r.real.size()) < kMaxFilterLength && std::getline(in, line)) {
        std::istringstream pair(line);
        pair.imbue(std::locale::classic());
        float re = 0.0f, im = 0.0f;
        if (!(pair >> re >> im))
            break;
        r.real.push_back(re);
        r.imaginary.push_back(im);
    }
    if (r.length > static_cast<int>(r.real.size()))
        return fail("fewer coefficients than the filter length");
    f = std::move(r);
    return true;
}

std::string CNVU::FilterFile(const std::string& folder, const StructChannelParameters& r, int des3, double chainFirst,
                             double wanted, double fixedFrequency)
{
    const bool fm = r.fmPulse != 0;
    const int f = NameFrequency(fixedFrequency > 0.0 && !fm ? fixedFrequency : r.frequency, fm);
    std::string name;
    if (fm) {
        name = CNumberText::Format("filter/FM/NVU_%i/NVU_%i_DecPC_%i_BT_%i.txt", f, f, des3,
                                   Trunc(chainFirst / (wanted > 0.0 ? wanted : 1.0)));
    } else if ((Trunc(r.frequency) == 38000 || Trunc(r.frequency) == 15000) &&
               (r.filterType == 0 || r.filterType == 1)) {
        // The low frequencies have filters of their own for round and flat
        // transducers, by the channel's front-end filter length.
        const char* shape = r.filterType == 0 ? "ROUND" : "FLAT";
        name = CNumberText::Format("filter/NVU_%i/%s_%i_%i/%s_%i_PC_%i.txt", f, shape, f, r.capability.fpaFilterLength,
                                   shape, f, des3);
    } else {
        name = CNumberText::Format("filter/NVU_%i/NVU_%i_PC_%i.txt", f, f, des3);
    }
    return (fs::path(folder) / name).string();
}

void CNVU::LoadFilters()
{
    const std::string folder = m_nvuServices.GetUnitSoftwareFolder();
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        Block& b = m_blocks[i];
        if (!b.valid)
            continue;
        b.filter = FilterRecord{};
        if (b.filterType != 2 && b.filterType != 3 && b.filterType != 8)
            continue;
        // A filter that cannot be read leaves the channel's plain power; the
        // operator is told once for each file, not at every connect.
        const std::string path = FilterFile(folder, PingRecordOf(b), b.des3, b.chain.value[0], m_wantedInterval.load(),
                                            m_fixed.load() ? m_presets[2] : 0.0);
        if (!ReadFilter(path, b.filter) && m_filtersReported.insert(path).second) {
            ++m_filterReadFailures;
            PostMessageBox(GetMainWindow(), "Read filter file failed", "Error", MB_OK | MB_ICONERROR);
        }
    }
    for (Block& s : m_blocks)
        if (s.slave)
            s.filter = m_blocks[static_cast<std::size_t>(s.master)].filter;
}

// ---------------------------------------------------------------------------
// Sample processing (process thread)

std::optional<CNetworkUnit::Clock::time_point> CNVU::TendLink()
{
    const auto in = [](std::uint64_t ms) { return Clock::now() + std::chrono::milliseconds(ms); };
    if (!m_configured.load() || m_connect.Running()) {
        // A wake from the unit does not bring the next step forward.
        if (m_connectDue > Clock::now())
            return m_connectDue;
        const auto hold = [&](int ms) {
            m_connectDue = in(static_cast<std::uint64_t>(std::max(ms, 0)));
            return m_connectDue;
        };
        // Never while new firmware goes to the unit: the sequence starts
        // afresh once it is done.
        if (m_reprogramming.load()) {
            m_connect.Restart();
            return hold(m_timings.stepDelayMs);
        }
        std::unique_lock<std::mutex> connecting(m_connectLock);
        if (m_reprogramming.load()) {
            m_connect.Restart();
            return hold(m_timings.stepDelayMs);
        }
        int wait = 0;
        const CNvuConnect::Outcome outcome = m_connect.Run(wait);
        connecting.unlock();
        // A connect that fails is tried again a second later.
        if (outcome == CNvuConnect::Outcome::Failed)
            return hold(1000);
        if (outcome == CNvuConnect::Outcome::Wait)
            return hold(wait);
        m_connected = CFileTime::MonotonicMs();
    }
    // A unit that missed part of the sequence (it was silent while it went
    // out) never completes its acknowledgements: connect again.
    const std::uint64_t due = m_connected + static_cast<std::uint64_t>(m_timings.unitWaitMs) + 1;
    const bool acknowledging = !m_processing.load() && !m_reprogramming.load();
    const std::uint64_t now = CFileTime::MonotonicMs();
    if (acknowledging && now >= due) {
        m_configured = false;
        return Clock::now();
    }
    if (!m_configured.load())
        return Clock::now();
    // Samples, a ping request or the unit's answers wake the thread; a unit
    // still acknowledging its set-up has its deadline besides.
    if (acknowledging)
        return in(due - now);
    return std::nullopt;
}

void CNVU::BeginPing(const CSampleRingBuffer::PingRecord&)
{
    if (m_filtersDue.exchange(false))
        LoadFilters();
    for (std::size_t c = 0; c < m_blocks.size(); ++c) {
        Block& b = m_blocks[c];
        b.chainState = ChainState{};
        b.blockNumber = 0;
        b.pingDes1 = std::max<int>(1, static_cast<int>(Ring().GetPingHeader1(static_cast<int>(c))));
        b.pingDes2 = std::max<int>(1, static_cast<int>(Ring().GetPingHeader2(static_cast<int>(c))));
        b.handed = 0;
    }
}

void CNVU::ConvertBlock(int readIndex, int count, DWORD)
{
    const int slot = Ring().GetReadSlot();
    for (Block& b : m_blocks)
        if (b.valid) {
            std::fill_n(b.power.begin(), count, 0.0);
            b.produced = 0;
        }
    for (int c = 0; c < kMaxChannels; ++c)
        if (m_blocks[static_cast<std::size_t>(c)].valid || m_blocks[static_cast<std::size_t>(c)].slave)
            ProcessChannel(c, readIndex, count);
    for (std::size_t c = 0; c < m_blocks.size(); ++c) {
        Block& b = m_blocks[c];
        if (!b.valid)
            continue;
        const int asked = std::min(m_channelSamples[static_cast<std::size_t>(slot)][c].load(), CChannel::kMaxSamples);
        const int n = std::clamp(asked - b.handed, 0, b.produced);
        for (int k = 0; k < n; ++k) {
            const auto i = static_cast<std::size_t>(k);
            b.words[i] = PowerToWord(b.power[i]);
            b.tracePower[static_cast<std::size_t>(b.handed + k)] =
                static_cast<float>(b.words[i] * rawpower::kDbPerUnit);
        }
        b.channel->AddPowerSamples(b.words.data(), n, b.blockNumber++);
        b.handed += n;
    }
}

void CNVU::EndPing(int slot, std::uint64_t start)
{
    HandTraces(start);
    if (m_dumpCount.load() > 0) {
        --m_dumpCount;
        DumpLastPing(Ring().GetPingRecord(slot));
    }
}

void CNVU::HandTraces(std::uint64_t start)
{
    // The times run in microseconds, so that the channel's trace rate (the
    // time's rate over its growth from one ping's start to the next) is the
    // ping rate in Hz; 32 bits of them wrap, which the growth survives.
    constexpr float kTicksPerSecond = 1e6f;
    const auto startTime = static_cast<std::uint32_t>(start / 10);
    for (Block& b : m_blocks) {
        if (!b.valid)
            continue;
        const double interval = PingRecordOf(b).sampleInterval;
        for (int k = 0; k < b.handed; ++k)
            b.traceTime[static_cast<std::size_t>(k)] =
                startTime + static_cast<std::uint32_t>(std::llround(k * interval * 1e6));
        b.channel->AddFloatSamples(b.tracePower.data(), b.traceAngle.data(), b.traceTime.data(), kTicksPerSecond,
                                   b.handed, interval);
    }
}

void CNVU::ProcessChannel(int channel, int readIndex, int count)
{
    Block& b = m_blocks[static_cast<std::size_t>(channel)];
    // A sharing channel's power goes to its master's samples.
    Block& target = b.slave ? m_blocks[static_cast<std::size_t>(b.master)] : b;
    const int out =
        ConvertSamples(Ring(), channel, readIndex, count, b.filterType, b.pingDes1, b.pingDes2, b.fpaDecimation,
                       b.filter, 2.0 * target.impedance, b.chainState, target.power.data());
    target.produced = std::max(target.produced, out);
}

void CNVU::ProcessPing(std::uint64_t pingTime)
{
    // Only a ping the unit made this round is closed: one given up (a unit
    // that cannot ping, a lost one, an empty slot) leaves the channels as
    // they are.
    if (m_stop.load() || CannotPing() || !TakePingMade())
        return;
    std::uint32_t header[8];
    GetTrawlHeader(header);
    for (Block& b : m_blocks)
        if (b.valid)
            ClosePing(*b.channel, b.record.get(), header, pingTime);
    if (m_fixed.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void CNVU::DumpLastPing(const CSampleRingBuffer::PingRecord& rec)
{
    const std::string path = CPaths::InDataRoot(m_timings.lastPingDumpPath);
    if (path.empty())
        return;
    std::string text;
    text += CNumberText::Format("WantedSampleInterval \t%g\nSamplesReceived \t%u\nSamplesRequested \t%u\n",
                                m_wantedInterval.load(), static_cast<unsigned>(rec.samplesReceived),
                                static_cast<unsigned>(rec.samplesRequested));
    text += CNumberText::Format("SampleRate \t%f\nStartSample \t%u\n", static_cast<double>(rec.sampleRate),
                                static_cast<unsigned>(rec.startSampleNumber));
    for (std::size_t c = 0; c < m_blocks.size(); ++c) {
        const Block& b = m_blocks[c];
        if (!b.valid)
            continue;
        const StructChannelParameters r = PingRecordOf(b);
        text += CNumberText::Format("Channel %i\tPingLength \t%i\tFrequency \t%f\tTxPower \t%f\tiFpaDec \t%i\n",
                                    static_cast<int>(c) + 1, b.produced, r.frequency, r.txPower, b.fpaDecimation);
    }
    for (int i = 0; i < 500; ++i) {
        const int at = Ring().WrapIndex(static_cast<long long>(rec.startIndex) + 200 + i);
        float v[kMaxChannels][2] = {};
        DWORD number = 0;
        for (int c = 0; c < kMaxChannels; ++c)
            Ring().ReadSample(&v[c][0], &v[c][1], &number, at, c);
        text += CNumberText::Format(
            "NVUTime \t%i\tImg_0   \t%f\tReal_0  \t%f\tImg_1   \t%f\tReal_1  \t%f\tImg_2   \t%f\tReal_2  "
            "\t%f\tImg_3   \t%f\tReal_3  \t%f\n",
            static_cast<int>(number), v[0][0], v[0][1], v[1][0], v[1][1], v[2][0], v[2][1], v[3][0], v[3][1]);
    }
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// ---------------------------------------------------------------------------
// Receive thread

bool CNVU::OnDatagram(const std::string& code, const BYTE* data, std::size_t size)
{
    if (code == "INFO")
        HandleInformation(data, size);
    else if (code == "VA")
        HandleVersionAnswer(data, size);
    else if (code == "ACI")
        HandleAnalogInputs(data, size);
    else if (code == "DCSA")
        m_services.HardwareStatus().ShowStatus(data, size);
    else
        return false;
    return true;
}

void CNVU::OnLinkLost(const CSampleRingBuffer::PingRecord& slot, bool timeout)
{
    WriteDiagnosticReport(timeout                     ? CNvuDiagnosticReport::kTimeout
                          : slot.samplesReceived == 0 ? CNvuDiagnosticReport::kRequestedNoneCame
                                                      : CNvuDiagnosticReport::kStoppedArriving);
    m_configured = false;
    m_processing = false;
}

void CNVU::AppendLog(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_textLock);
    m_informationLog += text;
    // The log is for the operator; it must not grow without end.
    if (m_informationLog.size() > kMaxLog)
        m_informationLog.erase(0, m_informationLog.size() - kMaxLog);
}

void CNVU::HandleInformation(const BYTE* data, std::size_t size)
{
    const auto read = qy42::ReadInformation(data, size);
    if (!read) {
        NoteDroppedDatagram();
        return;
    }
    const qy42::Information& info = *read;
    if (!m_configured.load() && CUnitSetupProgress::IsAcknowledgement(info))
        ResetSilence();
    AppendLog(
        CNumberText::Format("NVU INFORMATION MESSAGES: \r\n\tLength: %i \r\n\tID: %s \r\n\tType: %u \r\n\tNumber: %u "
                            "\r\n\tText: %.300s  \r\n\r\n",
                            static_cast<int>(size), "INFO", info.type, info.number, info.text.c_str()));
    if (info.type == 1 && info.number == 2111)
        SendCommand(nvu::Trigger(false, m_lastRequested.load()));
    TakeSetupStep(m_setup.Take(info));
    m_wake.Notify();
}

void CNVU::TakeSetupStep(CUnitSetupProgress::Step step)
{
    using Step = CUnitSetupProgress::Step;
    switch (step) {
    case Step::ProgrammingSucceeded:
        // The upgrade worker waits for this; the wake's notice reaches it.
        m_reprogramming = false;
        break;
    case Step::HardwareConfigured:
        m_hardwareChanged = true;
        break;
    case Step::Halted: {
        m_configured = false;
        m_processing = false;
        std::lock_guard<std::mutex> lock(m_textLock);
        m_informationLog.clear();
        break;
    }
    case Step::Complete:
        if (!m_configured.load())
            AbandonPingInFlight();
        m_processing = true;
        m_configured = true;
        m_configuredBefore = true;
        // Set up again: a lost unit pings again.
        SetLost(false);
        NoteReadinessChanged();
        break;
    case Step::Other:
    case Step::ReceiveConfigured:
    case Step::FilterLoaded:
    case Step::Synchronised:
    case Step::Incomplete:
        break;
    }
}

void CNVU::HandleVersionAnswer(const BYTE* data, std::size_t size)
{
    const auto a = qy42::ReadVersionAnswer(data, size);
    if (!a) {
        NoteDroppedDatagram();
        return;
    }
    const std::string text = a->version.substr(0, 1000);
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        m_versionText = text;
    }
    if (a->refused) {
        TakeVersionAnswer(true);
        m_configured = false;
        return;
    }
    const std::size_t at = text.find("Serial no.");
    if (at != std::string::npos) {
        const std::string rest = text.substr(at + 10, text.find_first_of("\r\n", at) - (at + 10));
        m_serial = static_cast<std::uint32_t>(std::strtoul(rest.c_str(), nullptr, 10));
    }
    // A unit that booted from this PC keeps the address it answers from.
    if (m_bootAddresses)
        if (const auto hardware = CUnitDiscovery::NvuHardwareAddress(text))
            m_bootAddresses->ConfirmBootAddress(*hardware, m_info.unitAddress);
    TakeVersionAnswer(false);
    m_services.HardwareStatus().FormatStatus(data, size);
    if (m_configureRequest.exchange(false))
        UpgradeFirmware(text);
}

void CNVU::HandleAnalogInputs(const BYTE* data, std::size_t size)
{
    const auto a = qy42::ReadAuxiliaryInput(data, size);
    if (!a) {
        NoteDroppedDatagram();
        return;
    }
    // The sample index counts from the ping's start at the wanted interval.
    const double offset = static_cast<double>(a->sampleNumber) * m_wantedInterval.load() * 1e7;
    const int slot = Ring().GetWriteSlot();
    std::uint64_t start = Ring().GetPingRecord(slot).startTime;
    if (start == 0)
        start = Ring().GetPingRecord(slot - 1).startTime;
    if (start != 0 && std::isfinite(offset) && offset >= 0.0) {
        const AnalogMotionSample sample{start + static_cast<std::uint64_t>(offset), Hundredths(a->motion[2]),
                                        Hundredths(a->motion[1]), Hundredths(a->motion[0])};
        m_services.AnalogMotion().AddAnalogSamples(m_info.transceiverId, &sample, 1);
    }
    m_services.Thermistor().SetResistance(m_info.transceiverId, a->thermistorOhms);
    // The event key: the first datagram only tells its state; a press after
    // that posts one event.
    const bool closed = (a->flags & 0x02) != 0;
    const bool was = m_eventInput.exchange(closed);
    if (m_eventSeen && closed && !was)
        ::PostMessage(::GetMainWindow(), WM_COMMAND, kEventAnnotation, 0);
    m_eventSeen = true;
}
