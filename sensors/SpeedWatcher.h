// Who is told when navigation's speed comes or goes (the post-processing
// output's vessel log, which ticks only while there is a speed). Told on
// the thread that links navigation.
#pragma once

class ISpeedWatcher
{
public:
    virtual ~ISpeedWatcher() = default;
    virtual void OnSpeedChanged() = 0;
};

// Nobody is told.
class CNoSpeedWatcher final : public ISpeedWatcher
{
public:
    void OnSpeedChanged() override {}
};
