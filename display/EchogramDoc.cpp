/*
 * Holds one echogram view's settings and turns each ping from a channel into a displayed column.
 * OnSourceUpdate runs per ping under m_settingsLock: TakePing hands the window to the channel
 * through IEchogramChannel, copies raw samples into m_recipe, finds the bottom row and records
 * which post-processing steps apply, then QueueResult pushes an SShownPing onto m_results. Views
 * later call TakeResult or GetColumn, where BuildColumn resamples the copy and runs the column
 * steps outside the ping path. The dialog handlers, the wheel and bottom-following calls, and
 * Serialize read and write the same fields under that lock; CheckLoadedSettings repairs what a
 * layout loads.
 */
#include "display/EchogramDoc.h"

#include "base/ModelTable.h"
#include "display/ESDocList.h"
#include "display/EchogramChannelAccess.h"
#include "display/EchogramColumnSteps.h"
#include "display/EchogramInteraction.h"
#include "display/EchogramSettingsMapping.h"
#include "display/LayerEchogramBottom.h"
#include "display/LayerEchogramSurface.h"
#include "engine/ChannelIntegrator.h"

#include "base/Archive.h"
#include "base/DepthUnit.h"
#include "base/EchosounderError.h"
#include "engine/Channel.h"
#include "engine/RawPower.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// This flag is shared by every document, and each SetDefaults call flips it. Successive new
// documents therefore start alternately with a surface window and a bottom window.
bool g_alternate = false;

// One field of a layout archive in either direction: flags and integers
// as 32-bit words.
void ExchangeFlag(CArchive& ar, bool& b)
{
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(b ? 1 : 0);
    } else {
        LONG v = 0;
        ar >> v;
        // Any nonzero word loads as true.
        b = v != 0;
    }
}

void ExchangeInteger(CArchive& ar, int& i)
{
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(i);
    } else {
        LONG v = 0;
        ar >> v;
        i = static_cast<int>(v);
    }
}

template <typename T>
void ExchangeReal(CArchive& ar, T& value)
{
    if (ar.IsStoring())
        ar << value;
    else
        ar >> value;
}

void ExchangeText(CArchive& ar, std::string& s)
{
    if (ar.IsStoring())
        ar << s;
    else
        ar >> s;
}

// An integer from a list's text; text that is not one keeps the old value,
// so that a stray letter never turns a filter size into 0.
int ParseInteger(const std::string& text, int previous)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // errno is cleared first so that only an out-of-range result from this call is seen. If end
    // equals begin, no digits were read. Digits followed by other text are accepted, so "5x" gives
    // 5.
    errno = 0;
    const long v = std::strtol(begin, &end, 10);
    if (end == begin || errno != 0 || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return previous;
    return static_cast<int>(v);
}

}  // namespace

int CEchogramDoc::RealizeViewPalettes()
{
    // Only the last view's result is returned; with no views the result is 0.
    int result = 0;
    for (IDocumentView* view : GetViews())
        result = view->RealizeViewPalette();
    return result;
}

template <typename Run>
int CEchogramDoc::RunOpenDialog(Run&& run)
{
    // The callback given to run records the open dialog so that the destructor can end it.
    const int result = run([this](IOpenDialog* dialog) { m_openDialog = dialog; });
    // -1: the dialog was ended because this document is being destroyed.
    if (result == -1)
        return -1;
    m_openDialog = nullptr;
    return result;
}

int CEchogramDoc::SettingsTemplateOf(SounderModel model)
{
    // By EchogramSettingsForm.
    static constexpr int kTemplates[] = {kGeneralTemplate, kQY210Template, kQY310Template, kRM30Template};
    // The table is indexed by the model's echogramSettingsForm value, so its order must follow
    // that enumeration's order.
    return kTemplates[static_cast<int>(ModelRow(model).echogramSettingsForm)];
}

bool CEchogramDoc::IsKnownReference(SounderModel model, int reference)
{
    // QY templates accept references from SURFACE up to SIDESCAN; other templates stop at TRAWL.
    // The references are treated as a contiguous run of ints.
    const int last = CEchogramSettingsMapping::IsQYTemplate(SettingsTemplateOf(model)) ? SIDESCAN : TRAWL;
    return reference >= SURFACE && reference <= last;
}

CEchogramDoc::SettingsDialogValues CEchogramDoc::MakeSettingsDialogValues() const
{
    std::lock_guard lock(m_settingsLock);
    const int templateId = SettingsTemplateOf(m_context.model);
    const bool qy = CEchogramSettingsMapping::IsQYTemplate(templateId);
    // Noise compensation is reported only for QY templates that have a channel access.
    SettingsDialogValues v =
        CEchogramSettingsMapping::FromDocument(*this, templateId, qy && m_access && m_access->IsNoiseCompensationOn());
    if (qy) {
        // Only named external depth sources are offered, and the same names fill the import list.
        for (const SExternalSource& source : m_context.ExternalDepth().GetSources())
            if (!source.name.empty())
                v.externalDepthList.push_back(source.name);
        v.importList = v.externalDepthList;
    }
    v.pingerMode = m_context.EchogramHost().IsPingerMode();
    return v;
}

void CEchogramDoc::ApplySettingsDialogValues(const SettingsDialogValues& v)
{
    std::lock_guard lock(m_settingsLock);
    CEchogramSettingsMapping::ToDocument(v, *this);
}

