/*
 * Holds the board fields and the status report that the units' threads send in, and shows them in
 * a view only while one is open. A unit's datagram is parsed by ShowStatus or FormatStatus under
 * the lock, cached as the latest fields or report, and posted to the object's own window tagged
 * with the current session number. OnMessage then hands it to the view, so the view is only called
 * when a posted message is dispatched or from Refresh, and always outside the lock. Open starts a
 * new session and clears the cache; Close drops the view but keeps the last report for GetReport.
 */
#include "transceivers/HardwareStatus.h"

#include "platform/ByteReader.h"
#include "platform/NumberText.h"
#include "transceivers/Transceiver.h"
#include "transceivers/TransceiverInstallation.h"

#include <algorithm>
#include <cstring>

namespace {

// To the object's own window, from the units' threads.
constexpr UINT kShowFields = WM_USER + 1;
constexpr UINT kShowReport = WM_USER + 2;

// An IPv4 address as it travels (network order), as text.
std::string IpText(const BYTE* at)
{
    return CNumberText::Format("%u.%u.%u.%u", at[0], at[1], at[2], at[3]);
}

std::string EthernetText(const BYTE* at)
{
    // Upper-case bytes joined by "-": bytes 2, 0, 0, 0, 0x1A, 0x2B give "02-00-00-00-1A-2B".
    return CNumberText::Format("%02X-%02X-%02X-%02X-%02X-%02X", at[0], at[1], at[2], at[3], at[4], at[5]);
}

}  // namespace

CHardwareStatus::CHardwareStatus(CTransceiverInstallation& installation, IUnits& units)
    : m_installation(installation), m_units(units)
{
    m_window =
        CreateMessageWindow([this](HWND, UINT message, WPARAM wParam, LPARAM) { return OnMessage(message, wParam); });
}

CHardwareStatus::~CHardwareStatus()
{
    // Answers still queued for the window go with it.
    if (m_window)
        DestroyWindow(m_window);
}

void CHardwareStatus::SetSourceList(const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_names = names;
}

std::vector<std::string> CHardwareStatus::GetSourceList() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_names;
}

std::string CHardwareStatus::GetSelectedName() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_selected;
}

// Each open gets a new session number, so messages posted during an earlier open no longer match
// in OnMessage and are dropped.
void CHardwareStatus::Open(IView& view)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_view = &view;
    m_lastFields.reset();
    m_lastReport.reset();
    ++m_session;
    m_open = true;
}

// The cached fields and report stay, so GetReport still returns the last report after the close.
void CHardwareStatus::Close(const std::string& selectedName)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = false;
    m_view = nullptr;
    m_selected = selectedName;
}

bool CHardwareStatus::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_open;
}

std::optional<std::string> CHardwareStatus::GetReport() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastReport;
}

// Copies are taken under the lock and the view is called after it is released, so a view that
// calls back into this object (GetReport, IsOpen) does not block on the mutex.
void CHardwareStatus::Refresh()
{
    std::optional<Fields> fields;
    std::optional<std::string> report;
    IView* view = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_open)
            return;
        fields = m_lastFields;
        report = m_lastReport;
        view = m_view;
    }
    if (view && fields)
        view->ShowFields(*fields);
    if (view && report)
        view->ShowReport(*report);
}

// Returns how many transceivers were asked; 0 when no installed id equals name or no matching type
// answers status requests.
int CHardwareStatus::RequestStatus(const std::string& name)
{
    int asked = 0;
    m_units.ForEachTransceiver([&](int index, CTransceiver& transceiver) {
        const auto info = m_installation.GetTransceiverInfo(index);
        if (!info || info->transceiverId != name)
            return;
        if (!StandardTransceiverTraits(info->type).answersStatusRequest)
            return;
        transceiver.RequestStatus();
        ++asked;
    });
    return asked;
}

