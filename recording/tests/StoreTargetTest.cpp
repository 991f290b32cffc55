// The recorder's file pieces on their own: a target's names never replace a
// file, what it holds follows its file's configuration, its fill decides
// the roll-over; the write failures are told once until news again; and
// each kind of datagram reaches exactly the targets it is routed to.
#include "recording/StoreTarget.h"
#include "recording/StoreDatagramWriter.h"
#include "recording/StoreWriteFailures.h"
#include "recording/tests/StoreFixture.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

using namespace zv::recording;
using namespace zv::recording::test;

namespace {

// Views the string's characters as bytes without copying them, so the span points into the string
// and is only good while that string lives.
std::span<const std::uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads the whole file back as characters, so a file's contents can be compared with the letters
// the test wrote.
std::string Text(const fs::path& file)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(file);
    return {bytes.begin(), bytes.end()};
}

// Every target made here shares one syncer, one failure reporter and one event sink, and failures
// reports into events, so a check of events.notices also covers write failures.
struct StoreTargetTest : ::testing::Test
{
    std::unique_ptr<CStoreTarget> Target(CStoreTarget::EHold hold = CStoreTarget::EHold::No)
    {
        return std::make_unique<CStoreTarget>(syncer, failures, events, hold);
    }
    std::string Folder() const { return (dir.path / "data").string() + "/"; }

    TempFolder dir;
    CFakeEvents events;
    CStoreWriteFailures failures{events};
    // Both syncer callbacks are inert: the first returns false for any handle list, and the second
    // drops its error number and text.
    CFileSyncer syncer{std::chrono::milliseconds(1000), [](std::vector<CFileSyncer::SHandle>&) { return false; },
                       [](int, const std::string&) {}};
};

}  // namespace

// Three targets stay open on the same folder, stem and extension: the first takes the plain name,
// and each later one gets a counter starting at _2 rather than reusing a taken name.
TEST_F(StoreTargetTest, NamesTakenAlreadyGetACounterInsteadOfReplacingTheFile)
{
    std::vector<std::unique_ptr<CStoreTarget>> targets;
    for (const char* expected : {"L0001.raw", "L0001_2.raw", "L0001_3.raw"}) {
        targets.push_back(Target());
        ASSERT_TRUE(targets.back()->Create(Folder(), "L0001", "raw"));
        EXPECT_EQ(targets.back()->Path(), Folder() + expected);
    }
    targets[0]->WriteText("first");
    targets[0]->Close();
    EXPECT_FALSE(targets[0]->IsOpen());
    EXPECT_EQ(targets[0]->Path(), Folder() + "L0001.raw");  // kept for the STOP line
    EXPECT_EQ(Text(Folder() + "L0001.raw"), "first");
    // A name clash that was settled with a counter is not reported as a failure.
    EXPECT_TRUE(events.notices.empty());
}

TEST_F(StoreTargetTest, WhatIsOfferedBeforeTheOpenFollowsTheConfigurationOnlyWhereItIsHeld)
{
    // "A" is offered, then the file gets its configuration "C", what was
    // held, and a later datagram "Z".
    struct
    {
        const char* legend;
        CStoreTarget::EHold hold;
        bool on, openFirst;
        std::string file;
    } const rows[] = {
        {"open: written at once", CStoreTarget::EHold::No, true, true, "ACZ"},
        {"holding, closed: after the configuration", CStoreTarget::EHold::UntilOpen, true, false, "CAZ"},
        {"holding but off: not kept", CStoreTarget::EHold::UntilOpen, false, false, "CZ"},
        {"open but off: not written", CStoreTarget::EHold::UntilOpen, false, true, "CZ"},
        {"not holding, closed: dropped", CStoreTarget::EHold::No, true, false, "CZ"},
    };
    // Each row gets its own stem, so no row's file clashes with another's and picks up a counter.
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        const auto target = Target(row.hold);
        const std::string stem = "held" + std::to_string(n++);
        if (row.openFirst) {
            ASSERT_TRUE(target->Create(Folder(), stem, "raw"));
        }
        // The two create points around this call decide the case. Open first, "A" goes straight to
        // the file. Created after, "A" can only be held, and only when the target holds and `on`
        // is set. With `on` false it is lost either way.
        target->WriteOrHold(row.on, Bytes("A"));
        if (!row.openFirst) {
            ASSERT_TRUE(target->Create(Folder(), stem, "raw"));
        }
        target->WriteText("C");
        // The held bytes are written only here, after the configuration "C", which is why a held
        // "A" reads back as "CAZ" and not "ACZ".
        target->WriteHeld();
        target->WriteOrHold(true, Bytes("Z"));
        target->Close();
        EXPECT_EQ(Text(Folder() + stem + ".raw"), row.file);
    }
}