int CEchogramDoc::OnEchogramSettings()
{
    // The dialogs have no choice for any other reference; a loaded layout
    // never brings one (Serialize refuses it).
    if (!IsKnownReference(m_context.model, m_rangeReference))
        ECHOSOUNDER_FATAL_ERROR("Invalid EGTYPE (%d)", m_rangeReference);
    IEchogramDialogs* dialogs = m_context.echogramDialogs;
    if (!dialogs)
        return 0;
    SettingsDialogValues v = MakeSettingsDialogValues();
    const int result =
        RunOpenDialog([&v, dialogs](const DialogOpened& opened) { return dialogs->RunSettings(v, opened); });
    // Both -1 (document being destroyed) and 0 report 0. Any other result that is not IDOK reports
    // 1 without applying anything.
    if (result == -1 || result == 0)
        return 0;
    if (result != IDOK)
        return 1;
    ApplySettingsDialogValues(v);
    // After applying, the channel's bottom detector is given the new external-depth choice, then
    // the host is told the channel status changed.
    if (m_access)
        m_access->SetBottomDetectorMode(m_externalDepth, m_depthSourceName);
    m_context.EchogramHost().ChannelStatusChanged();
    return 1;
}

int CEchogramDoc::OnRangeSettings()
{
    RangeDialogValues v;
    {
        std::lock_guard lock(m_settingsLock);
        v = RangeValuesShown();
    }
    IEchogramDialogs* dialogs = m_context.echogramDialogs;
    if (!dialogs)
        return 0;
    const int result =
        RunOpenDialog([&v, dialogs](const DialogOpened& opened) { return dialogs->RunRange(v, opened); });
    if (result == -1 || result == 0)
        return 0;
    if (result != IDOK)
        return 1;
    std::lock_guard lock(m_settingsLock);
    // The values are taken against m_rangeReference as it is after the dialog; v.reference is not
    // read back.
    TakeRangeValues(v);
    return 1;
}

CEchogramDoc::RangeDialogValues CEchogramDoc::RangeValuesShown() const
{
    // Depths are shown in the user's depth unit; TakeRangeValues converts them back to metres.
    RangeDialogValues v;
    v.reference = m_rangeReference;
    switch (m_rangeReference) {
    case SURFACE:
        v.range = CDepthUnit::FromMeters(m_surfaceRange);
        v.start = CDepthUnit::FromMeters(m_surfaceStart);
        v.autoRange = m_surfaceAutoRange;
        v.autoStart = m_surfaceAutoStart;
        break;
    case BOTTOM:
        v.range = CDepthUnit::FromMeters(m_bottomRange);
        v.start = CDepthUnit::FromMeters(m_bottomOffset);
        break;
    case SLOPE:
        // Slope limits are angles (degrees): no depth unit applies.
        v.range = m_slopeRange;
        v.start = m_slopeOffset;
        break;
    case SIDESCAN:
        v.range = CDepthUnit::FromMeters(m_sidescanRange[0]);
        v.range1 = CDepthUnit::FromMeters(m_sidescanRange[1]);
        // The sidescan window uses the surface auto flags.
        v.autoRange = m_surfaceAutoRange;
        v.autoStart = m_surfaceAutoStart;
        break;
    case TRAWL:
        // Only the trawl margin is editable. Range and start are recomputed from the trawl on each
        // ping in HandWindowToChannel.
        v.start = CDepthUnit::FromMeters(m_trawlMargin);
        break;
    default:
        ECHOSOUNDER_FATAL_ERROR("Invalid EGTYPE (%d)", m_rangeReference);
    }
    return v;
}

void CEchogramDoc::TakeRangeValues(const RangeDialogValues& v)
{
    // The caller holds m_settingsLock, as OnRangeSettings does. When an auto flag is set, the
    // value it covers keeps its stored setting and the dialog's edit is dropped.
    switch (m_rangeReference) {
    case SURFACE:
        if (!m_surfaceAutoRange)
            m_surfaceRange = CDepthUnit::ToMeters(v.range);
        if (!m_surfaceAutoStart)
            m_surfaceStart = CDepthUnit::ToMeters(v.start);
        m_range = m_surfaceRange;
        m_start = m_surfaceStart;
        break;
    case BOTTOM:
        m_bottomRange = CDepthUnit::ToMeters(v.range);
        m_bottomOffset = CDepthUnit::ToMeters(v.start);
        m_range = m_bottomRange;
        m_start = m_bottomOffset;
        break;
    case SLOPE:
        m_slopeRange = v.range;
        m_slopeOffset = v.start;
        m_range = m_slopeRange;
        m_start = m_slopeOffset;
        break;
    case SIDESCAN:
        // For sidescan, the auto range flag guards side 0's range and the auto start flag guards
        // side 1's range.
        if (!m_surfaceAutoRange)
            m_sidescanRange[0] = CDepthUnit::ToMeters(v.range);
        if (!m_surfaceAutoStart)
            m_sidescanRange[1] = CDepthUnit::ToMeters(v.range1);
        m_start = 0.0;
        // The shown side's range becomes both m_range and m_surfaceRange. Any nonzero
        // m_sidescanSide means side 1.
        m_surfaceRange = m_range = m_sidescanRange[m_sidescanSide == 0 ? 0 : 1];
        break;
    case TRAWL:
        m_trawlMargin = CDepthUnit::ToMeters(v.start);
        // Range and start are zero here until the next ping's HandWindowToChannel sets them from
        // the trawl.
        m_range = 0.0;
        m_start = 0.0;
        break;
    default:
        break;
    }
}

