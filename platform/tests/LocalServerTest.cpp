// Components in a server process of their own: creation through the
// classes hive, calls and their arguments on the wire, the stream hand-over,
// and a server that refuses, dies, dawdles or answers nonsense, none of
// which leaves a caller waiting longer than the time-out.
#include "platform/LocalServer.h"
#include "platform/TempHives.h"
#include "platform/tests/LocalServerPeer.h"
#include "testsupport/Wait.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Client proxy for the peer's interface. Take is sent over the connection as call slot 3 with its
// arguments, which is why the server's log lines read "slot 3".
class CPeerProxy final : public TLocalServerProxy<ILocalServerPeer>
{
public:
    using TLocalServerProxy::TLocalServerProxy;
    HRESULT Take(const VARIANT* args, ULONG count) override { return Connection().Call(3, args, count); }
};

// Registered by the fixture for the peer's interface id. A local-server creation for that id
// builds its proxy here, around the connection that reaches the new server.
IUnknown* MakePeerProxy(std::shared_ptr<CLocalServerConnection> connection)
{
    return static_cast<ILocalServerPeer*>(new CPeerProxy(std::move(connection), IID_ILocalServerPeer));
}

// Reads the whole file into a string. A log that does not exist yet reads as empty, so LogHas just
// goes on waiting.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets a log of its own, named by process id and test name. The peer server writes to it
// and the test reads it, and it is removed both before and after the test.
class LocalServer : public ::testing::Test
{
protected:
    LocalServer()
    {
        CoRegisterInterfaceProxy(IID_ILocalServerPeer, MakePeerProxy);
        log = fs::temp_directory_path() / ("zv-localserver-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A log left by an earlier run would let LogHas match old lines.
        fs::remove(log);
    }
    ~LocalServer() override { fs::remove(log); }

    // The peer's path and the log path are each quoted, so a space in either survives the split of
    // the command line. Extra options are appended as they stand.
    void Register(const std::string& options = {})
    {
        const std::string line = QuoteCommandLineWord(LOCALSERVER_PEER_PATH) + " --log " +
                                 QuoteCommandLineWord(log.string()) + (options.empty() ? "" : " " + options);
        ASSERT_EQ(RegisterLocalServer(CLSID_LocalServerPeer, "Local server peer", line), S_OK);
    }

    // p starts out null, so a failed creation hands back null, which callers assert against.
    ILocalServerPeer* Create(HRESULT expected = S_OK)
    {
        void* p = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_LocalServerPeer, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalServerPeer, &p),
                  expected);
        return static_cast<ILocalServerPeer*>(p);
    }

    // The server writes its log on its own schedule, so this polls through WaitUntil rather than
    // reading once.
    bool LogHas(const std::string& text)
    {
        return zv::test::WaitUntil([&] { return ReadFile(log).find(text) != std::string::npos; });
    }

    // Does not wait: it is called after Create has returned. The digits after "started " are
    // parsed, so "started 4321" gives 4321, and atoi stops at the first non-digit. If the line is
    // not there yet, the result is 0.
    pid_t ServerPid()
    {
        const std::string text = ReadFile(log);
        const auto at = text.find("started ");
        return at == std::string::npos ? 0 : static_cast<pid_t>(std::atoi(text.c_str() + at + 8));
    }

    CTempHives hives;
    fs::path log;
};

