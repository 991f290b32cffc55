/*
 * Each ping round the ping thread delivers with flag 1 is handled here, provided the document's
 * channel took part in it. The document reads the channel's single-target table, masks echoes
 * outside the companion echogram's depth window and picks the strongest. It links each echo to the
 * previous ping's array and stores the new array in the ping-thread history ring. It then queues a
 * result holding the echoes, histogram, colour scale and beam. On the user-interface thread,
 * TakeResult drains that queue into m_shown and a separate shown history. All channel reads go
 * through IEchoTraceChannel: either a wrapper the document owns or one a test sets.
 */
#include "display/EchoTraceDoc.h"

#include "base/Archive.h"
#include "base/ModelTable.h"
#include "display/EchogramDoc.h"
#include "engine/Channel.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cmath>

namespace {

// The document's view of a real channel.
class CChannelAccess final : public IEchoTraceChannel
{
public:
    explicit CChannelAccess(CChannel& channel) : m_channel(channel) {}
    int GetSingleTargets(SingleTargetRecord& record) override { return m_channel.GetSingleTargets(record); }
    // The bool from the channel's ProcessPing tells whether a bottom was found in this ping.
    bool GetBottom(double& depth) override { return m_channel.ProcessPing(&depth); }
    int GetPingCount() override { return m_channel.GetPingCount(); }
    void GetColorScale(CColorScaleSettings& scale) override { m_channel.GetColorScale(scale); }
    void GetBeam(int& type, double& alongship, double& athwartship) override
    {
        type = m_channel.GetBeamType();
        alongship = m_channel.GetBeamWidthAlongship();
        athwartship = m_channel.GetBeamWidthAthwartship();
    }
    CTSDetection* GetDetection() override { return &m_channel.GetTSDetection(); }

private:
    CChannel& m_channel;
};

// A null array with static lifetime, so out-of-range slot lookups can still return a reference.
const std::shared_ptr<const CEchoTraceDoc::EchoArray> kNoEchoes;

}  // namespace

CEchoTraceDoc::CEchoTraceDoc(const SDisplayContext& context)
    : m_context(context), m_history(kHistoryCapacity), m_shownHistory(kHistoryCapacity)
{
    // Qualified so this class's version runs; during construction a virtual call would resolve
    // here anyway.
    CEchoTraceDoc::SetDefaults();
}

CEchoTraceDoc::~CEchoTraceDoc()
{
    // A settings dialog still open ends with -1 and writes nothing back.
    CModalSession::EndAll(m_openSession);
    EndHandOff();
    // An update running on the ping thread is waited for while this is whole.
    DetachFromSource();
}

// Replaces any access set through SetEchoTraceChannel, and a null channel leaves the document with
// none.
void CEchoTraceDoc::SetChannel(CChannel* channel)
{
    CAbstractESDoc::SetChannel(channel);
    m_ownAccess = channel ? std::make_unique<CChannelAccess>(*channel) : nullptr;
    m_access = m_ownAccess.get();
}

void CEchoTraceDoc::SetDefaults()
{
    m_presentation = kBoth;
    // Length in cm when the model row's flag is set, otherwise TS.
    m_sizeScale = ModelRow(m_context.model).echoTraceSizeInLength ? kLengthCm : kTs;
}

// For a bottom reference the window hangs above the bottom: bottom 80 m, w.start 10, range 15
// gives 70 to 85 m. Without a bottom, start and end are still filled (from bottom 0) but false is
// returned.
bool CEchoTraceDoc::GetDepthWindow(double& start, double& end)
{
    if (!m_companion)
        return false;
    const CEchogramDoc::STraceWindow w = m_companion->GetTraceWindow();
    bool found = true;
    if (w.reference == CEchogramDoc::SURFACE || w.reference == CEchogramDoc::TRAWL) {
        start = w.start;
    } else {
        double bottom = 0.0;
        found = m_access && m_access->GetBottom(bottom);
        start = bottom - w.start;
    }
    end = start + w.range;
    return found;
}