std::optional<CHardwareStatus::Fields> CHardwareStatus::ReadBoard(const BYTE* record, std::size_t size)
{
    if (!record || size < kBoardRecordSize)
        return std::nullopt;
    CByteReader r(record, size);
    Fields f;
    f.boardId = CNumberText::Format(" %i", static_cast<int>(r.I32(16)));
    const char* type = reinterpret_cast<const char*>(record + 8);
    f.boardType = " " + std::string(type, strnlen(type, 8));
    for (int i = 0; i < kValueCount; ++i)
        f.values[static_cast<std::size_t>(i)] =
            CNumberText::Format(" %4.1f", static_cast<double>(r.F32(20 + 4 * static_cast<std::size_t>(i))));
    return f;
}

std::optional<std::string> CHardwareStatus::FormatReport(const BYTE* record, std::size_t size)
{
    if (!record || size < kReportHeadSize)
        return std::nullopt;
    CByteReader r(record, size);
    // The head holds the status at 16, then the local IPv4, Ethernet address and UDP port at 20,
    // 24 and 30, and the remote ones at 32, 36 and 42.
    std::string report = CNumberText::Format("Status \t\t%u\r\n\r\n", r.U32(16));
    report += "Local:\r\n";
    report += "IpAddress \t" + IpText(record + 20) + "\r\n";
    report += "EthernetAddress \t" + EthernetText(record + 24) + "\r\n";
    report += CNumberText::Format("UdpPort \t\t%u\r\n\r\n", static_cast<unsigned>(r.U16(30)));
    report += "Remote:\r\n";
    report += "IpAddress \t" + IpText(record + 32) + "\r\n";
    report += "EthernetAddress \t" + EthernetText(record + 36) + "\r\n";
    report += CNumberText::Format("UdpPort \t\t%u\r\n\r\n", static_cast<unsigned>(r.U16(42)));
    // The unit's own text runs to its NUL, the end of the datagram or its
    // largest length, whichever comes first; a bare line feed becomes a line
    // end of the report.
    const char* text = reinterpret_cast<const char*>(record + kReportHeadSize);
    // The check above keeps the subtraction from wrapping; a record of exactly kReportHeadSize
    // bytes gives length 0 and a report of the head alone.
    const std::size_t length = strnlen(text, std::min(size - kReportHeadSize, kMaxUnitText));
    for (std::size_t i = 0; i < length; ++i) {
        // "a\nb" becomes "a\r\nb", while "a\r\nb" is copied as it is because '\r' already precedes
        // the '\n'.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            report += '\r';
        report += text[i];
    }
    return report;
}

// Parsing, caching and posting all happen under the lock, so an Open on another thread either
// comes first and gets this record, or comes after and clears it.
void CHardwareStatus::ShowStatus(const BYTE* record, std::size_t size)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_open)
        return;
    std::optional<Fields> fields = ReadBoard(record, size);
    if (!fields)
        return;
    m_lastFields = fields;
    // The fields were already copied into m_lastFields, so moving them into the payload leaves the
    // cache intact.
    PostMessage(m_window, kShowFields, m_session, 0, MakePayload<Fields>(std::move(*fields)));
}

void CHardwareStatus::FormatStatus(const BYTE* record, std::size_t size)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_open)
        return;
    std::optional<std::string> report = FormatReport(record, size);
    if (!report)
        return;
    m_lastReport = report;
    PostMessage(m_window, kShowReport, m_session, 0, MakePayload<std::string>(std::move(*report)));
}

// The session check drops a message posted before a close or a later reopen, and the view is
// called outside the lock, as in Refresh.
LRESULT CHardwareStatus::OnMessage(UINT message, WPARAM session)
{
    IView* view = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_open || session != m_session)
            return 0;  // the window that asked is gone
        view = m_view;
    }
    if (!view)
        return 0;
    if (message == kShowFields) {
        if (const Fields* fields = CurrentPayload<Fields>())
            view->ShowFields(*fields);
    } else if (message == kShowReport) {
        if (const std::string* report = CurrentPayload<std::string>())
            view->ShowReport(*report);
    }
    return 0;
}
