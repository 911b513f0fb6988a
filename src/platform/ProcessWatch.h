#pragma once

#include <QtGlobal>

// Follows a process by its id, whether or not it is a child of this one: whether it has ended,
// and asking it to end. It holds on to the very process it was made for, so an id that the system
// hands to a new process later is never mistaken for it.
class TProcessWatch final {
public:
    explicit TProcessWatch(qint64 processId);
    ~TProcessWatch();
    TProcessWatch(const TProcessWatch&) = delete;
    TProcessWatch& operator=(const TProcessWatch&) = delete;

    // True once the process has ended (one that nobody has reaped yet counts as ended); never blocks.
    bool Ended() const;
    // Asks the process to end; it may clean up first.
    void RequestEnd() const;
    // Ends the process at once.
    void ForceEnd() const;

private:
    void Send(int signalNumber) const;

    qint64 FProcessId;
    int FHandle = -1;
    bool FGoneAtStart = false;
};

// Ends this process at once, exactly as a kill from outside would.
[[noreturn]] void KillThisProcess();
