// The program's device calls against the simulated card, serving on a
// thread of the test.
#include "platform/Device.h"
#include "platform/TempMachine.h"
#include "sim/dru/DruCodec.h"
#include "sim/dru/DruSimulator.h"

#include "testsupport/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The card served on a thread of its own.
void StartCard(CDruSimulator& card)
{
    std::string error;
    // A failed start is reported with the reason the simulator gives.
    EXPECT_TRUE(card.Start(error)) << error;
}

HANDLE OpenCard()
{
    // Opens the simulated device by name for reading and writing, with sharing, so two handles can
    // be open at once. The result is INVALID_HANDLE_VALUE when no card serves it.
    return CreateFile("\\\\.\\DruDev", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
}

using Block = std::vector<BYTE>;

WORD Word(const Block& block, std::size_t i)
{
    return static_cast<WORD>(block[2 * i] | block[2 * i + 1] << 8);
}

WORD Counter(const Block& block)
{
    // The low 14 bits of word 301 are the block counter. The top two bits hold the mark, which is
    // 01 on a good block.
    return Word(block, 301) & 0x3FFF;
}

BOOL Command(HANDLE h, std::vector<BYTE> command)
{
    // Commands always go out as 7 bytes: shorter ones are padded with zeros, so {5} is sent as 5
    // and six zeros. A write counts only if all 7 are taken.
    command.resize(7);
    DWORD written = 0;
    return WriteFile(h, command.data(), 7, &written, nullptr) && written == 7;
}

// n blocks of one read; none when the read fails.
std::vector<Block> ReadBlocks(HANDLE h, std::size_t n)
{
    // One read of exactly n blocks of 604 bytes each. A short read returns nothing, just like a
    // failed one.
    std::vector<BYTE> bytes(604 * n);
    DWORD read = 0;
    if (!ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
        return {};
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < n; ++i)
        blocks.emplace_back(bytes.begin() + 604 * i, bytes.begin() + 604 * (i + 1));
    return blocks;
}

// The card in a machine of its own with a handle for commands and one for
// reading, as the transceiver keeps them. Its queue holds many seconds of
// blocks, so that a slow machine loses none between two reads.
struct Session
{
    explicit Session(CDruSimulator::Settings settings = {})
    {
        // The device folder must exist before the card is started in it.
        std::filesystem::create_directories(machine.DeviceFolder());
        settings.deviceFolder = machine.DeviceFolder();
        settings.queueBlocks = 10000;
        // The card is built in place only after its settings name the machine's folder. It is
        // destroyed after the destructor body has closed both handles.
        StartCard(card.emplace(settings));
        commands = OpenCard();
        reading = OpenCard();
        EXPECT_NE(commands, INVALID_HANDLE_VALUE);
        EXPECT_NE(reading, INVALID_HANDLE_VALUE);
    }
    ~Session()
    {
        CloseHandle(commands);
        CloseHandle(reading);
    }
    CTempMachine machine;
    std::optional<CDruSimulator> card;
    HANDLE commands = INVALID_HANDLE_VALUE;
    HANDLE reading = INVALID_HANDLE_VALUE;
};

TEST(DruDevice, TheProgramReadsTheCardAndWritesItsCommands)
{
    CTempMachine machine;
    std::filesystem::create_directories(machine.DeviceFolder());
    CDruSimulator::Settings settings;
    settings.deviceFolder = machine.DeviceFolder();
    // A card id and an in-use flag of its own make the reads below show values set here rather
    // than defaults.
    settings.cardId = 0x0031;
    settings.inUse = true;
    {
        CDruSimulator card(settings);
        StartCard(card);
        // Two handles at once, as the transceiver keeps one for commands and
        // one for reading.
        HANDLE commands = OpenCard();
        HANDLE reading = OpenCard();
        ASSERT_NE(commands, INVALID_HANDLE_VALUE);
        ASSERT_NE(reading, INVALID_HANDLE_VALUE);

        DWORD status = 0;
        WORD id = 0;
        BYTE health = 0;
        DWORD returned = 0;
        EXPECT_TRUE(DeviceIoControl(reading, CDruCodec::kReadStatus32, nullptr, 0, &status, 4, &returned, nullptr));
        EXPECT_EQ(status, CDruCodec::kStatus32InUse);
        EXPECT_TRUE(DeviceIoControl(reading, CDruCodec::kReadCardId, nullptr, 0, &id, 2, &returned, nullptr));
        EXPECT_EQ(id, 0x0031);
        EXPECT_TRUE(DeviceIoControl(reading, CDruCodec::kReadStatus8, nullptr, 0, &health, 1, &returned, nullptr));
        EXPECT_EQ(health, CDruCodec::kStatus8Good);
        EXPECT_EQ(returned, 1u);
        // A status 32 read into 2 bytes is refused with ERROR_INSUFFICIENT_BUFFER rather than cut
        // short.
        EXPECT_FALSE(DeviceIoControl(reading, CDruCodec::kReadStatus32, nullptr, 0, &id, 2, &returned, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

        const BYTE start[7] = {5, 0, 0, 0, 0, 0, 0};
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(commands, start, sizeof start, &written, nullptr));
        EXPECT_EQ(written, 7u);
        // Six bytes are refused, since a command is taken only at 7 bytes.
        EXPECT_FALSE(WriteFile(commands, start, 6, &written, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        BYTE blocks[2 * 604];
        DWORD read = 0;
        // Straight after the start, a read of two blocks still returns both, so the read waits for
        // blocks rather than failing.
        EXPECT_TRUE(ReadFile(reading, blocks, sizeof blocks, &read, nullptr));
        EXPECT_EQ(read, sizeof blocks);
        // Only whole multiples of 604 bytes are read. The last error is checked once, after the
        // 1207-byte attempt.
        for (const DWORD wrong : {603u, 605u, 2 * 604u - 1})
            EXPECT_FALSE(ReadFile(reading, blocks, wrong, &read, nullptr)) << wrong;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

        // A refusal keeps the handle good.
        EXPECT_TRUE(DeviceIoControl(reading, CDruCodec::kReadCardId, nullptr, 0, &id, 2, &returned, nullptr));
        // Both handles are closed while the card still serves. The card's destructor at the end of
        // this scope takes its device away.
        CloseHandle(commands);
        CloseHandle(reading);
    }
    // The card gone, so is its device.
    EXPECT_EQ(OpenCard(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The device file in the machine's folder goes with the card.
    EXPECT_FALSE(std::filesystem::exists(machine.DeviceFolder() + "/DruDev"));
}

TEST(DruDevice, ASecondCardSimulatorCannotTakeARunningDevice)
{
    CTempMachine machine;
    std::filesystem::create_directories(machine.DeviceFolder());
    CDruSimulator::Settings settings;
    settings.deviceFolder = machine.DeviceFolder();
    CDruSimulator card(settings);
    StartCard(card);
    // A second simulator on the same folder must fail to open while the first one serves, and must
    // leave the first one reachable.
    CDruSimulator second(settings);
    std::string error;
    EXPECT_FALSE(second.Open(error));
    EXPECT_NE(error.find("already served"), std::string::npos) << error;
    HANDLE h = OpenCard();
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST(DruDevice, AStartedCardStreamsBlocksAndATriggerStartsAPing)
{
    CDruSimulator::Settings settings;
    // Start sample 100 puts the ping's start bit on high sample 100 of its first block.
    settings.startSample = 100;
    Session s(settings);
    CDruCard& card = s.card->Card();
    // A configure, then command 7, then command 5, which starts the stream. The counts at the end
    // of the test confirm each one was taken.
    ASSERT_TRUE(Command(s.commands, {8, 36, 20, 3, 188, 90, 12}));
    ASSERT_TRUE(Command(s.commands, {7}));
    ASSERT_TRUE(Command(s.commands, {5}));
    std::vector<WORD> counters;
    for (const Block& b : ReadBlocks(s.reading, 4))
        counters.push_back(Counter(b));
    // Counters run on across two reads, 1 to 4 and then 5 and 6, so no block is lost or repeated
    // between reads.
    for (const Block& b : ReadBlocks(s.reading, 2))
        counters.push_back(Counter(b));
    EXPECT_EQ(counters, (std::vector<WORD>{1, 2, 3, 4, 5, 6}));

    ASSERT_TRUE(Command(s.commands, {3}));
    // The blocks made before the trigger come first; then the ping's.
    std::optional<Block> first;
    // Blocks made before the trigger are still queued ahead of the ping. Single blocks are read
    // until the one with counter 0 turns up, the ping's first, and 100 reads bound the search.
    for (int reads = 0; reads < 100 && !first; ++reads) {
        for (const Block& b : ReadBlocks(s.reading, 1)) {
            if (Counter(b) == 0)
                first = b;
        }
    }
    ASSERT_TRUE(first);
    // High-frequency sample 100: group 5 of the first half, run 0, word 0.
    EXPECT_EQ(Word(*first, 125) & 0x8000, 0x8000);
    // Word 124 is the auxiliary word just before it, and it must not carry the start bit.
    EXPECT_EQ(Word(*first, 124) & 0x8000, 0);
    const std::vector<Block> next = ReadBlocks(s.reading, 1);
    ASSERT_EQ(next.size(), 1u);
    // The block after the ping's first carries counter 1 under the 0x4000 mark.
    EXPECT_EQ(Word(next[0], 301), 0x4001);

    // Two more commands, after which the card is no longer streaming. The counts below then cover
    // every command of the test.
    ASSERT_TRUE(Command(s.commands, {4}));
    ASSERT_TRUE(Command(s.commands, {6}));
    EXPECT_EQ(card.GetStarts(), 1u);
    EXPECT_EQ(card.GetStops(), 1u);
    EXPECT_FALSE(card.IsStreaming());
    EXPECT_EQ(card.GetTriggers(), 1u);
    EXPECT_EQ(card.GetLastTrigger(), 3);
    EXPECT_EQ(card.GetPings(), 1u);
    EXPECT_EQ(card.GetConfigures(), 1u);
    EXPECT_EQ(card.GetConfiguration(), (std::array<BYTE, 6>{36, 20, 3, 188, 90, 12}));
    EXPECT_EQ(card.GetAlarm(), 0);
    EXPECT_EQ(card.GetAlarmOns(), 1u);
    EXPECT_EQ(card.GetAlarmOffs(), 1u);
}

TEST(DruDevice, FaultsAsTheProgramMeetsThem)
{
    using Check = std::function<void(Session&)>;
    struct Case
    {
        const char* legend;
        CDruCard::Fault fault;
        Check check;
    };
    // A trigger before the start makes the first block the ping's.
    const auto pingFirst = [](Session& s, std::size_t n) {
        // The trigger is sent while the card is not yet started, and the start follows it.
        EXPECT_TRUE(Command(s.commands, {2}));
        EXPECT_TRUE(Command(s.commands, {5}));
        return ReadBlocks(s.reading, n);
    };
    const Case cases[] = {
        {"hardware error", CDruCard::Fault::HardwareError,
         [](Session& s) {
             BYTE health = 0xFF;
             DWORD returned = 0;
             EXPECT_TRUE(
                 DeviceIoControl(s.reading, CDruCodec::kReadStatus8, nullptr, 0, &health, 1, &returned, nullptr));
             // A healthy status 8 reads 3, so any clear bit in the low two shows the fault.
             EXPECT_NE(health & 3, 3);
         }},
        {"driver error", CDruCard::Fault::DriverError,
         [](Session& s) {
             DWORD status = 0;
             DWORD returned = 0;
             EXPECT_TRUE(
                 DeviceIoControl(s.reading, CDruCodec::kReadStatus32, nullptr, 0, &status, 4, &returned, nullptr));
             // Any set bit in the low 20 bits of status 32 counts as the driver error.
             EXPECT_NE(status & 0xFFFFF, 0u);
         }},
        {"failed write", CDruCard::Fault::FailedWrite,
         [](Session& s) {
             // The first write fails and the card never sees the start. The next write of the same
             // command goes through, so the fault hits a single write.
             EXPECT_FALSE(Command(s.commands, {5}));
             EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
             EXPECT_EQ(s.card->Card().GetStarts(), 0u);
             EXPECT_TRUE(Command(s.commands, {5}));
             EXPECT_EQ(s.card->Card().GetStarts(), 1u);
         }},
        {"failed read", CDruCard::Fault::FailedRead,
         [](Session& s) {
             EXPECT_TRUE(Command(s.commands, {5}));
             EXPECT_TRUE(ReadBlocks(s.reading, 1).empty());
             EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
             // It took no block with it, and the handle stays good.
             const std::vector<Block> blocks = ReadBlocks(s.reading, 1);
             ASSERT_EQ(blocks.size(), 1u);
             // Counter 1 shows the failed read took no block.
             EXPECT_EQ(Counter(blocks[0]), 1);
         }},
        {"ignored trigger", CDruCard::Fault::IgnoredTrigger,
         [&](Session& s) {
             std::vector<WORD> counters;
             for (const Block& b : pingFirst(s, 3))
                 counters.push_back(Counter(b));
             // Counters 1, 2, 3 with no 0: the trigger was counted, but no ping was made.
             EXPECT_EQ(counters, (std::vector<WORD>{1, 2, 3}));
             EXPECT_EQ(s.card->Card().GetTriggers(), 1u);
             EXPECT_EQ(s.card->Card().GetPings(), 0u);
         }},
        {"bad block", CDruCard::Fault::BadBlock,
         [&](Session& s) {
             const std::vector<Block> blocks = pingFirst(s, 2);
             ASSERT_EQ(blocks.size(), 2u);
             // The first block lacks its counter mark, while the second is untouched.
             EXPECT_EQ(Word(blocks[0], 301) >> 14, 0);
             EXPECT_EQ(Word(blocks[1], 301), 0x4001);
         }},
        {"counter jump", CDruCard::Fault::CounterJump,
         [&](Session& s) {
             std::vector<WORD> counters;
             for (const Block& b : pingFirst(s, 3))
                 counters.push_back(Counter(b));
             // The ping's first block has counter 0 and the next shows 2, so counter 1 is skipped.
             EXPECT_EQ(counters, (std::vector<WORD>{0, 2, 3}));
         }},
    };
    // Each case gets a new session with its own card, so one fault never carries into the next
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Session s;
        s.card->Card().SetFault(c.fault);
        c.check(s);
    }
}

TEST(DruDevice, AStalledCardRevivesOnStopAndStart)
{
    Session s;
    CDruCard& card = s.card->Card();
    card.SetFault(CDruCard::Fault::Stall);
    ASSERT_TRUE(Command(s.commands, {2}));
    ASSERT_TRUE(Command(s.commands, {5}));
    std::atomic<bool> done{false};
    std::vector<Block> blocks;
    // The read runs on its own thread because it blocks while the card is stalled.
    std::thread reader([&] {
        blocks = ReadBlocks(s.reading, 2);
        done = true;
    });
    // Nothing can answer the read while the card is stalled.
    const bool stalled = zv::test::WaitUntil([&] { return card.IsStalled() && s.card->GetPendingReads() == 1; });
    EXPECT_TRUE(stalled);
    EXPECT_FALSE(done);
    EXPECT_EQ(card.GetBlocksSent(), 0u);
    // The trigger sent before the start was taken as a ping, even though no block has been sent.
    EXPECT_EQ(card.GetPings(), 1u);

    EXPECT_TRUE(Command(s.commands, {4}));
    EXPECT_TRUE(Command(s.commands, {5}));
    // If the read has not ended in time, it is cancelled so that the join below cannot hang.
    if (!zv::test::WaitUntil([&] { return done.load(); }))
        CancelIoEx(s.reading, nullptr);
    reader.join();
    ASSERT_EQ(blocks.size(), 2u);
    // The restart counts from 1, so the stalled ping's first block is never delivered.
    EXPECT_EQ(Counter(blocks[0]), 1);
    EXPECT_EQ(Counter(blocks[1]), 2);
    EXPECT_FALSE(card.IsStalled());
}

TEST(DruDevice, AConnectionThatClosesTakesItsWaitingReadAlong)
{
    Session s;
    CDruSimulator& simulator = *s.card;
    HANDLE gone = OpenCard();
    ASSERT_NE(gone, INVALID_HANDLE_VALUE);
    DWORD error = 0;
    // The card is not started: the read waits until its handle is closed.
    std::thread reader([&] {
        if (ReadBlocks(gone, 1).empty())
            error = GetLastError();
    });
    // The handle is closed only once the read is known to be pending, so the abort hits a read
    // that is really waiting.
    EXPECT_TRUE(zv::test::WaitUntil([&] { return simulator.GetPendingReads() == 1; }));
    CloseHandle(gone);
    reader.join();
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    // The aborted read leaves the simulator's pending reads.
    EXPECT_TRUE(zv::test::WaitUntil([&] { return simulator.GetPendingReads() == 0; }));

    // The blocks go to the reader that is still there, all of them.
    ASSERT_TRUE(Command(s.commands, {5}));
    const std::vector<Block> blocks = ReadBlocks(s.reading, 3);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(Counter(blocks[0]), 1);
    // Three blocks sent in all, so none went to the closed handle.
    EXPECT_EQ(s.card->Card().GetBlocksSent(), 3u);
}

}  // namespace
