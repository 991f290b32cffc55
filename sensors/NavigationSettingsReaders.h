// Whoever keeps a copy of navigation's settings (the telegram decoder): told
// after every change, on the changing thread and outside navigation's
// locks, so that the next read takes them again.
#pragma once

class INavigationSettingsReaders
{
public:
    virtual ~INavigationSettingsReaders() = default;
    virtual void NavigationSettingsChanged() = 0;
};

// Nobody keeps a copy: nobody is told.
class CNoNavigationSettingsReaders final : public INavigationSettingsReaders
{
public:
    void NavigationSettingsChanged() override {}
};
