// What the running sounder's annotation reaches of the application: whether
// it replays, its annotation service, its position text, and the main
// window, which shows the event number.
#pragma once

#include "sensors/AnnotationHost.h"

namespace app {

class CPelmaris;

class CProgramAnnotationHost final : public IAnnotationHost
{
public:
    explicit CProgramAnnotationHost(CPelmaris& application) : m_application(application) {}

    bool IsReplaying() const override;
    void AddAnnotation(const std::string& text, std::uint64_t time) override;
    std::string PositionText() const override;
    void PostEventNumber(std::uint32_t number) override;

private:
    CPelmaris& m_application;
};

}  // namespace app
