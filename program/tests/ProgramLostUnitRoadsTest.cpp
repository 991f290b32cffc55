// A sounder of two unit types on a survey vessel, installed on the user's
// road inside a network namespace of the test's own, as a person meets it.
//
// A GEO deck unit beside a QY42 unit, which date their pings differently
// (the GEO by its newest data's arrival, the QY42 by its start reckoned back
// from its samples): a line records with its depth datagrams and text rows,
// and the network output sends its depth telegrams, each switched on in its
// dialog; positions come in on the network input port, so that the line
// holds xyz lines, and the QY42 unit's echograms look to one side, so that
// it holds xtf ping records. Every product of a round carries the round's
// one time, and no round's time comes before the round before, also once
// the GEO unit is lost; while it is lost, no telegram carries its channels'
// last ping.
//
// An HXU unit beside a GEO deck unit passes a ping over half way (a
// fragment out of its ping after the ping's time is up): the GEO unit's
// ping of that round is recorded all the same.
#include "program/tests/LostUnitLine.h"

#include "platform/Socket.h"
#include "recording/tests/ProductReaders.h"

#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <tuple>

namespace {

using namespace lostunit;

// Rounds of both units recorded before the GEO unit goes: a round dated by
// the GEO's late arrival followed by one dated by the QY42's start shows
// among them.
constexpr std::size_t kRoundsOfBoth = 300;
// Rounds of the QY42 unit alone once the GEO unit's loss is told.
constexpr int kRoundsWhileLost = 10;
// The silent GEO unit is given up once the sounder has waited for its
// trigger as long as it would for an internal one.
constexpr std::int64_t kInternalTriggerTimeout = 8000000;  // 0.8 s
// The QY42 unit's sample interval (s): a datagram of its 240 samples
// spans 120 ms.
constexpr double kQY42SampleInterval = 0.0005;
// Where the network output sends, on loopback (its dialog takes ports up
// to 32767).
constexpr std::uint16_t kTelegramPort = 20200;
// How late the GEO unit's pings come; the QY42 unit's late ones come twice
// as late, well within the span of its first datagram's samples.
constexpr std::chrono::milliseconds kGeoLate{30};
// The program's network input port, where a position feed sends.
constexpr std::uint16_t kInputPort = 10183;
// The feed's position, sent ten times a second.
constexpr char kPosition[] = "$GPGGA,123519,5957.1234,N,01043.5678,E,1,08,0.9,12.5,M,40.0,M,,";
constexpr int kPositionEveryMs = 100;

// The network output's text telegrams as they arrive.
class CTelegrams
{
public:
    bool Open()
    {
        return m_socket.Create(CSocket::Udp) && m_socket.Bind(SocketAddress(SocketAddress::kLoopback, kTelegramPort)) &&
               (m_socket.SetReceiveBufferSize(1 << 22), true);
    }
    // What has arrived since the last call.
    std::vector<std::string> Take()
    {
        std::vector<std::string> got;
        std::vector<char> b(70000);
        for (int n; (n = m_socket.ReceiveFrom(b.data(), b.size(), nullptr, 0)) > 0;)
            got.emplace_back(b.data(), static_cast<std::size_t>(n));
        return got;
    }

private:
    CSocket m_socket;
};

// The comma-separated fields of a telegram.
std::vector<std::string> Fields(const std::string& text)
{
    std::vector<std::string> fields;
    std::stringstream in(text);
    for (std::string f; std::getline(in, f, ',');)
        fields.push_back(f);
    return fields;
}

// Times of day as the products write them ("hhmmsscc", "HHmmss.cc"), as
// hundredths; a step back of more than half a day is the day's turn.
int Hundredths(const std::string& digits)
{
    std::string d;
    for (char c : digits)
        if (c >= '0' && c <= '9')
            d += c;
    if (d.size() != 8)
        return -1;
    return ((std::stoi(d.substr(0, 2)) * 60 + std::stoi(d.substr(2, 2))) * 60 + std::stoi(d.substr(4, 2))) * 100 +
           std::stoi(d.substr(6, 2));
}

// The places in a run of times where one comes before the one before it.
std::size_t StepsBack(const std::vector<int>& hundredths)
{
    std::size_t back = 0;
    for (std::size_t i = 1; i < hundredths.size(); ++i)
        back += hundredths[i] < hundredths[i - 1] && hundredths[i - 1] - hundredths[i] < 4320000 ? 1 : 0;
    return back;
}

// "Network Interface" of the Install menu: the destination on loopback,
// ASCII depth telegrams of the `channels` given (up to the fourth) and the
// ping telegram ("Hymas Depth"), OK.
bool NetworkOutputOn(CByHand& hand, const std::vector<unsigned>& channels)
{
    constexpr int kAddress[4] = {1278, 1279, 1280, 1281};
    constexpr int kPort = 1286;
    constexpr int kDepth[4] = {1292, 1305, 1306, 1307};
    return hand.Command(
        app::cmd::NETWORK_INTERFACE,
        [&](QWidget& dialog) {
            if (dialog.objectName() != "dialog_225")
                return false;
            const int address[4] = {127, 0, 0, 1};
            for (int i = 0; i < 4; ++i)
                Control<QLineEdit>(dialog, kAddress[i])->setText(QString::number(address[i]));
            Control<QLineEdit>(dialog, kPort)->setText(QString::number(kTelegramPort));
            Control<QRadioButton>(dialog, 1529)->click();
            for (unsigned c : channels)
                if (c >= 1 && c <= 4)
                    if (auto* box = Control<QCheckBox>(dialog, kDepth[c - 1]); !box->isChecked())
                        box->click();
            if (auto* box = Control<QCheckBox>(dialog, 1572); !box->isChecked())
                box->click();
            Control<QPushButton>(dialog, IDOK)->click();
            return true;
        },
        "\"Network Interface\" with depth and ping telegrams to 127.0.0.1");
}

// The line's folder, while it records.
fs::path LineFolder(app::CProgram& program)
{
    std::string raw;
    program.Recorder().With([&](zv::recording::CStore& s) { raw = s.GetFilePath(); });
    return fs::path(raw).parent_path();
}

// A time as the xyz and xtf products write it, local to the hundredth, as
// text that sorts: "yyyyMMddHHmmsscc".
std::string LocalHundredths(int year, int month, int day, int hour, int minute, int second, int hundredths)
{
    char text[80];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second,
                  hundredths);
    return text;
}