// Seven arguments cover a double, the largest unsigned short, a negative long, a string, a null
// string, a three-element double array and an empty one. The server logs each by its VT number, so
// 8197 is VT_ARRAY | VT_R8 (8192 + 5).
TEST_F(LocalServer, CallsCarryTheirArgumentsAndTheServerEndsWithItsObject)
{
    Register();
    ILocalServerPeer* peer = Create();
    ASSERT_NE(peer, nullptr);

    VARIANT args[7];
    args[0].vt = VT_R8;
    args[0].dblVal = -45.25;
    args[1].vt = VT_UI2;
    args[1].uiVal = 65535;
    args[2].vt = VT_I4;
    args[2].lVal = -7;
    args[3].vt = VT_BSTR;
    args[3].bstrVal = SysAllocString("T38 38 kHz");
    args[4].vt = VT_BSTR;
    args[4].bstrVal = nullptr;
    args[5].vt = VT_ARRAY | VT_R8;
    args[5].parray = SafeArrayCreateVector(VT_R8, 0, 3);
    void* data = nullptr;
    // The array stays locked across the call. It is unlocked again before VariantClear, which
    // frees it along with the string.
    ASSERT_EQ(SafeArrayAccessData(args[5].parray, &data), S_OK);
    static_cast<double*>(data)[0] = 1.5;
    static_cast<double*>(data)[1] = -0.1;
    static_cast<double*>(data)[2] = 1e-300;
    args[6].vt = VT_ARRAY | VT_R8;
    args[6].parray = SafeArrayCreateVector(VT_R8, 0, 0);
    // The server answers with the number of arguments it received.
    EXPECT_EQ(peer->Take(args, 7), 7) << "the server's own result comes back";
    EXPECT_EQ(SafeArrayUnaccessData(args[5].parray), S_OK);
    for (VARIANT& v : args)
        EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_TRUE(LogHas("slot 3: VT 5 -45.25 | VT 18 65535 | VT 3 -7 | VT 8 'T38 38 kHz' | VT 8 null | "
                       "VT 8197 [0] 1.5 -0.10000000000000001 1e-300 | VT 8197 [0]\n"))
        << ReadFile(log);

    // Zero means this was the last reference.
    EXPECT_EQ(peer->Release(), 0u);
    EXPECT_TRUE(LogHas("ended")) << "released, the object's server ends";
}

// A proxy marshalled into a stream is unmarshalled once, and the stream keeps the object's server
// alive in between.
TEST_F(LocalServer, TheStreamHandsTheProxyOverOnce)
{
    Register();
    ILocalServerPeer* peer = Create();
    ASSERT_NE(peer, nullptr);
    IStream* stream = nullptr;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_ILocalServerPeer, peer, &stream), S_OK);
    peer->Release();  // the stream keeps the object alive

    ILocalServerPeer* other = nullptr;
    // The call consumes the stream, so the stream is not touched afterwards.
    ASSERT_EQ(CoGetInterfaceAndReleaseStream(stream, IID_ILocalServerPeer, reinterpret_cast<void**>(&other)), S_OK);
    ASSERT_NE(other, nullptr);
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = 1;
    EXPECT_EQ(other->Take(&v, 1), 1);
    other->Release();
    EXPECT_TRUE(LogHas("ended"));

    // Asked for an interface it does not hold, the stream is used up all
    // the same: its reference goes and the server with it.
    fs::remove(log);
    // The log was just removed, so the "ended" looked for below can only come from this second
    // server.
    peer = Create();
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_ILocalServerPeer, peer, &stream), S_OK);
    peer->Release();
    // A non-null start value shows that the failing call writes null rather than leaving p as it
    // was.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoGetInterfaceAndReleaseStream(stream, IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(LogHas("ended"));
}