void CEchogramDoc::OnEchogramFilter()
{
    FilterDialogValues v;
    v.echoAmplifier = m_echoAmplifier;
    v.medianFilter = m_medianFilter;
    v.secondStageFilter = m_secondStageFilter;
    // The filter sizes go to the dialog as text and come back through ParseInteger, so bad text
    // keeps the old size.
    v.value1 = std::to_string(m_filterValue1);
    v.value2 = std::to_string(m_filterValue2);
    v.pingToPingMedian = m_pingToPingMedian;
    IEchogramDialogs* dialogs = m_context.echogramDialogs;
    if (!dialogs)
        return;
    // The filter dialog, too, is ended when the document goes away, and then
    // nothing is written into it.
    if (RunOpenDialog([&v, dialogs](const DialogOpened& opened) { return dialogs->RunFilter(v, opened); }) != IDOK)
        return;
    std::lock_guard lock(m_settingsLock);
    m_echoAmplifier = v.echoAmplifier;
    m_medianFilter = v.medianFilter;
    m_secondStageFilter = v.secondStageFilter;
    m_filterValue1 = ParseInteger(v.value1, m_filterValue1);
    m_filterValue2 = ParseInteger(v.value2, m_filterValue2);
    m_pingToPingMedian = v.pingToPingMedian;
    // The channel took the old values; it is to take the new ones.
    if (m_access)
        m_access->RequestFilterValues();
}

CEchogramDoc::CEchogramDoc(const SDisplayContext& context) : m_context(context)
{
    SetDefaults();
    // The ten recent layer slots start at zero, so GetMeanLayerValue gives 0 before any layer
    // result arrives.
    m_recentLayerValues.fill(0.0);
    m_layerCounter = 0;
    m_partner = nullptr;
    for (auto& h : m_history)
        h.fill(kNoData);
}

CEchogramDoc::~CEchogramDoc()
{
    EndHandOff();
    // The field is cleared before EndDialog(-1). RunOpenDialog then sees -1 and touches nothing of
    // this document.
    if (IOpenDialog* dialog = m_openDialog) {
        m_openDialog = nullptr;
        dialog->EndDialog(-1);
    }
    // No update may run on a half-destroyed document.
    DetachFromSource();
}

std::unique_ptr<CLayer> CEchogramDoc::MakeLayer(int rangeReference)
{
    // Surface and trawl windows share the surface layer. Slope, sidescan and any other reference
    // get no layer, and integration then starts without one.
    if (rangeReference == SURFACE || rangeReference == TRAWL)
        return std::make_unique<CLayerEchogramSurface>();
    if (rangeReference == BOTTOM)
        return std::make_unique<CLayerEchogramBottom>();
    return nullptr;
}

void CEchogramDoc::StartWithMatchingLayer()
{
    if (std::unique_ptr<CLayer> layer = MakeLayer(m_rangeReference)) {
        // A new layer's value starts at 0 until a ping is integrated.
        layer->m_areaBackscattering = 0.0;
        m_integrator->AddLayer(std::move(layer));
    }
    m_integrator->StartIntegration();
}

void CEchogramDoc::IntegrateLayers()
{
    // The first call creates the integrator only for models that integrate layers, then returns;
    // layers are updated from the next ping on.
    if (!m_integrator) {
        if (!ModelRow(m_context.model).integratesLayers)
            return;
        m_integrator = std::make_unique<CChannelIntegrator>();
        StartWithMatchingLayer();
        return;
    }
    if (!m_integrator->IsIntegrating() || !m_integrator->HasLayers())
        return;
    CLayer* first = m_integrator->GetLayer(0);
    if (!first) {
        m_integrator->StopIntegration();
        return;
    }
    // The first layer's kind must fit the current reference. After a reference change all layers
    // are deleted and one matching layer is started.
    const int kind = first->GetReferenceKind();
    const bool matches =
        (kind == CLayerEchogramSurface::kKind && (m_rangeReference == SURFACE || m_rangeReference == TRAWL)) ||
        (kind == CLayerEchogramBottom::kKind && m_rangeReference == BOTTOM);
    if (matches) {
        // Each ping, the first layer takes the current window, with its margin and threshold set
        // to fixed values.
        first->m_range = m_range;
        first->m_start = m_start;
        first->m_bottomMargin = 0.5;
        first->m_threshold = -100.0;
        // This path is reached only from TakePing, which runs only when m_access is set.
        m_access->UpdateDocument(*m_integrator);
        StepRecentLayerValues();
    } else {
        while (m_integrator->GetLayerCount() > 0)
            m_integrator->DeleteLayer(0);
        StartWithMatchingLayer();
    }
}

void CEchogramDoc::StepRecentLayerValues()
{
    // Ten slots are spread over about m_viewCount pings. With m_viewCount 50, k is 5: counters 1
    // to 4 write slot 0, counter 5 recomputes results and writes slot 1, and counter 50 gives slot
    // 10, which wraps to slot 0 with the counter reset. Fewer than 10 views, or a frozen view,
    // clears every slot.
    const int k = m_viewCount / 10;
    if (k == 0 || m_frozen) {
        m_recentLayerValues.fill(0.0);
        m_layerCounter = 0;
        return;
    }
    ++m_layerCounter;
    int slot = m_layerCounter / k;
    if (slot >= 10) {
        m_layerCounter = 0;
        slot = 0;
    }
    // Layer results are recomputed only on the first ping of each slot's span. Every ping then
    // overwrites the slot with the first layer's current value.
    if (m_layerCounter % k == 0) {
        m_integrator->ComputeLayerResults();
        m_recentLayerValues[static_cast<std::size_t>(slot)] = 0.0;
    }
    // Without a layer there is no value to keep, rather than an exception
    // on the ping thread.
    if (const CLayer* first = m_integrator->GetLayer(0))
        m_recentLayerValues[static_cast<std::size_t>(slot)] = first->m_areaBackscattering;
}