std::string LocalHundredths(FileTime time)
{
    SYSTEMTIME st{};
    CFileTime::ToLocalSystemTime(time, st);
    return LocalHundredths(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds / 10);
}

// The line's products read back: the "RAW0" datagrams' times in file order
// with their channels, the "DEP0" datagrams' times and the txt depth rows.
struct SProducts
{
    std::vector<FileTime> sampleTimes;
    std::vector<std::uint16_t> sampleChannels;
    std::vector<FileTime> depthTimes;
    std::vector<zv::recording::test::STxtDepthLine> rows;
    // The xyz lines' times and the xtf ping records' times, as
    // LocalHundredths, and the xtf files' side-looking channels.
    std::vector<std::string> xyzTimes, xtfTimes;
    std::size_t xyzFiles = 0;
    std::vector<int> xtfChannels;
    std::size_t skipped = 0;
};

SProducts ReadProducts(const fs::path& folder)
{
    using namespace zv::recording;
    SProducts p;
    for (const fs::path& raw : test::FilesWith(folder, ".raw")) {
        const test::SReadBack rb = test::ReadBack(raw);
        p.sampleTimes.insert(p.sampleTimes.end(), rb.sampleTimes.begin(), rb.sampleTimes.end());
        p.sampleChannels.insert(p.sampleChannels.end(), rb.channels.begin(), rb.channels.end());
        p.skipped += rb.skipped;
    }
    for (const fs::path& out : test::FilesWith(folder, ".out")) {
        const std::vector<std::uint8_t> bytes = test::ReadBytes(out);
        CDatagramReader reader(bytes.data(), bytes.size());
        SDatagramView v;
        while (reader.Next(v))
            if (v.type == kTypeDEP0)
                p.depthTimes.push_back(v.time);
        p.skipped += reader.SkippedBytes();
    }
    for (const fs::path& txt : test::FilesWith(folder, ".txt")) {
        const std::vector<std::uint8_t> bytes = test::ReadBytes(txt);
        std::vector<std::string> lines;
        test::SplitCrLf(std::string(bytes.begin(), bytes.end()), lines);
        for (const std::string& line : lines)
            if (test::STxtDepthLine row; test::ParseTxtDepthLine(line, row))
                p.rows.push_back(row);
    }
    for (const fs::path& xyz : test::FilesWith(folder, ".xyz")) {
        ++p.xyzFiles;
        const std::vector<std::uint8_t> bytes = test::ReadBytes(xyz);
        std::vector<std::string> lines;
        test::SplitCrLf(std::string(bytes.begin(), bytes.end()), lines);
        for (const std::string& line : lines) {
            test::SXyzLine l;
            if (!test::ParseXyzLine(line, l)) {
                p.skipped += line.size();
                continue;
            }
            // "ddMMyyyy HHmmss.cc"
            const auto n = [&](const std::string& text, std::size_t at) { return std::stoi(text.substr(at, 2)); };
            p.xyzTimes.push_back(LocalHundredths(std::stoi(l.date.substr(4, 4)), n(l.date, 2), n(l.date, 0),
                                                 n(l.time, 0), n(l.time, 2), n(l.time, 4), n(l.time, 7)));
        }
    }
    for (const fs::path& xtf : test::FilesWith(folder, ".xtf")) {
        const test::SXtfFile file = test::ReadXtf(test::ReadBytes(xtf));
        p.xtfChannels.push_back(file.channelCount);
        p.skipped += file.unread;
        for (const test::SXtfPingRead& ping : file.pings)
            p.xtfTimes.push_back(LocalHundredths(ping.time.year, ping.time.month, ping.time.day, ping.time.hour,
                                                 ping.time.minute, ping.time.second, ping.hseconds));
    }
    return p;
}

