// The replay bar as a replay drives it: the replayed file's start and end
// time and name, the table of 200 times behind its slider, and a start of
// replay again from the list (through operation control). Called from the
// trigger thread.
#pragma once

#include "recording/DatagramFormat.h"

#include <string>

class CReplayFileList;

namespace zv::recording {

class IReplayBar
{
public:
    virtual ~IReplayBar() = default;
    virtual void UpdateReplayButtons(FileTime start, FileTime end, const std::string& fileName) = 0;
    virtual void CopyReplayTable(const FileTime* times200) = 0;
    virtual void RestartReplay(const CReplayFileList& list) = 0;
};

// No bar and no one to restart the replay.
class CNoReplayBar : public IReplayBar
{
public:
    void UpdateReplayButtons(FileTime, FileTime, const std::string&) override {}
    void CopyReplayTable(const FileTime*) override {}
    void RestartReplay(const CReplayFileList&) override {}
};

}  // namespace zv::recording
