/*
 * Checks how a sounder model is chosen. ExecutableModelName reduces argv[0] to its upper-case base
 * name without extension, and ModelFromExecutableName maps that name to a model or to none.
 * ModelFromSounderName reads a configured name in any case, and a few rows of the model table are
 * spot-checked. Each ExeCase row is one run of the parameterised test.
 */
#include "app/SounderModel.h"

#include <gtest/gtest.h>

using namespace app;

namespace {

struct ExeCase
{
    const char* argv0;
    const char* name;
    // std::nullopt where the derived name maps to no model at all.
    std::optional<SounderModel> model;
};

class ExecutableNameTest : public ::testing::TestWithParam<ExeCase>
{};

// The derived name is checked before the model taken from it, so a failing row shows which of the
// two steps went wrong.
TEST_P(ExecutableNameTest, SelectsTheModelByUpperCaseBaseName)
{
    const auto& c = GetParam();
    const std::string name = ExecutableModelName(c.argv0);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(ModelFromExecutableName(name), c.model);
}

// Each row pairs a path with the name and model it must give. TOTAL is accepted by
// ModelFromSounderName below but gives no model here, so it can be chosen only by name.
INSTANTIATE_TEST_SUITE_P(
    Names, ExecutableNameTest,
    ::testing::Values(ExeCase{"/opt/zelvar/qy310", "QY310", SounderModel::QY310},  // lower case selects QY310
                      ExeCase{"qy310.exe", "QY310", SounderModel::QY310},          // an extension goes
                      ExeCase{"./bin/QY210", "QY210", SounderModel::QY210}, ExeCase{"RM30", "RM30", SounderModel::RM30},
                      ExeCase{"/x/tq30", "TQ30", SounderModel::TQ30}, ExeCase{"QYNVU", "QYNVU", SounderModel::QYNVU},
                      ExeCase{"/usr/bin/Pelmaris", "PELMARIS", std::nullopt},  // generic: read SounderName
                      ExeCase{"QY3100", "QY3100", std::nullopt},               // no blind cut of four characters
                      ExeCase{"/a.b/QY310", "QY310", SounderModel::QY310},     // a dot in a folder is no extension
                      ExeCase{"TOTAL", "TOTAL", std::nullopt},                 // TOTAL has no executable name
                      ExeCase{"Ostrival", "OSTRIVAL", std::nullopt}));

// Case is ignored for each name tried. An unknown name and the empty string both give an empty
// optional.
TEST(SounderNameTest, AcceptsEveryModelAndTotalInAnyCase)
{
    EXPECT_EQ(ModelFromSounderName("total"), SounderModel::TOTAL);
    EXPECT_EQ(ModelFromSounderName("qynvu"), SounderModel::QYNVU);
    EXPECT_EQ(ModelFromSounderName("Rm30"), SounderModel::RM30);
    EXPECT_EQ(ModelFromSounderName("QY210"), SounderModel::QY210);
    EXPECT_FALSE(ModelFromSounderName("QY999"));
    EXPECT_FALSE(ModelFromSounderName(""));
}

// QYNVU shares the QY main menu. TQ30 has channel menu 0. QYNVU has no power-off variable
// (nullptr), while TOTAL names one.
TEST(SounderModelTest, TableRowsMatchTheirModels)
{
    EXPECT_EQ(ModelRow(SounderModel::RM30).mainMenu, IDR_MENU_RM30);
    EXPECT_EQ(ModelRow(SounderModel::TQ30).mainMenu, IDR_MENU_TQ30);
    EXPECT_EQ(ModelRow(SounderModel::TOTAL).mainMenu, IDR_MENU_TOTAL);
    EXPECT_EQ(ModelRow(SounderModel::QYNVU).mainMenu, IDR_MENU_QY);
    EXPECT_EQ(ModelRow(SounderModel::QY210).channelMenu, 253u);
    EXPECT_EQ(ModelRow(SounderModel::QYNVU).channelMenu, 252u);
    EXPECT_EQ(ModelRow(SounderModel::TQ30).channelMenu, 0u);
    EXPECT_EQ(ModelRow(SounderModel::QYNVU).powerOffVariable, nullptr);
    EXPECT_STREQ(ModelRow(SounderModel::TOTAL).powerOffVariable, "zelvartotalshutdown");
}

}  // namespace
