#include "display/EchogramSettingsMapping.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Echogram types behind the TVG buttons of each dialog, in button order.
constexpr int kQYGainTypes[] = {CEchogramDoc::NOTVG, CEchogramDoc::SS_20, CEchogramDoc::LOG30, CEchogramDoc::TS_40};
// There is no NOTVG entry here. FromDocument shows a NOTVG document as button 0, so an OK writes
// SV_20 back.
constexpr int kRM30GainTypes[] = {CEchogramDoc::SV_20, CEchogramDoc::TS_40, CEchogramDoc::SS_20};
constexpr int kGeneralGainTypes[] = {CEchogramDoc::NOTVG, CEchogramDoc::SV_20, CEchogramDoc::TS_40,
                                     CEchogramDoc::SS_20};

// Gives the button position of an echogram type in a template's table, or -1 when the table lacks
// it. For example, LOG30 in kQYGainTypes gives 2, and SV_20 gives -1.
template <std::size_t N>
int GainChoiceOf(const int (&types)[N], int type)
{
    for (std::size_t i = 0; i < N; ++i)
        if (types[i] == type)
            return static_cast<int>(i);
    return -1;
}

// Any choice outside the table keeps the previous type: -1 (no button), or 4 for a table of four,
// leaves doc.m_echogramType unchanged.
template <std::size_t N>
int GainTypeOf(const int (&types)[N], int choice, int previous)
{
    return choice >= 0 && choice < static_cast<int>(N) ? types[choice] : previous;
}

}  // namespace

// Only these two ids count as QY templates; every other id, RM30 included, takes the non-QY paths.
bool CEchogramSettingsMapping::IsQYTemplate(int templateId)
{
    return templateId == CEchogramDoc::kQY210Template || templateId == CEchogramDoc::kQY310Template;
}

CEchogramSettingsMapping::Values CEchogramSettingsMapping::FromDocument(const CEchogramDoc& doc, int templateId,
                                                                        bool noiseCompensation)
{
    Values v;
    v.templateId = templateId;
    const bool qy = IsQYTemplate(v.templateId);
    // The table is picked by template, so the same m_echogramType can land on a different button
    // position in each dialog.
    if (qy)
        v.gainType = GainChoiceOf(kQYGainTypes, doc.m_echogramType);
    else if (v.templateId == CEchogramDoc::kRM30Template)
        v.gainType = doc.m_echogramType == CEchogramDoc::NOTVG ? 0 : GainChoiceOf(kRM30GainTypes, doc.m_echogramType);
    else
        v.gainType = GainChoiceOf(kGeneralGainTypes, doc.m_echogramType);
    // trawlLine and externalDepthOn both read m_externalDepth. On the way back, TakeGainAndChecks
    // takes externalDepthOn for QY templates and trawlLine for the others.
    v.trawlLine = doc.m_externalDepth;
    // Clamped while still signed, so a negative count becomes 0 rather than wrapping to a huge
    // unsigned value. For example, -3 gives 0 and 80 gives 50.
    v.scaleLineCount = static_cast<unsigned>(std::clamp(doc.m_depthLines, 0, 50));
    v.scaleLines = doc.m_scale;
    v.pingFilter = doc.m_pingFilter;
    v.minuteMarkers = doc.m_minuteMarker;
    v.variableDepthLines = doc.m_variableDepth;
    v.echogramKind = EchogramKindOf(doc, qy);
    // 0 means hidden, 3 means contour (QY only), 2 means white line, 1 means plain. A shown bottom
    // with the contour flag on a non-QY template falls through to the white-line test.
    v.bottomLine = !doc.m_bottomShown ? 0 : (qy && doc.m_contourLine) ? 3 : doc.m_whiteLine ? 2 : 1;
    v.newRangeMarkers = doc.m_newRangeMarker;
    v.eventMarkers = doc.m_eventMarker;
    v.rangeOther = doc.m_rangeOtherMarker;
    v.purseSeine = doc.m_purseSeineMarker;
    v.newSvpMarkers = doc.m_newSvpMarker;
    v.showAnnotation = doc.m_showAnnotation;
    v.subBottomGainOn = doc.m_subBottomGainOn;
    v.subBottomGain = doc.m_subBottomGain;
    v.externalDepthOn = doc.m_externalDepth;
    v.externalDepthSource = doc.m_depthSourceName;
    v.sidescanSide = doc.m_sidescanSide;
    // 1 means slant-corrected; TakeQYValues reads it back the same way.
    v.sidescanView = doc.m_slantCorrection ? 1 : 0;
    v.importOn = doc.m_publishPartner;
    v.importSource = doc.m_partnerName;
    v.bottomDetectionLines = doc.m_multiPulseMarker;
    // Noise compensation is honoured only on QY templates, and it overrides the gain button chosen
    // above.
    if (qy && noiseCompensation) {
        // With noise compensation the picture is shown without TVG.
        v.noiseCompensation = true;
        // NOTVG is entry 0 of kQYGainTypes, so this gives 0.
        v.gainType = GainChoiceOf(kQYGainTypes, CEchogramDoc::NOTVG);
        v.noiseOffset = doc.m_noiseOffset;
        v.noiseTracking = doc.m_noiseTracking;
    }
    return v;
}

