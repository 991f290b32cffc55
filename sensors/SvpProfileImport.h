// Where a sound velocity profile received from outside goes (the network
// input, the serial hub): stored as an ".asvp" file and announced to the
// environment, which asks the operator. Called on the roads' workers.
#pragma once

class CSvpProfile;

class ISvpProfileImport
{
public:
    virtual ~ISvpProfileImport() = default;
    // False when nothing was stored.
    virtual bool StoreAndAnnounce(const CSvpProfile& profile) = 0;
};

// No store: nothing is stored.
class CNoSvpProfileImport final : public ISvpProfileImport
{
public:
    bool StoreAndAnnounce(const CSvpProfile&) override { return false; }
};
