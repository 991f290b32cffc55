// What the ISA card gets of the program beyond what every unit gets
// (ITransceiverServices): the folder of its channels' power translation
// files and its own dialog. The type's row hands it to every card it makes;
// the program outlives every card.
#pragma once

#include <string>

class IDruDialogs;

class IDruServices
{
public:
    virtual ~IDruServices() = default;
    // The folder of the card's power translation files
    // (DruPowerTranslationPath); empty: none.
    virtual std::string GetPowerTranslationFolder() const = 0;
    // The card's debug dialog; null: there is no one to show it to, and it
    // is not offered.
    virtual IDruDialogs* DruDialogs() = 0;
};

// No program: no translation files, and no one to show the dialog to.
class CNoDruServices final : public IDruServices
{
public:
    std::string GetPowerTranslationFolder() const override { return {}; }
    IDruDialogs* DruDialogs() override { return nullptr; }
};
