#include "app/SounderModel.h"

#include <array>
#include <cctype>

namespace app {

std::string ToUpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string ExecutableModelName(std::string_view argv0)
{
    const auto slash = argv0.find_last_of('/');
    std::string_view base = slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
    // Only a real extension goes: "qy310.exe" loses ".exe", "QY310" keeps
    // every character (the original cut four characters blindly).
    const auto dot = base.find_last_of('.');
    if (dot != std::string_view::npos && dot > 0)
        base = base.substr(0, dot);
    return ToUpperAscii(base);
}

std::optional<SounderModel> ModelFromExecutableName(std::string_view upperName)
{
    // The order in which the names are tried.
    using enum SounderModel;
    static constexpr std::array<SounderModel, 5> kOrder{QY210, RM30, QY310, QYNVU, TQ30};
    for (SounderModel t : kOrder)
        if (upperName == ModelRow(t).name)
            return t;
    return std::nullopt;
}

std::optional<SounderModel> ModelFromSounderName(std::string_view value)
{
    using enum SounderModel;
    static constexpr std::array<SounderModel, 6> kOrder{QY210, QY310, QYNVU, RM30, TQ30, TOTAL};
    const std::string upper = ToUpperAscii(value);
    for (SounderModel t : kOrder)
        if (upper == ModelRow(t).name)
            return t;
    return std::nullopt;
}

}  // namespace app