// Maps the range reference to the dialog's echogram kind. Surface splits three ways by its auto
// flags. Trawl exists only outside QY, while side-scan and slope exist only in QY. Trawl and
// side-scan share the kTrawlOrSidescan button.
int CEchogramSettingsMapping::EchogramKindOf(const CEchogramDoc& doc, bool qy)
{
    switch (doc.m_rangeReference) {
    case CEchogramDoc::SURFACE:
        // Auto range is tested first, so a document with both auto flags set shows as
        // kSurfaceAutoRange.
        return doc.m_surfaceAutoRange   ? CEchogramDoc::kSurfaceAutoRange
               : doc.m_surfaceAutoStart ? CEchogramDoc::kSurfaceAutoStart
                                        : CEchogramDoc::kSurfaceManual;
    case CEchogramDoc::BOTTOM:
        return CEchogramDoc::kBottom;
    case CEchogramDoc::TRAWL:
        return qy ? -1 : CEchogramDoc::kTrawlOrSidescan;
    case CEchogramDoc::SIDESCAN:
        return qy ? CEchogramDoc::kTrawlOrSidescan : -1;
    case CEchogramDoc::SLOPE:
        return qy ? CEchogramDoc::kAlongTrackSlope : -1;
    default:
        return -1;
    }
}

// Gain and checks go first, then the echogram kind, then the bottom line and markers. Non-QY
// templates stop after the purse-seine marker, and QY templates continue with their own values.
void CEchogramSettingsMapping::ToDocument(const Values& v, CEchogramDoc& doc)
{
    const bool qy = IsQYTemplate(v.templateId);
    TakeGainAndChecks(v, doc, qy);
    // Read before TakeEchogramKind rewrites m_sidescan, so the side-scan change can be detected.
    const bool wasSidescan = doc.m_sidescan;
    TakeEchogramKind(v.echogramKind, doc, qy);
    // The picture's geometry changes with side-scan: the view starts afresh.
    if (qy && wasSidescan != doc.m_sidescan)
        doc.m_resetRequest = true;
    TakeBottomLine(v.bottomLine, doc, qy);
    doc.m_newRangeMarker = v.newRangeMarkers;
    doc.m_eventMarker = v.eventMarkers;
    doc.m_rangeOtherMarker = v.rangeOther;
    // The purse-seine marker is written only for non-QY templates, and QY-only fields are never
    // written here for them.
    if (!qy) {
        doc.m_purseSeineMarker = v.purseSeine;
        return;
    }
    TakeQYValues(v, doc);
}

void CEchogramSettingsMapping::TakeGainAndChecks(const Values& v, CEchogramDoc& doc, bool qy)
{
    if (qy)
        doc.m_echogramType = GainTypeOf(kQYGainTypes, v.gainType, doc.m_echogramType);
    else if (v.templateId == CEchogramDoc::kRM30Template)
        doc.m_echogramType = GainTypeOf(kRM30GainTypes, v.gainType, doc.m_echogramType);
    else
        doc.m_echogramType = GainTypeOf(kGeneralGainTypes, v.gainType, doc.m_echogramType);
    // This is the same document field that FromDocument split into two values.
    doc.m_externalDepth = qy ? v.externalDepthOn : v.trawlLine;
    // Caps at 50, matching FromDocument's clamp; the count is already unsigned, so it has no lower
    // bound to check.
    doc.m_depthLines = static_cast<int>(std::min(v.scaleLineCount, 50u));
    doc.m_scale = v.scaleLines;
    doc.m_pingFilter = v.pingFilter;
    doc.m_minuteMarker = v.minuteMarkers;
    doc.m_variableDepth = v.variableDepthLines;
}