void CEchogramDoc::SetChannel(CChannel* channel)
{
    CAbstractESDoc::SetChannel(channel);
    // The access object is rebuilt for each channel and m_access points into it. With no channel
    // both are null, and OnSourceUpdate skips TakePing.
    m_ownAccess = channel ? std::make_unique<CEchogramChannelAccess>(*channel) : nullptr;
    m_access = m_ownAccess.get();
}

void CEchogramDoc::SetDefaults()
{
    const SounderModel model = m_context.model;
    g_alternate = !g_alternate;
    if (g_alternate) {
        m_rangeReference = SURFACE;
        m_range = 100.0;
        m_start = 0.0;
    } else {
        m_rangeReference = BOTTOM;
        m_range = 25.0;
        m_start = 15.0;
    }
    m_surfaceRange = 100.0;
    m_surfaceStart = 0.0;
    m_bottomRange = 25.0;
    m_bottomOffset = 15.0;
    m_slopeRange = 10.0;
    m_slopeOffset = 5.0;
    m_trawlMargin = 1.0;
    m_bottomSubstituted = 0;
    m_bottomRow = 0;
    m_frozen = false;
    m_variableDepthValue = 0.0;
    m_variableDepth = false;
    m_echogramType = ModelRow(model).echogram20LogDefault ? SS_20 : TS_40;
    m_scale = true;
    m_depthLines = 10;
    m_purseSeineMarker = false;
    m_externalDepth = false;
    m_subBottomGainOn = false;
    m_subBottomGain = 0.0f;
    m_depthSourceName.clear();
    m_sidescanSide = 0;
    m_slantCorrection = false;
    m_publishPartner = false;
    m_partnerName.clear();
    m_multiPulseMarker = false;
    m_sidescanRange[0] = m_sidescanRange[1] = 200.0;
    m_resetRequest = false;
    m_whiteLine = m_contourLine = m_bottomShown = false;
    m_rangeOtherMarker = m_eventMarker = m_minuteMarker = m_newRangeMarker = m_newSvpMarker = false;
    m_pingFilter = ModelRow(model).pingFilterDefault;
    m_surfaceAutoRange = m_surfaceAutoStart = false;
    m_sidescan = false;
    m_showAnnotation = false;
    m_noiseOffset = 0.0;
    m_noiseTracking = 0;
    m_echoAmplifier = false;
    m_medianFilter = false;
    m_secondStageFilter = true;
    m_filterValue1 = 3;
    m_filterValue2 = 1;
    m_pingToPingMedian = false;
}

void CEchogramDoc::SetViewCount(int n)
{
    std::lock_guard lock(m_settingsLock);
    // A negative count is stored as 0, which StepRecentLayerValues treats as no layer averaging.
    m_viewCount = n < 0 ? 0 : n;
}

CEchogramDoc::STraceWindow CEchogramDoc::GetTraceWindow() const
{
    std::lock_guard lock(m_settingsLock);
    return {m_rangeReference, m_start, m_range, m_viewCount, m_frozen};
}

void CEchogramDoc::SetViewSize(int columnLength, int totalRows, bool frozen)
{
    std::lock_guard lock(m_settingsLock);
    // Both setters clamp to 0..kMaxColumn. Freezing clears the recent layer values, as
    // StepRecentLayerValues does while frozen.
    SetColumnLength(columnLength);
    SetTotalRows(totalRows);
    m_frozen = frozen;
    if (frozen) {
        m_recentLayerValues.fill(0.0);
        m_layerCounter = 0;
    }
}

bool CEchogramDoc::StripWheel(int delta, bool shift, bool trawlDepthValid, double trawlDepth, bool trawlOpeningValid,
                              double trawlOpening)
{
    // The trawl values are filled in before the lock is taken. The window is copied in,
    // CEchogramInteraction changes the copy, and the fields are written back only on success, all
    // within one hold of the lock.
    CEchogramInteraction::SWindow w;
    w.trawlDepthValid = trawlDepthValid;
    w.trawlDepth = trawlDepth;
    w.trawlOpeningValid = trawlOpeningValid;
    w.trawlOpening = trawlOpening;
    std::lock_guard lock(m_settingsLock);
    w.reference = m_rangeReference;
    w.range = m_range;
    w.start = m_start;
    w.autoRange = m_surfaceAutoRange;
    w.autoStart = m_surfaceAutoStart;
    w.surfaceRange = m_surfaceRange;
    w.surfaceStart = m_surfaceStart;
    w.bottomRange = m_bottomRange;
    w.bottomOffset = m_bottomOffset;
    w.slopeRange = m_slopeRange;
    w.slopeOffset = m_slopeOffset;
    w.trawlMargin = m_trawlMargin;
    if (!CEchogramInteraction::StripWheel(w, delta, shift))
        return false;
    // The reference and the auto flags are inputs only, and are never written back.
    m_range = w.range;
    m_start = w.start;
    m_surfaceRange = w.surfaceRange;
    m_surfaceStart = w.surfaceStart;
    m_bottomRange = w.bottomRange;
    m_bottomOffset = w.bottomOffset;
    m_slopeRange = w.slopeRange;
    m_slopeOffset = w.slopeOffset;
    m_trawlMargin = w.trawlMargin;
    return true;
}

