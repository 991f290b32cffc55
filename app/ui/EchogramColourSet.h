// The echogram colours in force: grey, or those of a model family.
#pragma once

namespace app {

enum class EchogramColourSet { Grey, QY, TQ };

}  // namespace app
