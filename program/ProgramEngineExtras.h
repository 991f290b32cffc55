// The engine's extras the running program has: "Second Layer", which
// switches the second-layer bottom detection of every channel of the running
// sounder. The wide-band unit's extras ("Exp Calculation", "Freq Sweep")
// are not among them: their commands stay greyed.
#pragma once

#include "engine/EngineExtras.h"

class COperationControl;

namespace app {

class CProgramEngineExtras final : public IEngineExtras
{
public:
    // Reached from the frame's commands.
    explicit CProgramEngineExtras(COperationControl& operation) : m_operation(operation) {}

    bool HasExtra(unsigned commandId) override;
    // User-interface thread, where the sounder is made and deleted.
    void SetSecondLayer(bool on) override;
    void SetExpCalculation(bool) override {}
    void FrequencySweep() override {}

private:
    COperationControl& m_operation;
};

}  // namespace app