// "Navigation..." of the Install menu: "Advanced..." -> "GGA", OK;
// "Network" under "Position Input, Source", OK.
bool PositionsFromTheNetwork(CByHand& hand)
{
    bool advancedAsked = false, ggaChosen = false;
    const auto later = [](QAbstractButton* button) {
        if (button)
            QTimer::singleShot(0, button, &QAbstractButton::click);
    };
    return hand.Command(
        app::cmd::NAVIGATION,
        [&](QWidget& dialog) {
            // "Advanced..." opens a dialog of its own: it is pressed from
            // the event loop, not from inside this answer.
            if (dialog.objectName() == "dialog_220" && !ggaChosen) {
                ggaChosen = true;
                dialog.findChild<QRadioButton*>("IDC_SENTENCE_GGA")->click();
                later(dialog.findChild<QPushButton*>("1"));
            }
            if (dialog.objectName() != "dialog_202")
                return false;
            if (!advancedAsked) {
                advancedAsked = true;
                later(dialog.findChild<QPushButton*>("IDC_ADVANCED"));
                return false;
            }
            // "Advanced..." takes its answer into the dialog once its own
            // dialog is gone: OK pressed before would store the source it
            // found.
            if (!ggaChosen || dialog.findChild<QDialog*>("dialog_220"))
                return false;
            dialog.findChild<QRadioButton*>("IDC_POSITION_NETWORK")->click();
            dialog.findChild<QPushButton*>("1")->click();
            return true;
        },
        "\"Navigation...\" with GGA positions from the network");
}