bool CEchogramDoc::FollowBottom(double depth)
{
    std::lock_guard lock(m_settingsLock);
    // The range follows the bottom only when auto range is on. Without auto start the call returns
    // true and leaves the start unchanged.
    if (m_surfaceAutoRange)
        m_range = CEchogramInteraction::AutoRange(depth, m_range);
    if (!m_surfaceAutoStart)
        return true;
    double start = m_start;
    // AutoStart reads the current start and writes the new start to its last argument; its result
    // is returned as is.
    const bool taken = CEchogramInteraction::AutoStart(depth, m_start, m_range, start);
    m_start = start;
    return taken;
}

void CEchogramDoc::SetMarkerValue(double value)
{
    std::lock_guard lock(m_settingsLock);
    m_variableDepthValue = value;
}

void CEchogramDoc::SetColumnLength(int n)
{
    // Clamping keeps a column within kMaxColumn, the length of the static kNone column that
    // GetColumn falls back on.
    m_columnLength = std::clamp(n, 0, kMaxColumn);
}
void CEchogramDoc::SetTotalRows(int n)
{
    m_totalRows = std::clamp(n, 0, kMaxColumn);
}

int CEchogramDoc::SideRows(int totalRows, double range, double otherRange)
{
    // Splits totalRows between the two sidescan sides in proportion to their ranges, truncated.
    // For example, 300 rows with ranges 200 and 100 give 200 rows to this side, and 100 when the
    // arguments are swapped. A sum that is not positive (NaN included), a negative range, or no
    // rows gives 0.
    const double sum = range + otherRange;
    if (!(sum > 0.0) || !(range >= 0.0) || totalRows <= 0)
        return 0;
    const double n = std::trunc(static_cast<double>(totalRows) * range / sum);
    return static_cast<int>(std::clamp(n, 0.0, static_cast<double>(std::min(totalRows, kMaxColumn))));
}

double CEchogramDoc::GetRangeStart() const
{
    // BOTTOM reports its start negated, so m_start 15 gives -15. TRAWL reports the negated margin.
    switch (m_rangeReference) {
    case SURFACE:
    case SLOPE:
    case SIDESCAN:
        return m_start;
    case BOTTOM:
        return -m_start;
    case TRAWL:
        return -m_trawlMargin;
    default:
        return 0.0;
    }
}

double CEchogramDoc::GetRangeOffset() const
{
    // This is the end of the window. For example, SURFACE with start 10 and range 100 gives 110,
    // and BOTTOM with range 25 and start 15 gives 10. TRAWL adds the margin to the trawl depth,
    // which stays 0 without a channel.
    switch (m_rangeReference) {
    case SURFACE:
    case SIDESCAN:
        return m_start + m_range;
    case BOTTOM:
        return m_range - m_start;
    case SLOPE:
        return m_start - m_range;
    case TRAWL: {
        bool dv = false, ov = false;
        double depth = 0.0, opening = 0.0;
        if (m_access)
            m_access->GetTrawl(dv, depth, ov, opening);
        return m_trawlMargin + depth;
    }
    default:
        return 0.0;
    }
}

double CEchogramDoc::GetMeanLayerValue() const
{
    // The sum is always divided by ten, so cleared slots count as zeros.
    double sum = 0.0;
    for (double v : m_recentLayerValues)
        sum += v;
    return sum / 10.0;
}

void CEchogramDoc::OnSourceUpdate(int flag, const CPingRound& round)
{
    IEchogramHost& host = m_context.EchogramHost();
    std::unique_lock lock(m_settingsLock);
    // The partner is looked up afresh on each ping, and stays null when the view is frozen or no
    // ping is taken.
    m_partner = nullptr;
    if (m_frozen)
        return;
    // A channel whose unit made no ping in this round holds its last ping:
    // it takes no column, rather than the last one drawn again.
    if (flag != 0 && !TookPing(round))
        return;
    // Without a fresh column the views show the last one again.
    m_recipe = {};
    double interval = 0.0;
    // A fixed interval overrides the range with the out-and-back distance: an interval of 0.1 s at
    // 1500 m/s gives 75 m.
    if (host.GetFixedInterval(interval)) {
        const double c = host.GetSoundVelocity();
        m_range = interval * c * 0.5;
    }
    if (flag != 0 && m_access)
        TakePing(*m_access);
    // The lock is released first because QueueResult takes m_settingsLock itself, and view updates
    // run without it.
    lock.unlock();
    QueueResult();
    m_context.ViewUpdates().UpdateViews(*this);
}

void CEchogramDoc::TakePing(IEchogramChannel& ch)
{
    // The order matters. The window is handed over before samples are copied, the copy sets
    // m_delivered before FindBottomRow uses it, and PostProcess needs the bottom row from
    // FindBottomRow.
    FindPartner();
    // The bottom state is reset so that a ping with no bottom inside the window shows none.
    m_bottomSubstituted = 0;
    m_bottomRow = 0;
    HandWindowToChannel(ch);
    CopyColumnSamples(ch);
    FollowExternalRange(ch);
    HandExternalDepths(ch);
    IntegrateLayers();
    FindBottomRow(ch);
    PostProcess();
}

