// Where the geographic history's object information of a ping goes (the
// network output's annotation datagram, with its prefix), and the status
// bar's word that it went. Called on the thread that asks for the
// position, the user-interface thread.
#pragma once

#include <string>

class IObjectInformation
{
public:
    virtual ~IObjectInformation() = default;
    virtual void SendAnnotation(const std::string& prefix, const std::string& text) = 0;
    virtual void PostStatus(const std::string& text) = 0;
};

// Nowhere to send it: it goes nowhere, and nothing is said.
class CNoObjectInformation final : public IObjectInformation
{
public:
    void SendAnnotation(const std::string&, const std::string&) override {}
    void PostStatus(const std::string&) override {}
};
