// The slots of a unit whose channels take one whole ping at a time, each
// slot the samples of one channel: armed for the samples each expects, they
// wait for the ping's start, take its samples in blocks, and the ping is
// whole once every installed slot has what it expected. The general-purpose
// unit and the ISA card both take their pings so.
//
// What a slot's channel takes of a ping stays in the channel's input until
// the ping is closed; a ping given up, or whole when no one takes it, is
// dropped from there, so that the channel's next ping holds only its own
// samples.
//
// No lock of its own: its owner holds the one that guards its other state.
#pragma once

#include <cstdint>
#include <vector>

class CChannel;

class CWholePingIntake
{
public:
    struct Slot
    {
        CChannel* channel = nullptr;  // null: no channel installed
        bool waiting = false;         // armed, the ping not started
        bool inProgress = false;      // taking the ping's samples
        std::uint32_t expected = 0;
        std::uint32_t received = 0;  // of the ping in hand, in the channel's input
        int blocks = 0;              // blocks taken of the ping
    };

    explicit CWholePingIntake(int slots) : m_slots(static_cast<std::size_t>(slots)) {}

    // A slot's channel (null leaves it empty), its ping forgotten.
    void Install(int slot, CChannel* channel);
    bool IsInstalled(int slot) const { return At(slot).channel != nullptr; }
    Slot& operator[](int slot) { return m_slots[static_cast<std::size_t>(slot)]; }
    const Slot& operator[](int slot) const { return At(slot); }
    int Size() const { return static_cast<int>(m_slots.size()); }

    // Prepares an installed slot's ping record for a ping of the samples
    // expected (0 counts as 1): it waits for the ping's start. What it took
    // of a ping not finished is dropped, as a give-up drops it.
    void Arm(int slot, std::uint32_t expected);
    // The ping has started in an installed slot at now (100 ns units); the
    // first start is the ping's.
    void Begin(int slot, std::uint64_t now);
    // Of count samples for a slot, those that still belong to its ping.
    std::uint32_t Room(int slot, std::uint32_t count) const;
    // A block of n samples taken by a slot.
    void Took(int slot, std::uint32_t n);
    // Every installed slot has started and has all it expected.
    bool Whole() const;
    // Ends the ping, which its channels hold whole now: no slot takes
    // samples any more; its start (0 when none was seen), which is
    // forgotten.
    std::uint64_t Finish();
    // Gives the ping up, dropping what the slots took of it from their
    // channels' input; true when an installed slot waited or took it.
    bool Clear();
    // A whole ping that no one takes: dropped from the installed slots'
    // channels' input.
    void Drop();
    // An installed slot waits for the ping or takes it.
    bool Busy() const;
    // Forgets the ping's start, as a new ping's arming does.
    void ForgetStart() { m_pingStart = 0; }

private:
    const Slot& At(int slot) const { return m_slots[static_cast<std::size_t>(slot)]; }
    // What a slot took of a ping not finished, dropped from its channel.
    static void DropTaken(Slot& s);

    std::vector<Slot> m_slots;
    std::uint64_t m_pingStart = 0;
};
