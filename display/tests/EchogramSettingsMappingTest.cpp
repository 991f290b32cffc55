// The settings dialog's values against the document's settings, one row
// per dialog template and choice: what an OK stores, and what the same
// dialog shows again afterwards.
#include "display/EchogramSettingsMapping.h"

#include <gtest/gtest.h>

namespace {

using Doc = CEchogramDoc;
using Mapping = CEchogramSettingsMapping;

// One row of the table: the dialog template and the three choices set on the dialog's values, then
// the settings the OK must store and the echogram kind and bottom line the same template must show
// again.
struct SRow
{
    const char* legend;
    int templateId;
    // A gain choice of -1, as in the last row, sets no TVG button; the row then expects the stored
    // type to stay SS_20 and skips the shown gain check.
    int gainChoice;
    int echogramKind;
    int bottomLine;
    // Stored by the OK.
    int type;
    int reference;
    bool sidescan;
    // Shown again: -1 where the dialog has no button for the choice made.
    int kindShown;
    int bottomLineShown;
};

// Every row starts from a document of type SS_20 on the surface reference
// without a bottom line.
const SRow kRows[] = {
    {"QY no TVG, manual surface", Doc::kQY210Template, 0, Doc::kSurfaceManual, 0, Doc::NOTVG, Doc::SURFACE, false,
     Doc::kSurfaceManual, 0},
    {"QY 20 log R, auto range", Doc::kQY210Template, 1, Doc::kSurfaceAutoRange, 1, Doc::SS_20, Doc::SURFACE, false,
     Doc::kSurfaceAutoRange, 1},
    {"QY 30 log R, auto start", Doc::kQY310Template, 2, Doc::kSurfaceAutoStart, 2, Doc::LOG30, Doc::SURFACE, false,
     Doc::kSurfaceAutoStart, 2},
    {"QY 40 log R, bottom, contour line", Doc::kQY310Template, 3, Doc::kBottom, 3, Doc::TS_40, Doc::BOTTOM, false,
     Doc::kBottom, 3},
    {"QY side-scan", Doc::kQY210Template, 1, Doc::kTrawlOrSidescan, 0, Doc::SS_20, Doc::SIDESCAN, true,
     Doc::kTrawlOrSidescan, 0},
    {"QY along-track slope", Doc::kQY210Template, 1, Doc::kAlongTrackSlope, 0, Doc::SS_20, Doc::SLOPE, false,
     Doc::kAlongTrackSlope, 0},
    {"RM30 first TVG button is Sv", Doc::kRM30Template, 0, Doc::kSurfaceManual, 1, Doc::SV_20, Doc::SURFACE, false,
     Doc::kSurfaceManual, 1},
    {"RM30 trawl", Doc::kRM30Template, 2, Doc::kTrawlOrSidescan, 2, Doc::SS_20, Doc::TRAWL, false,
     Doc::kTrawlOrSidescan, 2},
    {"RM30 has no contour line: bottom line unchanged", Doc::kRM30Template, 1, Doc::kBottom, 3, Doc::TS_40, Doc::BOTTOM,
     false, Doc::kBottom, 0},
    {"general no TVG, trawl", Doc::kGeneralTemplate, 0, Doc::kTrawlOrSidescan, 1, Doc::NOTVG, Doc::TRAWL, false,
     Doc::kTrawlOrSidescan, 1},
    {"general 20 log R is its last button", Doc::kGeneralTemplate, 3, Doc::kBottom, 2, Doc::SS_20, Doc::BOTTOM, false,
     Doc::kBottom, 2},
    {"general has no slope: echogram stays", Doc::kGeneralTemplate, 2, Doc::kAlongTrackSlope, 0, Doc::TS_40,
     Doc::SURFACE, false, Doc::kSurfaceManual, 0},
    {"no TVG choice keeps the type", Doc::kQY210Template, -1, -1, -1, Doc::SS_20, Doc::SURFACE, false,
     Doc::kSurfaceManual, 0},
};

// Holds nothing itself; TestWithParam over SRow lets INSTANTIATE_TEST_SUITE_P run
// StoredAndShownAgain once for each row of kRows.
class EchogramSettingsMappingTable : public ::testing::TestWithParam<SRow>
{};

TEST_P(EchogramSettingsMappingTable, StoredAndShownAgain)
{
    const SRow& row = GetParam();
    SCOPED_TRACE(row.legend);
    // Each row gets its own document and forces the same starting settings, so no row depends on
    // another's result.
    Doc doc;
    doc.m_echogramType = Doc::SS_20;
    doc.m_rangeReference = Doc::SURFACE;
    doc.m_surfaceAutoRange = doc.m_surfaceAutoStart = false;
    doc.m_bottomShown = false;

    Mapping::Values v = Mapping::FromDocument(doc, row.templateId, false);
    v.gainType = row.gainChoice;
    v.echogramKind = row.echogramKind;
    v.bottomLine = row.bottomLine;
    Mapping::ToDocument(v, doc);
    EXPECT_EQ(doc.m_echogramType, row.type);
    EXPECT_EQ(doc.m_rangeReference, row.reference);
    EXPECT_EQ(doc.m_sidescan, row.sidescan);
    // Entering side-scan restarts the picture, on the QY dialogs only.
    EXPECT_EQ(doc.m_resetRequest, row.sidescan);

    // Reading the document back through the same template checks the round trip; in the general
    // slope row the slope choice stores nothing, so SURFACE stays and kSurfaceManual is shown.
    const Mapping::Values shown = Mapping::FromDocument(doc, row.templateId, false);
    EXPECT_EQ(shown.echogramKind, row.kindShown);
    EXPECT_EQ(shown.bottomLine, row.bottomLineShown);
    // With no gain choice made there is no button value to compare.
    if (row.gainChoice >= 0) {
        EXPECT_EQ(shown.gainType, row.gainChoice);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, EchogramSettingsMappingTable, ::testing::ValuesIn(kRows));

// A TS_40 document with noise compensation switched on: the QY310 template shows the first gain
// button and carries the noise offset and tracking through, while RM30 reports no noise
// compensation and shows gain button 1.
TEST(EchogramSettingsMapping, NoiseCompensationShowsNoTvgOnTheQYDialogsOnly)
{
    Doc doc;
    doc.m_echogramType = Doc::TS_40;
    doc.m_noiseOffset = 2.5;
    doc.m_noiseTracking = 1;
    const Mapping::Values qy = Mapping::FromDocument(doc, Doc::kQY310Template, true);
    EXPECT_TRUE(qy.noiseCompensation);
    EXPECT_EQ(qy.gainType, 0);
    EXPECT_DOUBLE_EQ(qy.noiseOffset, 2.5);
    EXPECT_EQ(qy.noiseTracking, 1);
    const Mapping::Values rm30 = Mapping::FromDocument(doc, Doc::kRM30Template, true);
    EXPECT_FALSE(rm30.noiseCompensation);
    EXPECT_EQ(rm30.gainType, 1);
}

}  // namespace
