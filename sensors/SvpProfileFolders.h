// Where the profile store puts a profile: the running recorder's folder
// while one runs, else the model's profile folder. Asked on the thread that
// stores.
#pragma once

#include "base/ModelCodes.h"

#include <string>

class ISvpProfileFolders
{
public:
    virtual ~ISvpProfileFolders() = default;
    // Empty when no recorder runs.
    virtual std::string RecorderFolder() const = 0;
    virtual SounderModel Model() const = 0;
};

// No program: no recorder, and the first model's profile folder.
class CNoSvpProfileFolders final : public ISvpProfileFolders
{
public:
    std::string RecorderFolder() const override { return {}; }
    SounderModel Model() const override { return SounderModel::QY210; }
};
