#pragma once

#include "platform/Clock.h"

#include <atomic>

// A clock that moves only when told to; sleeping moves it forward at once.
class ManualClock final : public TClock {
public:
    explicit ManualClock(uint64_t start = 1000000) : FNow(start) {}
    uint64_t TickMs() override { return FNow.load(); }
    void SleepMs(uint32_t milliseconds) override { FNow += milliseconds; }
    // Waiting moves the clock to the deadline at once, like sleeping.
    void WaitUntil(QWaitCondition&, QMutex&, uint64_t deadline) override
    {
        uint64_t now = FNow.load();
        while (now < deadline && !FNow.compare_exchange_weak(now, deadline)) {
        }
    }
    void Advance(uint64_t milliseconds) { FNow += milliseconds; }
    void Set(uint64_t tick) { FNow = tick; }

private:
    std::atomic<uint64_t> FNow;
};

// Installs a ManualClock for the lifetime of a test.
class ScopedManualClock {
public:
    ManualClock Clock;

private:
    TScopedClockOverride FOverride{Clock};
};