void CEchogramDoc::FindPartner()
{
    CESDocList* list = GetSource();
    if (!list)
        return;
    // Another echogram document on the same channel becomes the partner; when there are several,
    // the last in the list wins.
    for (CAbstractESDoc* d : list->GetDocList()) {
        auto* e = dynamic_cast<CEchogramDoc*>(d);
        if (e && e != this && e->GetChannel() == GetChannel())
            m_partner = e;
    }
}

void CEchogramDoc::HandWindowToChannel(IEchogramChannel& ch)
{
    ch.SetFirstEchogramType(m_echogramType);
    ch.SetEchogramStartRange(m_range + m_surfaceStart);
    if (m_rangeReference == SURFACE) {
        m_context.EchogramHost().SetApplicationEchogramValue(m_echogramType);
        ch.SetEchogramStopRange(m_surfaceRange + m_surfaceStart);
    }
    if (m_rangeReference == TRAWL) {
        bool dv = false, ov = false;
        double depth = 0.0, opening = 0.0;
        ch.GetTrawl(dv, depth, ov, opening);
        // The trawl window puts the margin on both sides of the opening. Margin 1, opening 10 and
        // depth 50 give a range of 12 starting at 49.
        m_range = 2.0 * m_trawlMargin + opening;
        m_start = depth - m_trawlMargin;
    }
    ch.SetEchogramMode(2);
}

void CEchogramDoc::CopyColumnSamples(IEchogramChannel& ch)
{
    // Only copied here, under the channel's lock; the column is
    // resampled from the copy when a view takes it, off the dispatch.
    m_recipe.fresh = true;
    if (!m_sidescan) {
        ch.CopyPingSamples(m_recipe.samples, m_columnLength, m_range, m_start, m_echogramType, m_rangeReference);
        // m_delivered records how many rows the copy holds, for FindBottomRow and BuildColumn.
        m_delivered = m_columnLength;
        return;
    }
    // In sidescan, the shown side takes its share of m_totalRows from SideRows and starts at 0.
    ch.SetEchogramMode(m_sidescanSide);
    const int side = m_sidescanSide == 0 ? 0 : 1;
    const double r = m_sidescanRange[side];
    const double other = m_sidescanRange[1 - side];
    const int n = SideRows(m_totalRows, r, other);
    ch.CopyPingSamples(m_recipe.samples, n, r, 0.0, m_echogramType, m_rangeReference);
    m_delivered = n;
}

void CEchogramDoc::FollowExternalRange(const IEchogramChannel& ch)
{
    std::string name = ch.GetSourceName();
    // The first "Replay " in the source name is removed before the lookup, so "Replay Port" is
    // looked up as "Port".
    if (name.find("Replay") != std::string::npos) {
        const auto at = name.find("Replay ");
        if (at != std::string::npos)
            name.erase(at, 7);
    }
    double externalRange = 0.0;
    // When a source depth is found, the surface window starts at 0 and spans that depth.
    if (m_context.ExternalDepth().GetSourceDepth(name, externalRange)) {
        m_surfaceStart = 0.0;
        m_start = 0.0;
        m_surfaceRange = externalRange;
        m_range = externalRange;
    }
}

void CEchogramDoc::HandExternalDepths(IEchogramChannel& ch)
{
    IExternalDepthExchange& external = m_context.ExternalDepth();
    const std::vector<SExternalSource> sources = external.GetSources();
    // A source matches when its name contains m_depthSourceName, so an empty m_depthSourceName
    // matches any named source.
    auto matches = [this](const SExternalSource& s) {
        return !s.name.empty() && s.name.find(m_depthSourceName) != std::string::npos;
    };
    if (m_sidescan) {
        const int side = m_sidescanSide == 0 ? 0 : 1;
        if (m_publishPartner) {
            const double r = m_sidescanRange[side];
            const double other = m_sidescanRange[1 - side];
            // The partner is published with the other side's range, that side's row share and the
            // opposite side number.
            external.PublishPartner(m_partnerName, other, SideRows(m_totalRows, other, r), m_sidescanSide == 0 ? 1 : 0,
                                    m_echogramType, m_slantCorrection);
        }
        double slant = 0.0;
        // The last matching source's depth becomes the slant offset, or 0 when no source matches.
        if (m_externalDepth)
            for (const SExternalSource& s : sources)
                if (matches(s))
                    slant = s.depth;
        external.SetSlantOffset(slant);
    }
    ch.SetEchogramInfo(m_sidescan, m_publishPartner, m_partnerName, m_slantCorrection);
    // Every matching source's depth is sent to the channel, then AccumulateFlag receives 1 if any
    // matched.
    int any = 0;
    if (m_externalDepth)
        for (const SExternalSource& s : sources)
            if (matches(s)) {
                ch.SetEchogramValue(s.depth);
                any = 1;
            }
    ch.AccumulateFlag(any);
}

void CEchogramDoc::FindBottomRow(IEchogramChannel& ch)
{
    double d = 0.0;
    ch.GetBottomDepth(d);
    // Example: with the BOTTOM reference, bottom depth 80 and m_start 15, the window starts at 65.
    // A range of 25 over 200 rows gives row trunc(15/25 × 200) = 120. A bottom outside the open
    // window, a zero range or no rows leaves row 0.
    const double s = m_rangeReference == BOTTOM ? d - m_start : m_start;
    if (m_range > 0.0 && s < d && d < s + m_range && m_delivered > 0) {
        const double row = std::trunc((d - s) / m_range * m_delivered);
        m_bottomRow = static_cast<int>(std::clamp(row, 0.0, static_cast<double>(m_delivered - 1)));
    }
}