// A right click on each echogram of the channel, and in the dialog it opens
// "Sidescan" and "Port", OK: the echograms the channel's xtf records take.
bool EchogramsToPort(CByHand& hand, app::CProgram& program, const CChannel& channel)
{
    const auto answer = [](QWidget& dialog) {
        auto* sidescan = dialog.findChild<QRadioButton*>("1379");
        if (!sidescan)
            return false;
        sidescan->click();
        Control<QRadioButton>(dialog, 1502)->click();
        Control<QPushButton>(dialog, IDOK)->click();
        return true;
    };
    std::set<CEchogramDoc*> docs;
    for (CEchogramView* view : program.Frame()->findChildren<CEchogramView*>()) {
        CEchogramDoc* doc = view->GetDocument();
        if (!doc || doc->GetChannel() != &channel || !docs.insert(doc).second)
            continue;
        hand.Answering([&] { QTest::mouseClick(view, Qt::RightButton, {}, QPoint(2, view->height() / 2)); }, answer,
                       "\"Sidescan\", \"Port\" in an echogram of " + channel.GetChannelName());
    }
    std::size_t port = 0;
    for (CEchogramDoc* doc : docs) {
        const CEchogramDoc::SettingsDialogValues v = doc->MakeSettingsDialogValues();
        port += v.echogramKind == CEchogramDoc::kTrawlOrSidescan && v.sidescanSide == 0 ? 1 : 0;
    }
    return hand.check()(!docs.empty() && port == docs.size(), "the echograms of " + channel.GetChannelName() +
                                                                  " look to port: " + std::to_string(port) + " of " +
                                                                  std::to_string(docs.size()));
}

// How a product's records (their times in file order, as LocalHundredths)
// follow the rounds they belong to (the rounds' "RAW0" times), `perRound`
// records a round: the records at a time before the one before them, and
// the records more or fewer than the rounds within their first and last
// time give (a record at no round's time among them).
struct SFollowed
{
    std::size_t stepsBack = 0;
    std::size_t unmatched = 0;
};

SFollowed Follow(const std::vector<std::string>& records, const std::vector<FileTime>& rounds, std::size_t perRound)
{
    SFollowed f;
    if (records.empty())
        return f;
    std::map<std::string, std::size_t> roundsAt, recordsAt;
    for (FileTime t : rounds)
        ++roundsAt[LocalHundredths(t)];
    for (std::size_t i = 0; i < records.size(); ++i) {
        f.stepsBack += i > 0 && records[i] < records[i - 1] ? 1 : 0;
        ++recordsAt[records[i]];
    }
    const auto [first, last] = std::minmax_element(records.begin(), records.end());
    for (auto r = roundsAt.lower_bound(*first); r != roundsAt.end() && r->first <= *last; ++r)
        recordsAt[r->first] += 0;
    for (const auto& [at, n] : recordsAt) {
        const auto r = roundsAt.find(at);
        const std::size_t expected = r == roundsAt.end() ? 0 : r->second * perRound;
        f.unmatched += n > expected ? n - expected : expected - n;
    }
    return f;
}

