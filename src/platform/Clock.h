#pragma once

#include <cstdint>

class QMutex;
class QWaitCondition;

// The one monotonic millisecond clock of the program. Time-driven logic reads it through
// TickMs and waits through SleepMs, so tests can put a clock of their own in its place.
class TClock {
public:
    virtual ~TClock() = default;
    virtual uint64_t TickMs() = 0;
    virtual void SleepMs(uint32_t milliseconds) = 0;
    // Wall-clock time in seconds since 1970 (UTC).
    virtual int64_t UnixSeconds();
    // Waits on the condition, whose lock the caller holds, until it is woken or this clock reaches
    // the deadline tick; holds the lock again on return.
    virtual void WaitUntil(QWaitCondition& condition, QMutex& lock, uint64_t deadline);
};

uint64_t TickMs();
void SleepMs(uint32_t milliseconds);
int64_t UnixTimeSeconds();
void WaitUntilTick(QWaitCondition& condition, QMutex& lock, uint64_t deadline);

// Puts another clock in place for its lifetime (tests); not nestable across threads.
class TScopedClockOverride final {
public:
    explicit TScopedClockOverride(TClock& clock);
    ~TScopedClockOverride();
    TScopedClockOverride(const TScopedClockOverride&) = delete;
    TScopedClockOverride& operator=(const TScopedClockOverride&) = delete;

private:
    TClock* FPrevious;
};
