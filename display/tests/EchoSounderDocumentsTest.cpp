// The sounder's own document list takes every ping: a document attached to
// it gets its column from the real channel on the ping-data thread.
#include "display/ESDocList.h"
#include "display/EchogramDoc.h"

#include "engine/Channel.h"
#include "platform/TempHives.h"
#include "sounder/EchoSounder.h"
#include "sounder/tests/TestEchoSounderHost.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/tests/TestTransceiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;

TEST(EchoSounderDocuments, PingsReachAnAttachedEchogramDocument)
{
    CTempHives hives;
    CRegistrySupport reg;
    // The root keys are opened before the installation is initialized and written to, and
    // CloseRootKeys is the test's last step.
    ASSERT_TRUE(reg.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"));
    CTransceiverInstallation installation;
    installation.Initialize();
    CCallLog log;
    CTestTransceiver::Options unit;
    unit.name = "A";
    unit.seed = 5;
    unit.log = &log;
    {
        // This block writes one channel entry, transceiver "A" channel 1, through the
        // installation. The sounder created later then has an installed channel to offer as
        // channel 0. The key is closed inside the block.
        HKEY key = installation.OpenChannelsKey();
        CTrList e;
        e.transceiverId = unit.name;
        e.channelNo = 1;
        e.type = TransceiverType::HXU;
        const std::string description = "A 1";
        e.FormatDescription(&description, TransceiverType::HXU);
        installation.WriteChannelEntry(e, key);
        reg.CloseKey(key);
    }

    // These are shared between the test thread, which waits on them, and the ping-data thread,
    // which bumps `updates` under `lock` and signals `cv`.
    std::mutex lock;
    std::condition_variable cv;
    int updates = 0;
    // The views of the document: every ping counted, on the ping-data thread.
    struct Views : IViewUpdates
    {
        std::mutex& lock;
        std::condition_variable& cv;
        int& updates;
        Views(std::mutex& l, std::condition_variable& c, int& u) : lock(l), cv(c), updates(u) {}
        // Runs on the ping-data thread. The count changes under the lock, and the notify comes
        // after the guard's scope ends so the woken waiter does not block on a mutex that is still
        // held.
        void UpdateViews(CAbstractESDoc&) override
        {
            {
                std::lock_guard lk(lock);
                ++updates;
            }
            cv.notify_all();
        }
    } views(lock, cv, updates);
    SDisplayContext display;
    display.model = SounderModel::TQ30;
    display.viewUpdates = &views;

    CTestEchoSounderHost host;
    CEchoSounder::Context c;
    c.host = &host;
    c.installation = &installation;
    c.model = SounderModel::QY310;
    c.workerStartDelayMs = 0;
    // Every transceiver the sounder asks for is a test transceiver built from the same `unit`
    // options, whatever type or number is requested.
    host.createTransceiver = [&](TransceiverType, int, const InstalledTransceiverInfo&, HKEY) {
        return std::unique_ptr<CTransceiver>(std::make_unique<CTestTransceiver>(unit));
    };
    // The host hands out a CESDocList, which the dynamic_cast below depends on.
    host.createDocuments = [] { return std::make_unique<CESDocList>(); };

    // Declared before `sounder`, so the document is still alive when `sounder.reset()` tears the
    // list down.
    CEchogramDoc doc(display);
    auto sounder = std::make_unique<CEchoSounder>();
    ASSERT_TRUE(sounder->Create({.context = c, .mode = CEchoSounder::kNormal, .rateMode = CEchoSounder::kMaximumRate}));
    auto* list = dynamic_cast<CESDocList*>(sounder->GetDocuments());
    ASSERT_NE(list, nullptr);
    doc.m_rangeReference = CEchogramDoc::SURFACE;
    doc.m_echogramType = CEchogramDoc::SV_20;
    doc.m_range = 20.0;
    doc.m_start = 0.0;
    doc.SetColumnLength(64);
    doc.SetChannel(sounder->GetChannel(0));
    doc.SetSource(list);
    doc.AttachToSource();
    {
        std::unique_lock lk(lock);
        // Waits at most 20 s for three pings. A false result fails the test instead of hanging it.
        ASSERT_TRUE(cv.wait_for(lk, 20s, [&] { return updates >= 3; }));
    }
    sounder.reset();
    // The list went with the sounder and let go of the document.
    EXPECT_FALSE(doc.IsRegistered());
    EXPECT_EQ(doc.GetColumnLengthDelivered(), 64);
    // Counts samples in the delivered column that differ from kNoData. At least one must carry
    // data from the real channel.
    int withData = 0;
    for (int i = 0; i < 64; ++i)
        withData += doc.GetColumn()[i] != CEchogramDoc::kNoData ? 1 : 0;
    EXPECT_GT(withData, 0);
    reg.CloseRootKeys();
}

}  // namespace
