// The recorder's one writer of the datagrams it is handed between pings:
// each kind names the targets it goes to, and a datagram goes to those of
// them that are on. Sentences, annotations and profiles go to the raw file,
// the replay extract, the out file and the UDP copy; the depth telegram to
// the raw file, the extract and the UDP copy, never the out file, whose
// depths are its own "DEP0" datagrams.
//
// Threads: any. The raw lock covers the raw file and the extract, the out
// lock the out file; each is held for the whole datagram, and the UDP copy
// goes out after them.
#pragma once

#include "recording/DatagramWriter.h"
#include "recording/StoreTarget.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

namespace zv::recording {

enum class EStoreDatagram { Sentence, Annotation, Profile, DepthTelegram };

// The targets of the datagram stream: those that are on, or those a kind
// goes to.
struct SDatagramTargets
{
    bool raw = false, extract = false, out = false, udp = false;

    SDatagramTargets operator&(const SDatagramTargets& o) const
    {
        return {raw && o.raw, extract && o.extract, out && o.out, udp && o.udp};
    }
    bool Any() const { return raw || extract || out || udp; }
};

class CStoreDatagramWriter
{
public:
    using SendUdp = std::function<void(std::span<const std::uint8_t> body)>;

    CStoreDatagramWriter(std::mutex& rawLock, CStoreTarget& raw, CStoreTarget& extract, std::mutex& outLock,
                         CStoreTarget& out, SendUdp sendUdp);

    static SDatagramTargets Route(EStoreDatagram kind);
    // Whether any target the kind goes to is on: a datagram nothing takes
    // need not even be made.
    static bool Takes(EStoreDatagram kind, const SDatagramTargets& on) { return (Route(kind) & on).Any(); }
    // To the kind's targets that are on; the extract and the out file hold
    // it until their first ping opens them.
    void Write(EStoreDatagram kind, const CFramedDatagram& datagram, const SDatagramTargets& on);

private:
    std::mutex& m_rawLock;
    CStoreTarget& m_raw;
    CStoreTarget& m_extract;
    std::mutex& m_outLock;
    CStoreTarget& m_out;
    const SendUdp m_sendUdp;
};

}  // namespace zv::recording
