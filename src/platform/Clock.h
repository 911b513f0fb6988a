#pragma once

#include <cstdint>

// The one monotonic millisecond clock of the program. Time-driven logic reads it through
// TickMs and waits through SleepMs, so tests can put a clock of their own in its place.
class TClock {
public:
    virtual ~TClock() = default;
    virtual uint64_t TickMs() = 0;
    virtual void SleepMs(uint32_t milliseconds) = 0;
    // Wall-clock time in seconds since 1970 (UTC).
    virtual int64_t UnixSeconds();
};

uint64_t TickMs();
void SleepMs(uint32_t milliseconds);
int64_t UnixTimeSeconds();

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