// list must hold n + 1 entries and ends up pointing into records. Example: TS -40, -30, -50, -20,
// -35 with n 3 starts with -40, -30, -50. Then -20 replaces -50, and -35 replaces -40, leaving
// -35, -30, -20 in slot order.
void CEchoTraceDoc::SelectStrongest(const TSTarget* records, int count, const TSTarget** list, int n)
{
    if (count <= n) {
        for (int i = 0; i < count; ++i)
            list[i] = &records[i];
        list[std::max(count, 0)] = nullptr;
        return;
    }
    for (int i = 0; i < n; ++i)
        list[i] = &records[i];
    for (int i = n; i < count; ++i) {
        int lowest = 0;
        for (int k = 1; k < n; ++k)
            if (list[k]->TS < list[lowest]->TS)
                lowest = k;
        if (records[i].TS > list[lowest]->TS)
            list[lowest] = &records[i];
    }
    list[n] = nullptr;
}

// A ring of kBlocks blocks of n pings each, so the sum spans about w.columns pings. With 500
// columns n is 100: pings 1 to 99 fill block 0, and ping 100 clears and starts block 1. At ping
// 500 the counter wraps to 0 and block 0 is cleared again. A reset returns before sum is written,
// so the caller's sum keeps its last value.
void CEchoTraceDoc::UpdateHistogram(const SingleTargetRecord& table, double start, double end, double level,
                                    double binWidth, SHistogram& sum)
{
    const CEchogramDoc::STraceWindow w = m_companion ? m_companion->GetTraceWindow() : CEchogramDoc::STraceWindow{};
    const int n = w.columns / kBlocks;
    if (w.frozen || n == 0 || level != m_level) {
        m_level = level;
        m_counter = 0;
        m_blocks.fill(SHistogram{});
        return;
    }
    ++m_counter;
    int b = m_counter / n;
    if (b >= kBlocks) {
        m_counter = 0;
        b = 0;
    }
    SHistogram& block = m_blocks[static_cast<std::size_t>(b)];
    if (m_counter % n == 0)
        block = SHistogram{};
    // A colour scale without steps has no bins to count into.
    if (binWidth > 0.0) {
        // The table's Count is clamped so it can never index past the array.
        const int count = std::min<int>(table.Count, SingleTargetRecord::kCapacity);
        for (int i = 0; i < count; ++i) {
            const TSTarget& t = table.Targets[static_cast<std::size_t>(i)];
            if (!(t.Range > start && t.Range < end))
                continue;
            // Level -50 and bin width 1.5 put TS -41 into bin 6; echoes outside bins 0 to 23 are
            // not counted.
            const double k = std::trunc((t.TS - level) / binWidth);
            if (!(k >= 0.0 && k < kBins))
                continue;
            ++block.total;
            ++block.bins[static_cast<std::size_t>(k)];
        }
    }
    sum = SHistogram{};
    for (const SHistogram& h : m_blocks) {
        sum.total += h.total;
        for (int i = 0; i < kBins; ++i)
            sum.bins[static_cast<std::size_t>(i)] += h.bins[static_cast<std::size_t>(i)];
    }
}

// Worker ticks (flag 0) do nothing here; only the ping thread's rounds build traces.
void CEchoTraceDoc::OnSourceUpdate(int flag, const CPingRound& round)
{
    // A channel whose unit made no ping in this round has no new table: its
    // last ping's targets would be drawn again.
    if (flag == 0 || !m_access || !TookPing(round))
        return;
    if (m_access->GetSingleTargets(m_table) == 0)
        return;
    const int count = std::min<int>(m_table.Count, SingleTargetRecord::kCapacity);
    double start = 0.0, end = 0.0;
    const bool windowFound = GetDepthWindow(start, end);
    // All null, so with kStrongest or fewer echoes nothing is selected and MakeEchoes accepts
    // every echo.
    const TSTarget* strongest[kStrongest + 1] = {};
    if (count > kStrongest)
        FindStrongest(count, windowFound, start, end, strongest);
    // A ping without echoes still takes a history slot (null), so the next ping finds no previous
    // array to link to.
    std::shared_ptr<EchoArray> echoes = count > 0 ? MakeEchoes(count, strongest) : nullptr;
    m_history[static_cast<std::size_t>(m_writeIndex)] = echoes;
    m_writeIndex = (m_writeIndex + 1) % kHistoryCapacity;
    QueueTrace(std::move(echoes), windowFound, start, end);
    m_context.ViewUpdates().UpdateViews(*this);
}

