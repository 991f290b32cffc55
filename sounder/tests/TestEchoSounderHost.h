// A sounder host for tests: each part and participant is a plain function
// the test may set; what is left unset does nothing (as CNoEchoSounderHost).
// Documents and a recorder are made only when their functions are set.
#pragma once

#include "sounder/EchoSounder.h"

#include <functional>
#include <memory>
#include <string>

// Every override forwards to its function member when that member is set. When it is not,
// factories return nullptr, bool queries return false, ReadWorkload returns the base class's
// value, and void calls do nothing. The two nested classes read the host's members at each call,
// not when they are made, so a test may change a function after the sounder has made its documents
// or recorder.
class CTestEchoSounderHost : public CNoEchoSounderHost
{
public:
    std::function<std::unique_ptr<CTransceiver>(TransceiverType type, int index, const InstalledTransceiverInfo&, HKEY)>
        createTransceiver;
    std::function<std::unique_ptr<CTransceiver>(const CReplayFileList*, HKEY)> createReplay;
    std::function<std::unique_ptr<IPingRecorder>(CEchoSounder&, HKEY, const std::string&)> createRecorder;
    // When set, this takes precedence: CreateDocuments then ignores documentsNotify and
    // documentsRoundWithoutPing.
    std::function<std::unique_ptr<IPingDocuments>()> createDocuments;
    // A document list that calls this once a round with a ping, unless
    // createDocuments is set.
    std::function<void()> documentsNotify;
    // A round without a ping while a unit is lost, as the depth rows take it.
    std::function<void()> documentsRoundWithoutPing;
    // A recorder made of these, when any is set and createRecorder is not;
    // storeWriteRound is handed the round storeWritePing is called for.
    std::function<void()> storeWritePing;
    std::function<void(const CPingRound&)> storeWriteRound;
    std::function<bool()> storeIsRecordingPing;
    std::function<bool()> storeIsRecordingXtf;
    std::function<void()> storeWriteXtfPing;
    std::function<void(std::uint64_t)> geographicAddPing;
    std::function<void()> lx750SendPing, networkOutputSendPing, remoteDisplaySendDepth, serialOutputSendPing;
    // The output list's hand-over, after the four above.
    std::function<void(CEchoSounder&, const CPingRound&)> outputsTakePing;
    // The function fills seconds and its return is the result; when unset the answer is false and
    // seconds is left as the caller had it.
    std::function<bool(double&)> pingerInterval;
    std::function<void()> stopPinger;
    std::function<double()> workloadRead;
    std::function<void()> workloadSample;
    std::function<void(unsigned)> statusMessage;
    std::function<void(const std::string&)> warning;
    std::function<void()> linkLost;
    std::function<void()> replayStore;
    std::function<void(std::uint64_t received, std::uint64_t telegram)> clockFromTelegram;

    std::unique_ptr<CTransceiver> CreateTransceiver(TransceiverType type, int index,
                                                    const InstalledTransceiverInfo& info, HKEY key) override
    {
        return createTransceiver ? createTransceiver(type, index, info, key) : nullptr;
    }
    std::unique_ptr<CTransceiver> CreateReplay(const CReplayFileList* files, HKEY key) override
    {
        return createReplay ? createReplay(files, key) : nullptr;
    }
    // The order decides: createDocuments first, then a CDocuments only if documentsNotify is set,
    // else no documents at all.
    std::unique_ptr<IPingDocuments> CreateDocuments() override
    {
        if (createDocuments)
            return createDocuments();
        if (!documentsNotify)
            return nullptr;
        // CDocuments keeps a reference to this host, so the host has to outlive the documents it
        // hands out.
        return std::make_unique<CDocuments>(*this);
    }
    std::unique_ptr<IPingRecorder> CreateRecorder(CEchoSounder& sounder, HKEY key,
                                                  const std::string& sequenceFile) override
    {
        if (createRecorder)
            return createRecorder(sounder, key, sequenceFile);
        // Only these five members decide whether a recorder is made; setting any one of them is
        // enough.
        if (!storeWritePing && !storeWriteRound && !storeIsRecordingPing && !storeIsRecordingXtf && !storeWriteXtfPing)
            return nullptr;
        return std::make_unique<CRecorder>(*this);
    }
    void AddPingToHistory(std::uint64_t time) override { Call(geographicAddPing, time); }
    // Each of the four single outputs is called in this order before outputsTakePing, and any
    // unset one is skipped.
    void SendPingToOutputs(CEchoSounder& sounder, const CPingRound& round) override
    {
        Call(lx750SendPing);
        Call(networkOutputSendPing);
        Call(remoteDisplaySendDepth);
        Call(serialOutputSendPing);
        Call(outputsTakePing, sounder, round);
    }
    bool GetPingerInterval(double& seconds) override { return pingerInterval && pingerInterval(seconds); }
    void StopPinger() override { Call(stopPinger); }
    // An unset workloadRead falls back to the base class and not to 0.
    double ReadWorkload() override { return workloadRead ? workloadRead() : CNoEchoSounderHost::ReadWorkload(); }
    void SampleWorkload() override { Call(workloadSample); }
    void StatusMessage(unsigned id) override { Call(statusMessage, id); }
    void Warning(const std::string& text) override { Call(warning, text); }
    void LinkLost() override { Call(linkLost); }
    void RequestReplayStore() override { Call(replayStore); }
    void SetClockFromTelegram(std::uint64_t received, std::uint64_t telegram) override
    {
        Call(clockFromTelegram, received, telegram);
    }

private:
    // An empty std::function would throw std::bad_function_call if called, so every optional call
    // goes through this check.
    template <class F, class... A>
    static void Call(const F& f, A&&... a)
    {
        if (f)
            f(std::forward<A>(a)...);
    }
    class CDocuments final : public IPingDocuments
    {
    public:
        explicit CDocuments(CTestEchoSounderHost& host) : m_host(host) {}
        // The int overload ignores its argument and always answers 0.
        int Notify(int) override { return 0; }
        void Notify(const CPingRound& round) override
        {
            // CreateDocuments makes a CDocuments only when documentsNotify is set, so that member
            // is called directly. A round without a ping goes to the optional
            // documentsRoundWithoutPing.
            if (round.IsMade())
                m_host.documentsNotify();
            else
                Call(m_host.documentsRoundWithoutPing);
        }
        void SetHold(bool) override {}

    private:
        CTestEchoSounderHost& m_host;
    };
    class CRecorder final : public IPingRecorder
    {
    public:
        explicit CRecorder(CTestEchoSounderHost& host) : m_host(host) {}
        // storeWritePing is called before storeWriteRound, and the round is handed on only to the
        // latter.
        void WritePing(const CPingRound& round) override
        {
            Call(m_host.storeWritePing);
            Call(m_host.storeWriteRound, round);
        }
        // An unset query reads as not recording.
        bool IsRecordingPing() const override { return m_host.storeIsRecordingPing && m_host.storeIsRecordingPing(); }
        bool IsRecordingXtf() const override { return m_host.storeIsRecordingXtf && m_host.storeIsRecordingXtf(); }
        void WriteXtfPing(const CPingRound&) override { Call(m_host.storeWriteXtfPing); }
        // No command is taken, and the mode is always 0.
        bool OnCommand(unsigned) override { return false; }
        int GetMode() const override { return 0; }

    private:
        CTestEchoSounderHost& m_host;
    };
};
