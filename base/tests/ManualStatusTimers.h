// The status bar's timers for tests: each fires only when the test says so,
// so a test steps through display times without waiting for the clock.
#pragma once

#include "base/Status.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace app {

class ManualStatusTimers : public IStatusTimers
{
public:
    std::uintptr_t Start(unsigned ms, std::function<void()> fire) override
    {
        const auto id = ++m_next;
        running[id] = {ms, std::move(fire)};
        return id;
    }
    void Stop(std::uintptr_t id) override { running.erase(id); }
    // Fires the one running timer of this period; false when none runs.
    bool Fire(unsigned ms)
    {
        for (auto it = running.begin(); it != running.end(); ++it) {
            if (it->second.first == ms) {
                auto fire = std::move(it->second.second);
                running.erase(it);
                fire();
                return true;
            }
        }
        return false;
    }
    std::map<std::uintptr_t, std::pair<unsigned, std::function<void()>>> running;

private:
    std::uintptr_t m_next = 0;
};

}  // namespace app
