// What an annotation reaches of the application: whether it replays, its
// annotation service, the position text an event adds, and the main window
// that shows the event number. Called on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

class IAnnotationHost
{
public:
    virtual ~IAnnotationHost() = default;
    virtual bool IsReplaying() const = 0;
    virtual void AddAnnotation(const std::string& text, std::uint64_t time) = 0;
    virtual std::string PositionText() const = 0;
    // Message 0x474 to the main window with the event number.
    virtual void PostEventNumber(std::uint32_t number) = 0;
};

// No application: not replaying, texts go nowhere, no position, no window.
class CNoAnnotationHost final : public IAnnotationHost
{
public:
    bool IsReplaying() const override { return false; }
    void AddAnnotation(const std::string&, std::uint64_t) override {}
    std::string PositionText() const override { return {}; }
    void PostEventNumber(std::uint32_t) override {}
};