void CEchogramDoc::QueueResult()
{
    SShownPing ping;
    {
        std::lock_guard lock(m_settingsLock);
        // The recipe is moved out and reset, so the next ping starts empty. Everything a view
        // needs is copied under the lock, so views never read the live fields.
        ping.recipe = std::move(m_recipe);
        m_recipe = {};
        ping.recipe.delivered = std::clamp(m_delivered, 0, kMaxColumn);
        ping.bottomRow = m_bottomRow;
        ping.bottomSubstituted = m_bottomSubstituted != 0;
        ping.range = m_range;
        ping.start = m_start;
        ping.rangeStart = GetRangeStart();
        ping.rangeOffset = GetRangeOffset();
        ping.partner = m_partner;
    }
    // The ping is pushed after the settings lock is released.
    m_results.Push(std::move(ping));
}

std::uint64_t CEchogramDoc::NewestResult() const
{
    return m_results.Newest();
}

bool CEchogramDoc::TakeResult(std::uint64_t upTo)
{
    SShownPing next;
    // When the queue yields nothing, m_shown keeps its previous ping.
    if (!m_results.TakeUpTo(upTo, next))
        return false;
    // Outside the queue's lock, which the ping thread takes to queue the
    // next one.
    BuildColumn(next);
    m_shown = std::move(next);
    return true;
}

const std::int16_t* CEchogramDoc::GetColumn()
{
    // Builds every waiting ping while the queue is held, then returns the newest one's column when
    // it is not empty.
    const std::int16_t* newest = m_results.WithWaiting([this](std::deque<SShownPing>& waiting) {
        for (SShownPing& ping : waiting)
            BuildColumn(ping);
        const bool built = !waiting.empty() && !waiting.back().column.empty();
        return built ? waiting.back().column.data() : nullptr;
    });
    if (newest)
        return newest;
    if (!m_shown.column.empty())
        return m_shown.column.data();
    // With nothing built or shown, a static column of kMaxColumn zeros is returned, so the result
    // is never null.
    static const std::array<std::int16_t, kMaxColumn> kNone{};
    return kNone.data();
}

void CEchogramDoc::BuildColumn(SShownPing& ping)
{
    SShownPing::SRecipe& r = ping.recipe;
    // GetColumn and TakeResult can both reach the same ping, so a built ping is skipped.
    if (r.built)
        return;
    r.built = true;
    const int n = std::clamp(r.delivered, 0, kMaxColumn);
    std::vector<std::int16_t>& column = ping.column;
    // A ping without fresh samples repeats the last built column, cut or zero-padded to this
    // ping's length.
    if (!r.fresh) {
        column = m_lastColumn;
        column.resize(static_cast<std::size_t>(n), 0);
    } else {
        column.assign(static_cast<std::size_t>(n), kNoData);
        r.samples.Resample(column.data(), n);
        const int bottom = ping.bottomRow;
        // With bottom substitution, rows from the bottom row down are replaced from the second
        // copy, which PostProcess took as SS_20.
        if (r.substitute && bottom >= 0 && bottom < n) {
            m_secondColumn.assign(static_cast<std::size_t>(n), kNoData);
            r.second.Resample(m_secondColumn.data(), n);
            std::copy(m_secondColumn.begin() + bottom, m_secondColumn.end(), column.begin() + bottom);
        }
        if (r.subBottomGain)
            CEchogramColumnSteps::AddSubBottomGain(column.data(), n, bottom, ping.range, r.gainDbPerMetre);
        if (r.addNoise)
            CEchogramColumnSteps::AddOffset(column.data(), n, r.noiseOffset);
        if (r.median) {
            // The history shifts first and this column becomes its newest entry, so the median is
            // taken over this ping and the two before it.
            m_history[2] = m_history[1];
            m_history[1] = m_history[0];
            std::copy(column.begin(), column.end(), m_history[0].begin());
            // Rows past n are reset so that an earlier, longer column's tail does not feed the
            // median.
            std::fill(m_history[0].begin() + n, m_history[0].end(), kNoData);
            CEchogramColumnSteps::PingToPingMedian(column.data(), n, m_history[0].data(), m_history[1].data(),
                                                   m_history[2].data());
        }
    }
    // Every built column, fresh or not, becomes the one that a later non-fresh ping repeats.
    m_lastColumn = column;
    // The ping's copies are done with.
    r.samples = {};
    r.second = {};
}

const CEchogramDoc* CEchogramDoc::ShownPartner() const
{
    // The partner may have gone since the ping: only a document still in
    // the list is looked at.
    const CESDocList* list = GetSource();
    if (!m_shown.partner || !list)
        return nullptr;
    for (CAbstractESDoc* d : list->GetDocList())
        if (d == m_shown.partner)
            return dynamic_cast<const CEchogramDoc*>(d);
    return nullptr;
}

std::size_t CEchogramDoc::GetWaitingPings() const
{
    return m_results.Size();
}