int TwoUnitTypesRecordAndSend()
{
    SUnits units;
    units.internalTriggerTimeout = kInternalTriggerTimeout;
    // The QY42 unit reckons its ping's start back from its first datagram
    // by the samples in it: at a low sample rate it dates its pings well
    // before the GEO unit's, which it dates by their data's arrival.
    units.qy42Settings.sampleInterval = kQY42SampleInterval;
    // The unit that answers a round last changes from round to round: the
    // GEO unit's pings come a little late, and every other ping of the QY42
    // unit later still, its start, reckoned back, staying before the GEO
    // unit's arrival of the round before.
    units.geoSettings.whileMakingAPing = [] { std::this_thread::sleep_for(kGeoLate); };
    units.qy42Settings.whileMakingAPing = [ping = 0]() mutable {
        if (++ping % 2 == 0)
            std::this_thread::sleep_for(2 * kGeoLate);
    };
    Checks& check = units.road.check;
    CTelegrams telegrams;
    if (!check(telegrams.Open(), "a listener on 127.0.0.1:" + std::to_string(kTelegramPort)) ||
        !units.Pinging({EUnit::Geo, EUnit::QY42}))
        return check.failures;
    app::CProgram& program = *units.program;
    CByHand& hand = *units.hand;
    CEchoSounder& sounder = *units.sounder;
    const std::vector<unsigned> geoChannels = LineChannels(*units.Unit(EUnit::Geo));
    const std::vector<unsigned> qy42Channels = LineChannels(*units.Unit(EUnit::QY42));
    if (!check.Equal(qy42Channels.size(), 1u, "the QY42 unit's one channel"))
        return check.failures;
    CChannel* qy42 = sounder.GetChannel(int(qy42Channels.front()) - 1);
    // A position feed on the network input port, from before the line on.
    CSocket feed;
    if (!check(feed.Create(CSocket::Udp), "a position feed") || !PositionsFromTheNetwork(hand))
        return check.failures;
    QTimer positions;
    positions.setInterval(kPositionEveryMs);
    QObject::connect(&positions, &QTimer::timeout, [&] {
        feed.SendTo(kPosition, sizeof kPosition - 1, SocketAddress(SocketAddress::kLoopback, kInputPort));
    });
    positions.start();
    // The xtf file lists its side-looking channels when it opens, at the
    // line's first ping: the QY42 unit's, which pings on across the GEO
    // unit's loss.
    if (!EchogramsToPort(hand, program, *qy42) || !NetworkOutputOn(hand, geoChannels) ||
        // The depth datagrams and the xyz lines of the first four channels,
        // and the xtf file.
        !hand.StartLine({1358, 1359, 1360, 1361, 1362, 1363, 1364, 1365, 1519}))
        return check.failures;
    const auto recorded = [&] { return hand.Line().FewestAfter(0); };
    check(WaitFor([&] { return recorded() >= kRoundsOfBoth; }, 240000),
          "rounds of both units recorded: " + std::to_string(recorded()) + " of " + std::to_string(kRoundsOfBoth));
    std::vector<std::string> sent = telegrams.Take();

    units.geoSim->SetFault(CGeoSimulator::Fault::Silent);
    // A loss told by mistake before it went silent, and taken back since,
    // is not this one.
    check(WaitFor([&] { return hand.Showing(LossText(EUnit::Geo)) && units.Unit(EUnit::Geo)->IsLost(); }, 30000),
          "the loss told: \"" + std::string(LossText(EUnit::Geo)) + "\" in the status bar, the unit lost");
    // The GEO unit's last ping may be in the round under way when its loss
    // is told: the telegrams of the loss are those sent from the round
    // after it on.
    const auto roundTold = sounder.GetPingCount();
    const std::string lossTold = LocalHundredths(CFileTime::Now());
    check(WaitFor([&] { return sounder.GetPingCount() > roundTold + 1; }, 30000), "a round after the loss told");
    for (std::string& t : telegrams.Take())
        sent.push_back(std::move(t));
    const std::size_t lossFrom = sent.size();
    const int qy42Pings = qy42->GetPingCount();
    check(WaitFor([&] { return qy42->GetPingCount() >= qy42Pings + kRoundsWhileLost; }, 60000),
          "the QY42 unit pings on: " + std::to_string(qy42->GetPingCount() - qy42Pings) + " pings");
    const fs::path folder = LineFolder(program);
    hand.EndLine();
    positions.stop();
    for (std::string& t : telegrams.Take())
        sent.push_back(std::move(t));

    // The raw file: every channel's pings once, each at a time after its
    // last; the rounds' records in file order, each round at one time.
    const SLine line = hand.Line();
    CheckNothingInvented(check, line);
    const SProducts products = ReadProducts(folder);
    check.Equal(products.skipped, 0u, "bytes of the line's files that are no whole datagram, xyz line or xtf record");
    std::size_t sampleSteps = 0;
    std::set<FileTime> roundTimes;
    for (std::size_t i = 0; i < products.sampleTimes.size(); ++i) {
        roundTimes.insert(products.sampleTimes[i]);
        sampleSteps += i > 0 && products.sampleTimes[i] < products.sampleTimes[i - 1] ? 1 : 0;
    }
    check.Equal(sampleSteps, 0u, "\"RAW0\" datagrams at a time before the one before them");
    // The depth datagrams: one a round, at the round's time.
    check.AtLeast(products.depthTimes.size(), kRoundsOfBoth, "\"DEP0\" datagrams");
    std::size_t depthNotAfter = 0;
    for (std::size_t i = 1; i < products.depthTimes.size(); ++i)
        depthNotAfter += products.depthTimes[i] <= products.depthTimes[i - 1] ? 1 : 0;
    check.Equal(depthNotAfter, 0u, "\"DEP0\" datagrams at a time not after the one before them");
    check(std::set<FileTime>(products.depthTimes.begin(), products.depthTimes.end()) == roundTimes,
          "the \"DEP0\" datagrams' times are the rounds' times of the \"RAW0\" datagrams: " +
              std::to_string(products.depthTimes.size()) + " and " + std::to_string(roundTimes.size()));
    // The txt rows: one of each channel a round, in time order.
    const std::size_t channels = geoChannels.size() + qy42Channels.size();
    check.Equal(products.rows.size(), channels * products.depthTimes.size(), "txt depth rows");
    std::vector<std::tuple<std::string, std::string, std::string, int>> rowDays;
    std::vector<int> rowTimes;
    for (const auto& row : products.rows) {
        rowDays.emplace_back(row.date.substr(4, 4), row.date.substr(2, 2), row.date.substr(0, 2), Hundredths(row.time));
        rowTimes.push_back(Hundredths(row.time));
    }
    check(std::is_sorted(rowDays.begin(), rowDays.end()), "txt depth rows in time order");

    // The xyz lines: one of each of the first four channels a round, at the
    // round's time, in time order, across the loss.
    const std::size_t xyzChannels = std::min<std::size_t>(channels, 4);
    const std::vector<FileTime> rounds(roundTimes.begin(), roundTimes.end());
    check.Equal(products.xyzFiles, 1u, "xyz files");
    check.AtLeast(products.xyzTimes.size(), xyzChannels * kRoundsOfBoth, "xyz lines");
    const SFollowed xyz = Follow(products.xyzTimes, rounds, xyzChannels);
    check.Equal(xyz.stepsBack, 0u, "xyz lines at a time before the one before them");
    check.Equal(xyz.unmatched, 0u, "xyz lines more or fewer than a channel's a round at the rounds' times");
    check(!products.xyzTimes.empty() && products.xyzTimes.back() > lossTold, "xyz lines after the loss");
    // The xtf ping records: the QY42 unit's side-looking channel, one a
    // round it pinged in, at the round's time, in time order, across the
    // loss.
    std::vector<FileTime> qy42Rounds;
    for (std::size_t i = 0; i < products.sampleTimes.size(); ++i)
        if (products.sampleChannels[i] == qy42Channels.front())
            qy42Rounds.push_back(products.sampleTimes[i]);
    check(products.xtfChannels == std::vector<int>{1}, "one xtf file with the one side-looking channel");
    check.AtLeast(products.xtfTimes.size(), kRoundsOfBoth, "xtf ping records");
    const SFollowed xtf = Follow(products.xtfTimes, qy42Rounds, 1);
    check.Equal(xtf.stepsBack, 0u, "xtf ping records at a time before the one before them");
    check.Equal(xtf.unmatched, 0u, "xtf ping records more or fewer than one a round at the rounds' times");
    check(!products.xtfTimes.empty() && products.xtfTimes.back() > lossTold, "xtf ping records after the loss");

    // The telegrams: the ping telegram "$," and the depth telegrams "Dn,"
    // in time order; none of the lost channels' last ping while the GEO
    // unit is lost.
    std::vector<int> pingTimes;
    std::map<std::string, std::vector<int>> depthTimes;
    std::size_t lostDepths = 0, lostInPing = 0, pingsWhileLost = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const std::vector<std::string> f = Fields(sent[i]);
        if (f.size() < 2)
            continue;
        if (f[0] == "$") {
            pingTimes.push_back(Hundredths(f[1]));
            if (i >= lossFrom) {
                ++pingsWhileLost;
                for (unsigned c : geoChannels)
                    if (c <= 4 && f.size() > 2 * c && f[2 * c] != "99999")
                        ++lostInPing;
            }
        } else if (f[0].size() == 2 && f[0][0] == 'D') {
            depthTimes[f[0]].push_back(Hundredths(f[1]));
            lostDepths += i >= lossFrom ? 1 : 0;
        }
    }
    check.AtLeast(pingTimes.size(), products.depthTimes.size() / 2, "ping telegrams");
    check.Equal(StepsBack(pingTimes), 0u, "ping telegrams at a time before the one before them");
    check(!depthTimes.empty(), "depth telegrams of the GEO unit's channels");
    for (const auto& [tag, times] : depthTimes)
        check.Equal(StepsBack(times), 0u, tag + " telegrams at a time before the one before them");
    check.AtLeast(pingsWhileLost, std::size_t(kRoundsWhileLost / 2), "ping telegrams while the GEO unit is lost");
    check.Equal(lostInPing, 0u, "depths of the lost GEO unit's channels in the ping telegrams while it is lost");
    check.Equal(lostDepths, 0u, "depth telegrams of the lost GEO unit's channels while it is lost");
    units.road.Stop(program);
    return check.failures;
}

