// A link set where its provider is made: handed the provider at once, or set
// by a CLinkSetting for the provider's life and back to its named null
// before the provider goes.
#include "program/Link.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct IGreeting
{
    virtual ~IGreeting() = default;
    virtual int Value() = 0;
};
struct CNoGreeting final : IGreeting
{
    int Value() override { return 0; }
};
struct CGreeting final : IGreeting
{
    int Value() override { return 7; }
};

TEST(LinkSetting, ALinkHoldsItsProviderOnlyWhileTheProviderIsThere)
{
    app::CLinkList links;
    CGreeting early;
    app::TLink<IGreeting, CNoGreeting> handed{links, "handed", early};
    EXPECT_FALSE(handed.IsAbsent());
    EXPECT_EQ(handed->Value(), 7);

    app::TLink<IGreeting, CNoGreeting> late{links, "late"};
    EXPECT_EQ(links.Absent(SounderModel::QY310), std::vector<std::string>{"late"});
    {
        std::optional<CGreeting> provider(std::in_place);
        std::optional<app::CLinkSetting> setting(std::in_place, late, *provider);
        EXPECT_EQ(late->Value(), 7);
        EXPECT_TRUE(links.Absent(SounderModel::QY310).empty());
        // Members go in reverse: the setting before its provider.
        setting.reset();
        EXPECT_TRUE(late.IsAbsent());
        EXPECT_EQ(late->Value(), 0);
    }
}

}  // namespace