// Works on the copy in m_masked so m_table keeps the true TS values. Masking gives in-window
// echoes the advantage over out-of-window ones, and without a window every echo competes unmasked.
void CEchoTraceDoc::FindStrongest(int count, bool windowFound, double start, double end, const TSTarget** strongest)
{
    std::copy_n(m_table.Targets.begin(), count, m_masked.begin());
    if (windowFound)
        for (int i = 0; i < count; ++i) {
            TSTarget& t = m_masked[static_cast<std::size_t>(i)];
            if (!(t.Range >= start && t.Range <= end))
                t.TS = kMaskedTs;
        }
    SelectStrongest(m_masked.data(), count, strongest, kStrongest);
}

std::shared_ptr<CEchoTraceDoc::EchoArray> CEchoTraceDoc::MakeEchoes(int count, const TSTarget* const* strongest)
{
    // m_writeIndex has not advanced yet, so this is the slot the previous ping wrote, wrapping
    // from 0 to 999.
    const int previousSlot = m_writeIndex == 0 ? kHistoryCapacity - 1 : m_writeIndex - 1;
    const EchoArray* previous = m_history[static_cast<std::size_t>(previousSlot)].get();
    double bottom = 0.0;
    if (!m_access->GetBottom(bottom))
        bottom = 0.0;
    const int ping = m_access->GetPingCount();
    auto echoes = std::make_shared<EchoArray>();
    echoes->reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const TSTarget& t = m_table.Targets[static_cast<std::size_t>(i)];
        CSingleEcho e;
        e.SetDepth(t.Range);
        e.SetTS(t.TS);
        e.SetValue3(t.TSUncompensated);
        e.SetAlongshipAngle(t.AlongAngle);
        e.SetAthwartshipAngle(t.AthwartAngle);
        e.SetValue6(t.Backscattering);
        e.SetPingNumber(ping);
        e.SetBottomDepth(bottom);
        e.SetLink(-1);
        bool accepted = true;
        // strongest points into m_masked, so identity with the masked copy decides. A chosen echo
        // whose masked TS is not above kMaskedTs, such as one outside the window picked because
        // too few were inside, stays unaccepted.
        if (count > kStrongest) {
            const TSTarget* copy = &m_masked[static_cast<std::size_t>(i)];
            accepted = false;
            for (int k = 0; strongest[k]; ++k)
                if (strongest[k] == copy)
                    accepted = copy->TS > kMaskedTs;
        }
        e.SetAccepted(accepted);
        // The last previous echo within 0.5 m wins. For depth 12.3 with previous echoes at 11.9
        // and 12.7, both fall in 11.8 to 12.8, and the link is the index of 12.7.
        if (previous) {
            const double d = t.Range;
            const double low = d > kLinkDistance ? d - kLinkDistance : 0.0;
            const double high = d + kLinkDistance;
            for (std::size_t j = 0; j < previous->size(); ++j) {
                const double pd = (*previous)[j].GetDepth();
                if (pd >= low && pd <= high)
                    e.SetLink(static_cast<std::int32_t>(j));
            }
        }
        echoes->push_back(e);
    }
    return echoes;
}

void CEchoTraceDoc::QueueTrace(std::shared_ptr<const EchoArray> echoes, bool windowFound, double start, double end)
{
    SShownTrace result;
    result.hasChannel = true;
    m_access->GetColorScale(result.scale);
    // The level comes from selector 2 of the colour scale and the bin width is half its interval.
    // Without a window the histogram is not advanced, and the result carries the previous m_sum.
    if (windowFound)
        UpdateHistogram(m_table, start, end, result.scale.GetValueBySelector(2), result.scale.GetInterval() * 0.5,
                        m_sum);
    result.echoes = std::move(echoes);
    result.histogram = m_sum;
    result.windowFound = windowFound;
    result.start = start;
    result.end = end;
    // The companion's layer values change only on this thread, in its own
    // update of the same ping list.
    result.meanLayerValue = m_companion ? m_companion->GetMeanLayerValue() : 0.0;
    m_access->GetBeam(result.beamType, result.beamAlongship, result.beamAthwartship);
    m_results.Push(std::move(result));
}