// Each kind sets the range reference and copies that reference's remembered range and start into
// the current m_range and m_start. An auto kind leaves its automatic value untouched. Unknown
// kinds, and the QY-only kinds on other templates, change nothing.
void CEchogramSettingsMapping::TakeEchogramKind(int kind, CEchogramDoc& doc, bool qy)
{
    switch (kind) {
    case CEchogramDoc::kSurfaceManual:
        doc.m_rangeReference = CEchogramDoc::SURFACE;
        doc.m_range = doc.m_surfaceRange;
        doc.m_start = doc.m_surfaceStart;
        doc.m_surfaceAutoRange = doc.m_surfaceAutoStart = false;
        doc.m_sidescan = false;
        break;
    // Auto range keeps the current m_range and refreshes only the start.
    case CEchogramDoc::kSurfaceAutoRange:
        doc.m_rangeReference = CEchogramDoc::SURFACE;
        doc.m_start = doc.m_surfaceStart;
        doc.m_surfaceAutoRange = true;
        doc.m_surfaceAutoStart = false;
        doc.m_sidescan = false;
        break;
    // Auto start keeps the current m_start and refreshes only the range.
    case CEchogramDoc::kSurfaceAutoStart:
        doc.m_rangeReference = CEchogramDoc::SURFACE;
        doc.m_range = doc.m_surfaceRange;
        doc.m_surfaceAutoStart = true;
        doc.m_surfaceAutoRange = false;
        doc.m_sidescan = false;
        break;
    case CEchogramDoc::kBottom:
        doc.m_rangeReference = CEchogramDoc::BOTTOM;
        doc.m_range = doc.m_bottomRange;
        doc.m_start = doc.m_bottomOffset;
        doc.m_sidescan = false;
        break;
    case CEchogramDoc::kTrawlOrSidescan:
        // QY side-scan reuses the surface range and start; the non-QY trawl echogram zeroes both.
        if (qy) {
            doc.m_rangeReference = CEchogramDoc::SIDESCAN;
            doc.m_sidescan = true;
            doc.m_range = doc.m_surfaceRange;
            doc.m_start = doc.m_surfaceStart;
        } else {
            doc.m_rangeReference = CEchogramDoc::TRAWL;
            doc.m_range = doc.m_start = 0.0;
            doc.m_sidescan = false;
        }
        break;
    case CEchogramDoc::kAlongTrackSlope:
        // On a non-QY template this kind is ignored and the document keeps its echogram.
        if (qy) {
            doc.m_rangeReference = CEchogramDoc::SLOPE;
            doc.m_range = doc.m_slopeRange;
            doc.m_start = doc.m_slopeOffset;
            doc.m_sidescan = false;
        }
        break;
    default:  // no choice: the echogram stays as it is
        break;
    }
}

void CEchogramSettingsMapping::TakeBottomLine(int bottomLine, CEchogramDoc& doc, bool qy)
{
    // Case 0 clears only m_bottomShown; the white and contour flags keep their values for a later
    // show.
    switch (bottomLine) {
    case 0:
        doc.m_bottomShown = false;
        break;
    case 1:
        doc.m_bottomShown = true;
        doc.m_whiteLine = doc.m_contourLine = false;
        break;
    case 2:
        doc.m_bottomShown = doc.m_whiteLine = true;
        doc.m_contourLine = false;
        break;
    case 3:
        // Case 3 changes nothing on a non-QY template.
        if (qy) {
            doc.m_bottomShown = doc.m_contourLine = true;
            doc.m_whiteLine = false;
        }
        break;
    default:
        break;
    }
}

// Writes the values only the QY dialog edits. The noise values are written only when noise
// compensation was on.
void CEchogramSettingsMapping::TakeQYValues(const Values& v, CEchogramDoc& doc)
{
    doc.m_newSvpMarker = v.newSvpMarkers;
    doc.m_showAnnotation = v.showAnnotation;
    doc.m_subBottomGainOn = v.subBottomGainOn;
    // Sub-bottom gain is clamped to 0..5, so 7.2 gives 5. NaN or infinity keeps the current gain.
    doc.m_subBottomGain =
        std::isfinite(v.subBottomGain) ? std::clamp(v.subBottomGain, 0.0f, 5.0f) : doc.m_subBottomGain;
    doc.m_depthSourceName = v.externalDepthSource;
    // Any value other than 0 or 1 keeps the document's side and view.
    if (v.sidescanSide == 0 || v.sidescanSide == 1)
        doc.m_sidescanSide = v.sidescanSide;
    if (v.sidescanView == 0 || v.sidescanView == 1)
        doc.m_slantCorrection = v.sidescanView == 1;
    doc.m_publishPartner = v.importOn;
    doc.m_partnerName = v.importSource;
    doc.m_multiPulseMarker = v.bottomDetectionLines;
    if (v.noiseCompensation) {
        if (std::isfinite(v.noiseOffset))
            doc.m_noiseOffset = v.noiseOffset;
        // Only 1 turns tracking on; any other value gives 0.
        doc.m_noiseTracking = v.noiseTracking == 1 ? 1 : 0;
    }
}
