/*
 * Makes the object behind "HW status" and answers the status object's questions about the running
 * sounder. MakeObject creates the shared status only on its first call, so every table object made
 * later wraps that same status. The object publishes the status on the status link when it is
 * constructed and sets the link back to null when it is destroyed. Transceiver walks run inside
 * operation control's WithRunningSounder.
 */
#include "program/HardwareStatusLink.h"

#include "app/ui/MainFrame.h"
#include "sounder/EchoSounder.h"
#include "sounder/OperationControl.h"
#include "transceivers/ui/HardwareStatusDialog.h"

namespace app {

namespace {

// The object in the shape of the creation table: it hands the units its
// status window while it exists, and runs the window behind "HW status".
class CHardwareStatusObject final : public TSensorObject<CHardwareStatus>
{
public:
    CHardwareStatusObject(std::shared_ptr<CHardwareStatus> status,
                          TLink<IHardwareStatusSink, CAbsentHardwareStatus>& link, const CMainWindow& mainWindow)
        : TSensorObject(std::move(status)), m_link(link), m_mainWindow(mainWindow)
    {
        // From here on, the units reach this status through the link until the destructor below
        // clears it.
        m_link.Set(Get());
    }
    ~CHardwareStatusObject() override { m_link.Set(nullptr); }

    void SetSourceList(const std::vector<std::string>& names) override { Get()->SetSourceList(names); }
    bool HasSettingsDialog() const override { return true; }
    void RunSettingsDialog() override
    {
        CHardwareStatusDialog dialog(*Get(), MainFrameOf(m_mainWindow));
        dialog.exec();
    }

private:
    TLink<IHardwareStatusSink, CAbsentHardwareStatus>& m_link;
    const CMainWindow& m_mainWindow;
};

}  // namespace

std::unique_ptr<CSensorObject> CHardwareStatusLink::MakeObject()
{
    // m_status keeps its own share, so the status outlives each table object made from it.
    if (!m_status)
        m_status = std::make_shared<CHardwareStatus>(m_installation, *this);
    return std::make_unique<CHardwareStatusObject>(m_status, m_statusLink, m_mainWindow);
}

bool CHardwareStatusLink::IsSounderRunning() const
{
    return m_operation.GetEchoSounder() != nullptr;
}

void CHardwareStatusLink::ForEachTransceiver(const std::function<void(int index, CTransceiver& transceiver)>& f)
{
    m_operation.WithRunningSounder([&](CEchoSounder& sounder) {
        // Empty transceiver slots are skipped, and f keeps the slot number. With a count of 3 and
        // slot 1 empty, f runs for 0 and 2 only.
        for (int i = 0; i < sounder.GetTransceiverCount(); ++i)
            if (CTransceiver* transceiver = sounder.GetTransceiver(i))
                f(i, *transceiver);
    });
}

}  // namespace app
