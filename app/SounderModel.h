// How the sounder model is chosen from the executable's name or the
// SounderName setting; what differs between the models is the model table's.
#pragma once

#include "base/ModelTable.h"

#include <optional>
#include <string>
#include <string_view>

namespace app {

// The executable's own name as the model is chosen from it: the base name of
// argv[0], an extension removed only where there is one, upper case.
std::string ExecutableModelName(std::string_view argv0);

// The name the program answers to when the model comes from SounderName.
inline constexpr const char* kGenericExecutableName = "PELMARIS";

// Model by executable name; nullopt for any name that is not a model's
// (the generic name included: the caller reads SounderName for it).
std::optional<SounderModel> ModelFromExecutableName(std::string_view upperName);

// Model by a SounderName value, compared in upper case; TOTAL is accepted.
std::optional<SounderModel> ModelFromSounderName(std::string_view value);

std::string ToUpperAscii(std::string_view text);

}  // namespace app