// Fragments out of the HXU unit's pings, each passing one ping over.
constexpr int kPassedOver = 3;

int HxuPassesAPingOverBesideAGeo()
{
    SUnits units;
    // The shortest time a ping may take to start: a fragment out of the
    // ping that comes ahead of it is past it.
    units.internalTriggerTimeout = 1;
    Checks& check = units.road.check;
    if (!units.Up(EUnit::Geo, EUnit::Hxu))
        return check.failures;
    app::CProgram& program = *units.program;
    const std::vector<unsigned> geoChannels = LineChannels(*units.Unit(EUnit::Geo));
    const std::vector<unsigned> hxuChannels = LineChannels(*units.Unit(EUnit::Hxu));
    for (int i = 0; i < kPassedOver; ++i) {
        units.hxuSim->SetFault(CHxuSimulator::Fault::StrayFragment);
        // The fault is taken by the next ping; the one after it is whole.
        const std::uint64_t pings = units.hxuSim->GetPings();
        check(WaitFor([&] { return units.hxuSim->GetPings() >= pings + 2; }, 20000),
              "the HXU simulator pings on after a fragment out of its ping");
    }
    units.hand->PingsAfter(CFileTime::Now(), "pings of every channel after the last ping passed over");
    units.hand->EndLine();

    // Each round of the line by its time: the channels that recorded a ping
    // in it.
    const SLine line = units.hand->Line();
    CheckNothingInvented(check, line);
    std::map<FileTime, std::set<unsigned>> rounds;
    for (const auto& [channel, times] : line.pings)
        for (FileTime t : times)
            rounds[t].insert(channel);
    std::size_t geoAlone = 0;
    const auto all = [](const std::set<unsigned>& in, const std::vector<unsigned>& of) {
        return std::all_of(of.begin(), of.end(), [&](unsigned c) { return in.count(c) > 0; });
    };
    const auto none = [](const std::set<unsigned>& in, const std::vector<unsigned>& of) {
        return std::none_of(of.begin(), of.end(), [&](unsigned c) { return in.count(c) > 0; });
    };
    for (const auto& [time, in] : rounds)
        geoAlone += all(in, geoChannels) && none(in, hxuChannels) ? 1 : 0;
    check.AtLeast(geoAlone, std::size_t(kPassedOver),
                  "rounds whose GEO ping is recorded while the HXU unit passed its ping over");
    units.road.Stop(program);
    return check.failures;
}

}  // namespace

TEST(LostUnitRoads, TwoUnitTypesRecordAndSendEachRoundAtOneTimeThatNeverGoesBack)
{
    nettest::RunNamespaceTest([] { return TwoUnitTypesRecordAndSend(); });
}

TEST(LostUnitRoads, AnHxuPingPassedOverHalfWayLeavesTheGeoPingOfItsRoundRecorded)
{
    nettest::RunNamespaceTest([] { return HxuPassesAPingOverBesideAGeo(); });
}
