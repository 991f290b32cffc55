/*
 * Builds a plain-text diagnostic report and stores it in a new file. FileName names the file from
 * the reason, the serial in hex and a broken-down time. SystemInfo reads the processor count, page
 * size and uname fields into labelled rows. Block and Lines each turn a heading and its rows or
 * lines into text with CRLF line ends and a closing blank line. Write creates the file only if it
 * does not exist yet, writes the whole text, and sorts any failure into an EResult.
 */
#include "transceivers/NvuDiagnosticReport.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

std::string CNvuDiagnosticReport::FileName(int reason, std::uint32_t serial, const std::tm& t)
{
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets; the serial goes in
    // upper-case hex.
    return CNumberText::Format("Diagnostic-%d-%X-D%04d%02d%02d-T%02d%02d%02d.txt", reason,
                               static_cast<unsigned>(serial), t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                               t.tm_min, t.tm_sec);
}

std::string CNvuDiagnosticReport::SystemInfo()
{
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    const long page = sysconf(_SC_PAGESIZE);
    utsname name{};
    uname(&name);
    // The mask sets one bit per online processor: 4 gives (1<<4)-1 = 0xF. At 64 or more the shift
    // would overflow, so all bits are set. A count of 0 or a failed sysconf (-1) is taken as one
    // processor, giving 0x1.
    const unsigned long long mask = processors >= 64 ? ~0ULL : (1ULL << std::max(processors, 1L)) - 1;
    Rows rows = {
        {"ActiveProcessorMask", CNumberText::Format("%llx", mask)},
        {"AllocationGranularity", CNumberText::Format("%ld", page)},
        {"NumberOfProcessors", CNumberText::Format("%ld", processors)},
        {"OemId", "0"},
        {"PageSize", CNumberText::Format("%ld", page)},
        {"ProcessorType", name.machine},
        {"MaximumApplicationAddress", CNumberText::Format("%p", reinterpret_cast<void*>(~std::uintptr_t{0} >> 17))},
        {"MinimumApplicationAddress", CNumberText::Format("%p", reinterpret_cast<void*>(std::uintptr_t(page)))},
        {"ProcessorArchitecture", name.machine},
        {"ProcessorLevel", "0"},
        {"ProcessorRevision", name.release},
    };
    return Block("SYSTEM INFO: ", rows);
}

std::string CNvuDiagnosticReport::Block(const std::string& heading, const Rows& rows)
{
    std::string text = heading + "\r\n";
    for (const auto& [label, value] : rows) {
        // One to four tabs: the values stand in a column as far as they can.
        const int tabs = std::clamp(4 - static_cast<int>(label.size() + 1) / 8, 1, 4);
        text += " " + label + std::string(static_cast<std::size_t>(tabs), '\t') + value + " \r\n";
    }
    return text + "\r\n";
}

std::string CNvuDiagnosticReport::Lines(const std::string& heading, const std::vector<std::string>& lines)
{
    std::string text = heading + "\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text + "\r\n";
}

CNvuDiagnosticReport::EResult CNvuDiagnosticReport::Write(const std::string& path, const std::string& text, int* error)
{
    // O_EXCL makes open fail on an existing file, which is never overwritten and comes back as
    // NotCreated with its errno.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = errno;
        return EResult::NotCreated;
    }
    std::size_t done = 0;
    int failure = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A write cut short by a signal is retried without counting as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 makes no progress and is reported as ENOSPC.
            failure = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // A close error is kept only when writing succeeded, so the first failure is the one reported.
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (error)
        *error = failure;
    if (failure == 0)
        return EResult::Written;
    return failure == ENOSPC || failure == EDQUOT ? EResult::DiskFull : EResult::WriteError;
}
