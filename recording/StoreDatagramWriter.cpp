/*
 * Routes each datagram handed in between pings. A fixed table names the targets of each kind,
 * Write keeps only those of them that are on, and then writes the raw file and the extract under
 * the raw lock and the out file under the out lock. The UDP copy goes out last, once both locks
 * are released, so the send never holds a file lock.
 */
#include "recording/StoreDatagramWriter.h"

#include <array>

namespace zv::recording {

namespace {

struct SRoute
{
    EStoreDatagram kind;
    SDatagramTargets targets;  // raw, extract, out, udp
};

constexpr std::array<SRoute, 4> kRoutes = {{
    {EStoreDatagram::Sentence, {true, true, true, true}},
    {EStoreDatagram::Annotation, {true, true, true, true}},
    {EStoreDatagram::Profile, {true, true, true, true}},
    {EStoreDatagram::DepthTelegram, {true, true, false, true}},
}};

}  // namespace

CStoreDatagramWriter::CStoreDatagramWriter(std::mutex& rawLock, CStoreTarget& raw, CStoreTarget& extract,
                                           std::mutex& outLock, CStoreTarget& out, SendUdp sendUdp)
    : m_rawLock(rawLock), m_raw(raw), m_extract(extract), m_outLock(outLock), m_out(out), m_sendUdp(std::move(sendUdp))
{}

SDatagramTargets CStoreDatagramWriter::Route(EStoreDatagram kind)
{
    for (const SRoute& route : kRoutes)
        if (route.kind == kind)
            return route.targets;
    // A kind missing from the table gets no targets, so Write sends it nowhere.
    return {};
}

void CStoreDatagramWriter::Write(EStoreDatagram kind, const CFramedDatagram& datagram, const SDatagramTargets& on)
{
    // Example: a depth telegram with every target on yields {raw, extract, udp}, and the out file
    // is skipped.
    const SDatagramTargets to = Route(kind) & on;
    if (to.raw || to.extract) {
        std::lock_guard lock(m_rawLock);
        // Both calls share one hold of the raw lock, so no other datagram can come between the raw
        // file and the extract.
        m_raw.WriteOrHold(to.raw, datagram.Framed());
        m_extract.WriteOrHold(to.extract, datagram.Framed());
    }
    if (to.out) {
        std::lock_guard lock(m_outLock);
        m_out.WriteOrHold(true, datagram.Framed());
    }
    if (to.udp)
        m_sendUdp(datagram.Body());
}

}  // namespace zv::recording