// Each way creation can fail maps to its own HRESULT, and p comes back null every time.
TEST_F(LocalServer, CreationFailuresNameTheirCause)
{
    void* p = reinterpret_cast<void*>(1);
    // Nothing is registered yet in this test, so the class has no entry at all.
    EXPECT_EQ(CoCreateInstance(CLSID_LocalServerPeer, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalServerPeer, &p),
              REGDB_E_CLASSNOTREG)
        << "no entry";
    EXPECT_EQ(p, nullptr);

    // All the rows register under the same class id, each one replacing the command line of the
    // one before. An all-blank line counts as unregistered, while a missing program and one that
    // exits without serving both count as an execution failure.
    const struct
    {
        const char* legend;
        std::string commandLine;
        IID iid;
        HRESULT expected;
    } rows[] = {
        {"a program that is not there", "/nonexistent/zvcalib --log x", IID_ILocalServerPeer, CO_E_SERVER_EXEC_FAILURE},
        {"a program that ends without serving", "/bin/true", IID_ILocalServerPeer, CO_E_SERVER_EXEC_FAILURE},
        {"an empty command line", "   ", IID_ILocalServerPeer, REGDB_E_CLASSNOTREG},
        {"an interface without a proxy starts nothing",
         QuoteCommandLineWord(LOCALSERVER_PEER_PATH) + " --log " + log.string(), IID_IClassFactory, E_NOINTERFACE},
        {"a server that refuses its object",
         QuoteCommandLineWord(LOCALSERVER_PEER_PATH) + " --refuse --log " + log.string(), IID_ILocalServerPeer,
         E_OUTOFMEMORY},
    };
    for (const auto& row : rows) {
        // Re-registering overwrites the previous row's command line.
        ASSERT_EQ(RegisterLocalServer(CLSID_LocalServerPeer, "peer", row.commandLine), S_OK);
        p = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(CLSID_LocalServerPeer, nullptr, CLSCTX_LOCAL_SERVER, row.iid, &p), row.expected)
            << row.legend;
        EXPECT_EQ(p, nullptr) << row.legend;
        // This row's command line points at the fixture's log. That the log is absent shows no
        // server was started for an interface without a proxy.
        if (row.iid == IID_IClassFactory) {
            EXPECT_FALSE(fs::exists(log)) << row.legend;
        }
    }

    // A non-null outer unknown that does nothing. Its being non-null is what asks for aggregation.
    struct COuter final : IUnknown
    {
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
    } outer;
    // The refusing server of the last row may have written the log, and it must be absent for the
    // check below.
    fs::remove(log);
    Register();
    EXPECT_EQ(CoCreateInstance(CLSID_LocalServerPeer, &outer, CLSCTX_LOCAL_SERVER, IID_ILocalServerPeer, &p),
              CLASS_E_NOAGGREGATION);
    EXPECT_FALSE(fs::exists(log)) << "nothing is started for an aggregate";
}

// The server exits at its second call. The first call is answered, and every call from then on
// reports the connection gone.
TEST_F(LocalServer, AServerThatDiesIsAnErrorAndLaterCallsFailAtOnce)
{
    Register("--exit-at 2");
    ILocalServerPeer* peer = Create();
    ASSERT_NE(peer, nullptr);
    VARIANT v;
    v.vt = VT_I4;
    EXPECT_EQ(peer->Take(&v, 1), 1);
    EXPECT_EQ(peer->Take(&v, 1), RPC_E_DISCONNECTED);
    // That it fails without a word to the server is shown on the
    // connection itself (LocalServerAnswers).
    EXPECT_EQ(peer->Take(&v, 1), RPC_E_DISCONNECTED);
    peer->Release();
}

// The server's pid is read before the call, so that after the proxy is released the test can check
// the process is gone.
TEST_F(LocalServer, ASlowServerTimesOutAndIsEndedWithItsProxy)
{
    Register("--delay-ms 4000");
    ILocalServerPeer* peer = Create();
    ASSERT_NE(peer, nullptr);
    const pid_t server = ServerPid();
    ASSERT_GT(server, 0);
    VARIANT v;
    v.vt = VT_I4;
    // The server answers after 4 s, twice the call's time-out: its answer
    // would be 1.
    EXPECT_EQ(peer->Take(&v, 1), RPC_E_TIMEOUT);
    // A timed-out call ends the connection rather than leaving it open.
    EXPECT_EQ(peer->Take(&v, 1), RPC_E_DISCONNECTED) << "a late answer would be taken for the next one";
    peer->Release();
    // Signal 0 only checks that the process exists. A child not yet reaped would still be found,
    // so failure here means it was ended and reaped.
    EXPECT_NE(::kill(server, 0), 0) << "the server is gone and reaped";
}

// Answers of a server, as bytes, into a connection.
class CBytes final : public ILocalServerTransport
{
public:
    // Stands in for the server. Sends are counted and discarded, and receives hand out the fixed
    // bytes in order.
    explicit CBytes(std::string bytes, int* uses) : m_bytes(std::move(bytes)), m_uses(uses) {}
    bool Send(const std::uint8_t*, std::size_t) override
    {
        ++*m_uses;
        return true;
    }
    long Receive(std::uint8_t* data, std::size_t size, Clock::time_point) override
    {
        ++*m_uses;
        // Gives out at most what is left. With 12 bytes and a request for 4, this returns 4 and
        // advances m_at to 4. Once the bytes are used up it returns 0, which the connection sees
        // as the end of the stream.
        const std::size_t n = std::min(size, m_bytes.size() - m_at);
        std::memcpy(data, m_bytes.data() + m_at, n);
        m_at += n;
        return long(n);
    }

private:
    std::string m_bytes;
    int* m_uses;  // sends and receives
    // Read position in m_bytes.
    std::size_t m_at = 0;
};