void CEchogramDoc::PostProcess()
{
    // This is reached only from TakePing, so m_access is set.
    IEchogramChannel& ch = *m_access;
    const int n = m_delivered;
    switch (ModelRow(m_context.model).echogramPostProcess) {
    case EchogramPostProcess::SubstituteBottom:
        // Substitution needs an echogram type other than NOTVG and a bottom below row 0. The
        // second copy is taken now and spliced in later by BuildColumn.
        if (m_echogramType != NOTVG && m_bottomRow > 0) {
            m_bottomSubstituted = 1;
            ch.CopyPingSamples(m_recipe.second, n, m_range, m_start, SS_20, m_rangeReference);
            m_recipe.substitute = true;
        }
        break;
    case EchogramPostProcess::FilterChain:
        // Filter settings go to the channel only when it asks for them, as it is prompted to by
        // RequestFilterValues.
        if (ch.WantsFilterValues())
            ch.TakeFilterValues({m_echoAmplifier ? 1 : 0, m_medianFilter ? 1 : 0, m_secondStageFilter ? 1 : 0,
                                 m_filterValue1, m_filterValue2});
        // The column's own steps run when it is built (BuildColumn); what
        // they take from the channel is taken now.
        if (m_subBottomGainOn && m_bottomRow > 0) {
            m_recipe.subBottomGain = true;
            m_recipe.gainDbPerMetre = m_subBottomGain;
        }
        if (ch.IsNoiseCompensationOn()) {
            if (m_noiseTracking == 1) {
                const double level = ch.FindLevelStep(m_context.EchogramHost().GetLevelTime());
                // The offset moves 5% of the way toward -30 minus the level each ping: level -40
                // and old offset 0 give 0.5.
                m_noiseOffset = (-30.0 - level) * 0.05 + m_noiseOffset * 0.95;
            }
            m_recipe.addNoise = true;
            m_recipe.noiseOffset = m_noiseOffset;
        }
        m_recipe.median = m_pingToPingMedian;
        break;
    default:
        break;
    }
}

void CEchogramDoc::Serialize(CArchive& ar)
{
    std::lock_guard lock(m_settingsLock);
    // The previous reference and type are kept so that CheckLoadedSettings can undo an unusable
    // loaded value.
    const int previousReference = m_rangeReference;
    const int previousType = m_echogramType;
    // This one sequence is the layout format in both directions, so fields must keep their order
    // and new ones go at the end.
    ExchangeInteger(ar, m_rangeReference);
    ExchangeInteger(ar, m_echogramType);
    ExchangeFlag(ar, m_frozen);
    ExchangeFlag(ar, m_bottomShown);
    ExchangeFlag(ar, m_whiteLine);
    ExchangeFlag(ar, m_scale);
    ExchangeInteger(ar, m_depthLines);
    ExchangeFlag(ar, m_externalDepth);
    ExchangeFlag(ar, m_rangeOtherMarker);
    ExchangeFlag(ar, m_purseSeineMarker);
    ExchangeFlag(ar, m_eventMarker);
    ExchangeFlag(ar, m_minuteMarker);
    ExchangeFlag(ar, m_newRangeMarker);
    ExchangeFlag(ar, m_variableDepth);
    ExchangeReal(ar, m_variableDepthValue);
    ExchangeFlag(ar, m_pingFilter);
    ExchangeFlag(ar, m_surfaceAutoRange);
    ExchangeFlag(ar, m_surfaceAutoStart);
    ExchangeReal(ar, m_surfaceStart);
    ExchangeReal(ar, m_surfaceRange);
    ExchangeReal(ar, m_bottomOffset);
    ExchangeReal(ar, m_bottomRange);
    ExchangeReal(ar, m_trawlMargin);
    ExchangeReal(ar, m_start);
    ExchangeReal(ar, m_range);
    ExchangeText(ar, m_depthSourceName);
    ExchangeReal(ar, m_slopeRange);
    ExchangeReal(ar, m_slopeOffset);
    ExchangeFlag(ar, m_subBottomGainOn);
    ExchangeReal(ar, m_subBottomGain);
    ExchangeFlag(ar, m_newSvpMarker);
    ExchangeFlag(ar, m_sidescan);
    ExchangeFlag(ar, m_contourLine);
    ExchangeFlag(ar, m_showAnnotation);
    ExchangeFlag(ar, m_publishPartner);
    ExchangeText(ar, m_partnerName);
    ExchangeInteger(ar, m_sidescanSide);
    ExchangeFlag(ar, m_slantCorrection);
    ExchangeReal(ar, m_sidescanRange[0]);
    ExchangeReal(ar, m_sidescanRange[1]);
    ExchangeFlag(ar, m_multiPulseMarker);
    ExchangeReal(ar, m_noiseOffset);
    ExchangeInteger(ar, m_noiseTracking);
    ExchangeFlag(ar, m_echoAmplifier);
    ExchangeFlag(ar, m_medianFilter);
    ExchangeFlag(ar, m_secondStageFilter);
    ExchangeInteger(ar, m_filterValue1);
    ExchangeInteger(ar, m_filterValue2);
    ExchangeFlag(ar, m_pingToPingMedian);
    if (ar.IsLoading())
        CheckLoadedSettings(previousReference, previousType);
}

void CEchogramDoc::CheckLoadedSettings(int previousReference, int previousType)
{
    // The echo amplifier and both median filters always load switched off, whatever the file
    // holds.
    m_echoAmplifier = false;
    m_medianFilter = false;
    m_pingToPingMedian = false;
    // A damaged layout must not leave values the views divide by or
    // index with.
    m_depthLines = std::clamp(m_depthLines, 0, 50);
    m_sidescanSide = m_sidescanSide == 0 ? 0 : 1;
    // A reference this model's dialogs have no choice for (a damaged
    // file, or one of another model) keeps the echogram as it was.
    if (!IsKnownReference(m_context.model, m_rangeReference))
        m_rangeReference = previousReference;
    // The echogram types are treated as a contiguous run from NOTVG to LOG30.
    if (m_echogramType < NOTVG || m_echogramType > LOG30)
        m_echogramType = previousType;
}