std::uint64_t CEchoTraceDoc::NewestResult() const
{
    return m_results.Newest();
}

bool CEchoTraceDoc::TakeResult(std::uint64_t upTo)
{
    SShownTrace next;
    if (!m_results.TakeUpTo(upTo, next))
        return false;
    // A result dropped on the way leaves its slot as it was: the history
    // the views draw advances by the pings they got.
    m_shownHistory[static_cast<std::size_t>(m_shownWriteIndex)] = next.echoes;
    m_shownWriteIndex = (m_shownWriteIndex + 1) % kHistoryCapacity;
    m_shown = std::move(next);
    return true;
}

const std::shared_ptr<const CEchoTraceDoc::EchoArray>& CEchoTraceDoc::ShownSlot(int slot) const
{
    if (slot < 0 || slot >= kHistoryCapacity)
        return kNoEchoes;
    return m_shownHistory[static_cast<std::size_t>(slot)];
}

const std::shared_ptr<const CEchoTraceDoc::EchoArray>& CEchoTraceDoc::GetSlot(int slot) const
{
    if (slot < 0 || slot >= kHistoryCapacity)
        return kNoEchoes;
    return m_history[static_cast<std::size_t>(slot)];
}

// The dialog edits copies, so only IDOK changes the settings, while IDCANCEL still returns 1. The
// session records itself in m_openSession, which lets the destructor end a dialog still open.
int CEchoTraceDoc::OnEchoTraceSettings()
{
    IEchoTraceDialogs* dialogs = m_context.echoTraceDialogs;
    if (!dialogs)
        return 0;
    int presentation = m_presentation;
    int sizeScale = m_sizeScale;
    CModalSession session(m_openSession);
    const int result = dialogs->RunEchoTraceDialog(*this, presentation, sizeScale, session.Opened());
    // The document went while the dialog ran: nothing of it is touched.
    if (session.OwnerGone())
        return 0;
    if (result == -1 || result == 0)
        return 0;
    if (result == IDOK) {
        m_presentation = presentation;
        m_sizeScale = sizeScale;
    }
    return 1;
}

// The layout is presentation and size scale as LONG, then four detection fields, written even
// without a channel.
void CEchoTraceDoc::Serialize(CArchive& ar)
{
    CTSDetection* detection = m_access ? m_access->GetDetection() : nullptr;
    if (ar.IsStoring()) {
        // Without a channel the defaults hold the settings' place, so the
        // file's layout is the same either way.
        const CTSDetection::Settings s = detection ? detection->GetSettings() : CTSDetection::Settings{};
        ar << static_cast<LONG>(m_presentation) << static_cast<LONG>(m_sizeScale) << s.MinEchoLength << s.MaxEchoLength
           << s.MaxGainCompensation << s.MaxPhaseDeviation;
        return;
    }
    // Values are read into locals and all are checked before any is taken, so a bad file leaves
    // the document unchanged. Without a detection, the validated settings are dropped.
    LONG presentation = 0, sizeScale = 0;
    CTSDetection::Settings s;
    ar >> presentation >> sizeScale >> s.MinEchoLength >> s.MaxEchoLength >> s.MaxGainCompensation >>
        s.MaxPhaseDeviation;
    if (presentation < kHistogram || presentation > kBoth || sizeScale < kLengthCm || sizeScale > kTs ||
        !CTSDetection::IsValid(s))
        throw CArchiveException(CArchiveException::badIndex);
    m_presentation = static_cast<int>(presentation);
    m_sizeScale = static_cast<int>(sizeScale);
    if (detection)
        detection->SetSettings(s);
}