TEST_F(StoreTargetTest, HeldDatagramsAreDroppedOnClearAndPastTheLimit)
{
    const auto target = Target(CStoreTarget::EHold::UntilOpen);
    target->WriteOrHold(true, Bytes("old"));
    // Clearing drops "old", so nothing of it reaches the file.
    target->ClearHeld();
    for (int i = 0; i < 5000; ++i)
        target->WriteOrHold(true, Bytes("x"));
    ASSERT_TRUE(target->Create(Folder(), "limit", "raw"));
    target->WriteHeld();
    target->Close();
    EXPECT_EQ(Text(Folder() + "limit.raw"), std::string(4096, 'x'));
}

TEST_F(StoreTargetTest, FillTellsWhenTheFileHasReachedItsLimit)
{
    const auto target = Target();
    // No file is open, so the fill cannot be judged. The same holds again after Close.
    EXPECT_EQ(target->Fill(10), CStoreTarget::EFill::Unknown);  // no file
    ASSERT_TRUE(target->Create(Folder(), "fill", "raw"));
    target->WriteText("12345");
    struct
    {
        std::uint64_t maxSize;
        CStoreTarget::EFill fill;
    } const rows[] = {{6, CStoreTarget::EFill::Room}, {5, CStoreTarget::EFill::Full}, {1, CStoreTarget::EFill::Full}};
    for (const auto& row : rows)
        EXPECT_EQ(target->Fill(row.maxSize), row.fill) << row.maxSize;
    target->Close();
    EXPECT_EQ(target->Fill(10), CStoreTarget::EFill::Unknown);
}

