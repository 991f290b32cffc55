// What an HXU unit gets of the program beyond what every unit gets
// (ITransceiverServices): the folder of its software file and its own
// dialogs. The type's row hands it to every unit it makes; the program
// outlives every unit.
#pragma once

#include <string>

class IHxuDialogs;

class IHxuServices
{
public:
    virtual ~IHxuServices() = default;
    // The folder of the units' software files (HxuSwPath); empty: none.
    virtual std::string GetUnitSoftwareFolder() const = 0;
    // The unit's questions and debug dialog; null: there is no one to show
    // them to, every question is taken as "Cancel" and "No", and no debug
    // dialog is offered.
    virtual IHxuDialogs* HxuDialogs() = 0;
};

// No program: no software file, and no one to ask.
class CNoHxuServices final : public IHxuServices
{
public:
    std::string GetUnitSoftwareFolder() const override { return {}; }
    IHxuDialogs* HxuDialogs() override { return nullptr; }
};