// Only a well-formed answer frame leaves the connection up. A short read is treated as
// disconnection, and a malformed frame as an invalid packet.
TEST(LocalServerAnswers, WhatIsNotAnAnswerIsAnErrorAndEndsTheConnection)
{
    using namespace std::string_literals;
    const struct
    {
        const char* legend;
        std::string bytes;
        HRESULT expected;
    } rows[] = {
        {"an answer", "\x08\0\0\0\x04\0\0\0\x05\x40\0\x80"s, static_cast<HRESULT>(0x80004005u)},
        {"nothing at all", ""s, RPC_E_DISCONNECTED},
        {"a length cut short", "\x08\0"s, RPC_E_DISCONNECTED},
        {"a body cut short", "\x08\0\0\0\x04\0\0"s, RPC_E_DISCONNECTED},
        {"a length no frame has", "\xff\xff\xff\xff\x04\0\0\0"s, RPC_E_INVALID_DATAPACKET},
        {"a body too short for a result", "\x04\0\0\0\x04\0\0\0"s, RPC_E_INVALID_DATAPACKET},
        {"a body too long", "\x0c\0\0\0\x04\0\0\0\0\0\0\0\0\0\0\0"s, RPC_E_INVALID_DATAPACKET},
        {"another kind of frame", "\x08\0\0\0\x02\0\0\0\0\0\0\0"s, RPC_E_INVALID_DATAPACKET},
    };
    for (const auto& row : rows) {
        int uses = 0;
        // Each row gets a fresh connection and a fresh counter.
        CLocalServerConnection c(std::make_unique<CBytes>(row.bytes, &uses), 100);
        EXPECT_EQ(c.Call(3, nullptr, 0), row.expected) << row.legend;
        // Only the first row is a proper answer. Its result is whatever the frame carries, passed
        // back as the call's HRESULT.
        const bool connected = row.expected == static_cast<HRESULT>(0x80004005u);
        EXPECT_EQ(c.IsConnected(), connected) << row.legend;
        if (connected)
            continue;
        // A connection that ended fails each later call at once, without a
        // word to the server or a wait for its answer.
        const int before = uses;
        EXPECT_EQ(c.Call(3, nullptr, 0), RPC_E_DISCONNECTED) << row.legend;
        // An unchanged count proves that no Send or Receive was made.
        EXPECT_EQ(uses, before) << row.legend;
    }
}

// Words are split on spaces and tabs, and quotes group a word. An empty quoted word is kept, and
// an all-blank line gives no words. Quoting is added only when a word needs it, and split undoes
// quote.
TEST(LocalServerCommandLine, WordsAndQuotes)
{
    EXPECT_EQ(SplitCommandLine("  /opt/zv/zvcalibsim  --log \"/tmp/a b.log\" x"),
              (std::vector<std::string>{"/opt/zv/zvcalibsim", "--log", "/tmp/a b.log", "x"}));
    // An empty quoted word survives, which is how QuoteCommandLineWord("") comes back as "" in the
    // round trip below.
    EXPECT_EQ(SplitCommandLine("\"\" a"), (std::vector<std::string>{"", "a"}));
    EXPECT_EQ(SplitCommandLine(" \t "), std::vector<std::string>{});
    EXPECT_EQ(QuoteCommandLineWord("/tmp/a b"), "\"/tmp/a b\"");
    EXPECT_EQ(QuoteCommandLineWord("/tmp/ab"), "/tmp/ab");
    EXPECT_EQ(SplitCommandLine(QuoteCommandLineWord("/tmp/a b") + " " + QuoteCommandLineWord("")),
              (std::vector<std::string>{"/tmp/a b", ""}));
}

}  // namespace
