/*
 * Keeps a locked pointer to the store of the recorder that the sounder owns. Attach wraps the
 * recorder in a CLinked, whose lifetime sets and clears that pointer, and every other caller
 * reaches the store under the same lock. Ping calls go straight to the wrapped recorder without
 * the lock.
 */
#include "program/RecorderLink.h"

#include "recording/EngineStore.h"

namespace app {

class CRecorderLink::CLinked final : public IPingRecorder
{
public:
    CLinked(CRecorderLink& link, std::unique_ptr<zv::recording::CEngineStore> recorder)
        : m_link(link), m_recorder(std::move(recorder))
    {
        std::lock_guard lock(m_link.m_lock);
        // The pointer is published under the lock only after the recorder is held here.
        m_link.m_recorder = &m_recorder->Store();
    }
    ~CLinked() override
    {
        {
            // The pointer is cleared in its own block before the recorder is destroyed. A With
            // already running finishes first, and any later one finds null instead of a deleted
            // store.
            std::lock_guard lock(m_link.m_lock);
            m_link.m_recorder = nullptr;
        }
        m_recorder.reset();
    }
    // Ping calls skip the lock, because the recorder lives as long as this wrapper does.
    void WritePing(const CPingRound& round) override { m_recorder->WritePing(round); }
    bool IsRecordingPing() const override { return m_recorder->IsRecordingPing(); }
    bool IsRecordingXtf() const override { return m_recorder->IsRecordingXtf(); }
    void WriteXtfPing(const CPingRound& round) override { m_recorder->WriteXtfPing(round); }
    bool OnCommand(unsigned id) override { return m_recorder->OnCommand(id); }
    int GetMode() const override { return m_recorder->GetMode(); }

private:
    CRecorderLink& m_link;
    std::unique_ptr<zv::recording::CEngineStore> m_recorder;
};

std::unique_ptr<IPingRecorder> CRecorderLink::Attach(std::unique_ptr<zv::recording::CEngineStore> recorder)
{
    return std::make_unique<CLinked>(*this, std::move(recorder));
}

bool CRecorderLink::With(const std::function<void(zv::recording::CStore&)>& f)
{
    std::lock_guard lock(m_lock);
    if (!m_recorder)
        return false;
    // f runs while the lock is held. It must not call With or Current on this link again, since
    // std::mutex is not recursive. A long f also delays the recorder's removal.
    f(*m_recorder);
    return true;
}

zv::recording::CStore* CRecorderLink::Current()
{
    std::lock_guard lock(m_lock);
    // The pointer is returned after the lock is released, so it goes stale once the sounder drops
    // the recorder.
    return m_recorder;
}

void CRecorderLink::WriteGeoLine(const std::string& line)
{
    // A line is dropped when no recorder is attached.
    With([&](zv::recording::CStore& store) { store.WriteGeoLine(line); });
}

}  // namespace app
