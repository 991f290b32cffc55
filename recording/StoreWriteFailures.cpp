#include "recording/StoreWriteFailures.h"

#include <cerrno>
#include <cstring>

namespace zv::recording {

void CStoreWriteFailures::Report(int error, const std::string& path)
{
    // A file-size limit (with SIGXFSZ ignored) or a quota is as full as a disk.
    if (error == ENOSPC || error == EFBIG || error == EDQUOT) {
        m_events.RaiseAlarm(kTextDiskFull);
        return;
    }
    // Once a file: a failing disk would otherwise report every datagram.
    if (!m_writeErrorNotified.exchange(true))
        m_events.Notify("File write error\n" + path + "\n" + std::strerror(error));
}

}  // namespace zv::recording
