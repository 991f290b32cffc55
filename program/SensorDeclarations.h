// The program's sensor and output objects, one declaration each, served by
// TLinkedSensorObject; and the order in which "Factory Settings" restores
// their defaults.
#pragma once

#include "app/SensorObjects.h"

#include <array>
#include <memory>

namespace app {

struct SSensorInputs;

using SensorMaker = std::unique_ptr<CSensorObject> (*)(const std::shared_ptr<const SSensorInputs>& inputs,
                                                       SounderModel model);

// What makes the object of a row of the creation table; null: nothing is
// declared for it, and the object is absent.
SensorMaker FindSensorMaker(SensorId id);

// "Factory Settings" restores the environment's defaults, then those of
// these objects in this order, each only if it exists, then the history
// printing's and the outputs'. Exactly the declarations with factory
// defaults are listed (checked where they are declared).
inline constexpr std::array kFactoryDefaultsOrder{SensorId::Navigation, SensorId::PurseSeine, SensorId::Trawl,
                                                  SensorId::Heave};

}  // namespace app
