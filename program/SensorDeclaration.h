// One sensor or output object as the program declares it: how it is made
// from what the program hands it, what it is joined to while it exists and
// while it runs, what each step of the application's creation table does to
// it, its settings dialog and what "Factory Settings" sets back. A step left
// null does nothing (a null dialog: none, and the command stays greyed).
// TLinkedSensorObject serves every declaration.
#pragma once

#include "app/SensorObjects.h"
#include "platform/Registry.h"

#include <memory>
#include <string>
#include <vector>

class COutputSlot;

namespace app {

struct SSensorInputs;

template <class T>
struct TSensorDeclaration
{
    using Object = T;
    using Names = std::vector<std::string>;

    SensorId id;
    // Made when the application creates it, for the running model.
    std::shared_ptr<T> (*make)(const SSensorInputs& inputs, SounderModel model);
    // Its slot of the output list, which hands it everything from its making
    // until it goes, and nothing while it goes.
    COutputSlot& (*outputSlot)(const SSensorInputs& inputs) = nullptr;
    // Joined to the program from its making (after its slot) until it goes
    // (before its slot).
    void (*attach)(const SSensorInputs& inputs, const std::shared_ptr<T>& object) = nullptr;
    void (*detach)(const SSensorInputs& inputs, T& object) = nullptr;
    // The checked set-up: 0 on success (a COM result).
    long (*setup)(T& object) = nullptr;
    void (*takeKey)(T& object, HKEY key) = nullptr;
    // Its own start; then what it provides from its start until it closes,
    // or goes without closing. What it provides goes before its own close.
    void (*start)(T& object) = nullptr;
    void (*link)(const SSensorInputs& inputs, const std::shared_ptr<T>& object) = nullptr;
    void (*unlink)(const SSensorInputs& inputs) = nullptr;
    void (*close)(T& object) = nullptr;
    // The names it offers for choice (see CSensorObject).
    void (*sourceList)(T& object, const Names& names) = nullptr;
    void (*transceiverList)(T& object, const Names& names) = nullptr;
    // Behind its menu command, on the main frame.
    void (*settingsDialog)(T& object, const SSensorInputs& inputs) = nullptr;
    void (*factoryDefaults)(T& object) = nullptr;
};

}  // namespace app
