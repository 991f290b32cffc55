// Where the geographic history's object information goes in the program:
// to the outputs (the network output's annotation datagram), and the status
// bar says that it went.
#pragma once

#include "sensors/ObjectInformation.h"

class COutputList;

namespace app {

class CProgramObjectInformation final : public IObjectInformation
{
public:
    explicit CProgramObjectInformation(COutputList& outputs) : m_outputs(outputs) {}
    void SendAnnotation(const std::string& prefix, const std::string& text) override;
    void PostStatus(const std::string& text) override;

private:
    COutputList& m_outputs;
};

}  // namespace app