// ENOSPC, EFBIG and EDQUOT each raise the disk-full alarm at every report. Another error such as
// EIO gives one notice per file until NewFile. For example, Io, Full, Fresh, Io, Quota gives a
// notice, an alarm, a reset, a second notice and a second alarm, so 2 and 2.
TEST(StoreWriteFailuresTest, AFullDiskRaisesTheAlarmAtEveryFailureAnotherErrorIsToldOnceAFile)
{
    enum EStep { Full, Big, Quota, Io, Fresh };
    struct
    {
        const char* legend;
        std::vector<EStep> steps;
        std::size_t alarms, notices;
    } const rows[] = {
        {"a full disk twice: two alarms", {Full, Full}, 2, 0},
        {"a size limit and a quota are full disks", {Big, Quota}, 2, 0},
        {"another error twice: one notice", {Io, Io}, 0, 1},
        {"a fresh file tells its first error anew", {Io, Full, Fresh, Io, Quota}, 2, 2},
        {"alarm and notice are told apart", {Io, Full, Io, Full}, 2, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        // The events and reporter are fresh for each row, so counts and the once-a-file memory do
        // not carry over between rows.
        CFakeEvents events;
        CStoreWriteFailures failures(events);
        for (const EStep step : row.steps) {
            switch (step) {
            case Full:
                failures.Report(ENOSPC, "/d/a.raw");
                break;
            case Big:
                failures.Report(EFBIG, "/d/a.raw");
                break;
            case Quota:
                failures.Report(EDQUOT, "/d/a.raw");
                break;
            case Io:
                failures.Report(EIO, "/d/a.raw");
                break;
            case Fresh:
                failures.NewFile();
                break;
            }
        }
        EXPECT_EQ(events.alarms, std::vector<std::string>(row.alarms, kTextDiskFull));
        // The notice names the file and ends with the system's text for the error number.
        EXPECT_EQ(events.notices, std::vector<std::string>(row.notices, std::string("File write error\n/d/a.raw\n") +
                                                                            std::strerror(EIO)));
    }
}

TEST_F(StoreTargetTest, EachKindOfDatagramGoesToItsTargetsThatAreOn)
{
    // The flags follow the aggregate order raw, extract, out, udp, as the depth telegram row shows
    // with out in third place.
    const SDatagramTargets all{true, true, true, true};
    struct
    {
        const char* legend;
        EStoreDatagram kind;
        SDatagramTargets on, written;
    } const rows[] = {
        {"sentence: everywhere", EStoreDatagram::Sentence, all, all},
        {"annotation: everywhere", EStoreDatagram::Annotation, all, all},
        {"profile: everywhere", EStoreDatagram::Profile, all, all},
        {"depth telegram: never the out file", EStoreDatagram::DepthTelegram, all, {true, true, false, true}},
        {"only what is on", EStoreDatagram::Sentence, {false, true, false, true}, {false, true, false, true}},
        {"depth telegram with only the out file on: nowhere",
         EStoreDatagram::DepthTelegram,
         {false, false, true, false},
         {}},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        // The writer takes one lock for the raw and extract pair and another for the out file.
        std::mutex rawLock, outLock;
        const auto raw = Target();
        // These two targets hold until open, but all three are created before any write, so
        // nothing is held here.
        const auto extract = Target(CStoreTarget::EHold::UntilOpen);
        const auto out = Target(CStoreTarget::EHold::UntilOpen);
        const std::string stem = "route" + std::to_string(n++);
        ASSERT_TRUE(raw->Create(Folder(), stem, "raw"));
        ASSERT_TRUE(extract->Create(Folder(), stem + "-extract", "raw"));
        ASSERT_TRUE(out->Create(Folder(), stem, "out"));
        std::vector<std::vector<std::uint8_t>> udp;
        CStoreDatagramWriter writer(rawLock, *raw, *extract, outLock, *out, [&udp](std::span<const std::uint8_t> body) {
            udp.emplace_back(body.begin(), body.end());
        });

        // One text datagram serves every row. Only the kind passed to Write, together with the on
        // flags, decides where it goes.
        const CFramedDatagram d = CDatagramWriter::BuildText(kTypeNME0, "$SDDPT,12.30,5.30", 7);
        writer.Write(row.kind, d, row.on);
        // Takes must agree with the outcome: it is true exactly when at least one target was
        // written.
        EXPECT_EQ(CStoreDatagramWriter::Takes(row.kind, row.on),
                  row.written.raw || row.written.extract || row.written.out || row.written.udp);
        const std::vector<std::uint8_t> framed(d.Framed().begin(), d.Framed().end());
        // A file that was written holds the whole framed datagram and nothing more. A file that
        // was not written stays empty.
        const auto wrote = [&framed](const fs::path& file) { return ReadBytes(file) == framed; };
        const auto empty = [](const fs::path& file) { return ReadBytes(file).empty(); };
        for (const auto& [file, expected] :
             {std::pair{raw->Path(), row.written.raw}, std::pair{extract->Path(), row.written.extract},
              std::pair{out->Path(), row.written.out}}) {
            SCOPED_TRACE(file);
            EXPECT_TRUE(expected ? wrote(file) : empty(file));
        }
        ASSERT_EQ(udp.size(), row.written.udp ? 1u : 0u);
        if (row.written.udp) {
            // The UDP copy gets only the body, without the framing the files keep.
            EXPECT_TRUE(std::equal(udp[0].begin(), udp[0].end(), d.Body().begin(), d.Body().end()));
        }
    }
}
