// The printing under test: one echogram view of a channel whose every ping
// has an echo band, a printing document that prints every ping, and its two
// views, with pages as large as a small screen. History files go to a
// folder of the case's own; paper pages to the case's printer.
#pragma once

#include "app/ui/tests/QtTestSupport.h"
#include "base/RegistrySupport.h"
#include "display/EchogramDoc.h"
#include "display/PrinterDoc.h"
#include "display/tests/StubEchogramChannel.h"
#include "display/tests/TempFolder.h"
#include "display/tests/TestDisplayContext.h"
#include "display/tests/TestPrintingShell.h"
#include "display/ui/EchogramView.h"
#include "display/ui/PrinterView.h"
#include "display/ui/tests/LevelChannel.h"
#include "engine/Channel.h"
#include "platform/TempHives.h"
#include "sounder/PingRound.h"

#include <QResizeEvent>

#include <memory>
#include <vector>

namespace printingtest {

constexpr std::int16_t kWeak = -9000;
constexpr std::int16_t kEcho = -850;  // about -10 dB

// Samples from..to (of the view's 100 rows) are echoes.
class BandChannel : public CStubEchogramChannel
{
public:
    int from = 10, to = 40;
    bool GetPingSamples(std::int16_t* out, int n, double, double, int, int) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = i >= from && i <= to ? kEcho : kWeak;
        return true;
    }
};

class PrintingFixture
{
public:
    // The view is 200 x 100: the paper page is 200 x 100, the history page
    // 100 x 128 (its header below).
    static constexpr int kScreenWidth = 200, kScreenHeight = 100;

    // One channel's echogram, of the view's size.
    struct SPrinted
    {
        // id: the channel's place among the sounder's channels.
        SPrinted(const SDisplayContext& context, const char* source, int id) : echogram(context)
        {
            shelltest::QtApp();
            CChannel::Construction cc;
            cc.SourceName = source;
            cc.ChannelId = id;
            channel = std::make_unique<CChannel>(cc);
            echogram.SetChannel(channel.get());
            echogram.SetEchogramChannel(&band);
            echogram.m_range = 100.0;
            echogram.m_start = 0.0;
            echogram.m_rangeReference = CEchogramDoc::SURFACE;
            view = std::make_unique<CEchogramView>(&echogram);
            view->SetChannelAccess(&levels);
            view->resize(kScreenWidth, kScreenHeight);
            QResizeEvent event(QSize(kScreenWidth, kScreenHeight), QSize());
            QApplication::sendEvent(view.get(), &event);
            view->OnInitialUpdate();
        }
        BandChannel band;
        LevelChannel levels;
        std::unique_ptr<CChannel> channel;
        CEchogramDoc echogram;
        std::unique_ptr<CEchogramView> view;
        // Whether its channel pings in the rounds to come.
        bool pings = true;
    };

    explicit PrintingFixture(IPrinterDevices* devices = nullptr, IPaperPrinter* paper = nullptr)
    {
        program.updateViews = [](CAbstractESDoc& d) { d.UpdateAllViews(); };
        root = reg.OpenKey(HKEY_CURRENT_USER, "Software\\Zelvar\\EchoSounder\\QY310\\1.0", TRUE);
        printer.SetRootKey(root);
        printer.SetDevices(devices);
        shell.historyPath = [this] { return folder.File("history"); };
        shell.refresh = [this] { printer.ApplyPrinterOn(); };
        paperView = std::make_unique<CPrinterView>(printer, false, QSize(kScreenWidth, kScreenHeight), paper);
        historyView = std::make_unique<CPrinterView>(printer, true, QSize(kScreenWidth, kScreenHeight));
        printer.CollectEchogramViews(nullptr, {view.get()});
    }
    // A second channel's echogram printed below the first.
    SPrinted& AddSecondChannel()
    {
        second = std::make_unique<SPrinted>(program.Context(), "T120 120 kHz", 1);
        printer.CollectEchogramViews(nullptr, {view.get(), second->view.get()});
        return *second;
    }
    ~PrintingFixture()
    {
        paperView.reset();
        historyView.reset();
    }

    void Set(const char* name, DWORD value) { reg.SetDword(root, "Printer", name, value); }
    // Rounds of the sounder in which the channels ping (those that do),
    // each a second after the one before.
    void Pings(int n)
    {
        std::vector<SPrinted*> channels{&first};
        if (second)
            channels.push_back(second.get());
        for (int i = 0; i < n; ++i) {
            pingTime += 10000000;
            std::vector<CPingRound::SChannel> taken;
            for (SPrinted* c : channels) {
                if (c->pings)
                    c->channel->AddPing(pingTime);
                taken.push_back({.pinged = c->pings});
            }
            const CPingRound round(pingTime, std::move(taken));
            for (SPrinted* c : channels)
                c->echogram.OnSourceUpdate(1, round);
            printer.OnSourceUpdate(1, round);
            for (SPrinted* c : channels)
                c->channel->ClearNewPing();
        }
    }
    // Paper printing from its start to its end over n pings, every page it
    // made printed; false when paper printing did not start.
    bool PrintPings(int n)
    {
        printer.SetDefaults();
        if (!printer.IsPaperPrinting())
            return false;
        Pings(n);
        printer.EndPaperPrinting();
        printer.Worker().WaitIdle();
        return true;
    }

    CTempHives hives;
    CRegistrySupport reg;
    HKEY root = 0;
    TempFolder folder;
    CTestDisplayContext program;
    std::uint64_t pingTime = 133000000000000000;  // in 2022
    SPrinted first{program.Context(), "T38 38 kHz", 0};
    std::unique_ptr<SPrinted> second;
    BandChannel& band = first.band;
    std::unique_ptr<CChannel>& channel = first.channel;
    CEchogramDoc& echogram = first.echogram;
    std::unique_ptr<CEchogramView>& view = first.view;
    CTestPrintingShell shell;
    TFixedLink<IPrintingShell> shellLink{shell};
    CPrinterDoc printer{program.Context(), shellLink};
    std::unique_ptr<CPrinterView> paperView, historyView;
};

}  // namespace printingtest
