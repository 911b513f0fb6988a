#include "Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class SteadyClock final : public Clock {
public:
    uint64_t TickMs() override
    {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(uint32_t milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

SteadyClock systemClock;
std::atomic<Clock*> currentClock{&systemClock};

}  // namespace

int64_t Clock::UnixSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

int64_t UnixTimeSeconds()
{
    return currentClock.load(std::memory_order_acquire)->UnixSeconds();
}

uint64_t TickMs()
{
    return currentClock.load(std::memory_order_acquire)->TickMs();
}

void SleepMs(uint32_t milliseconds)
{
    currentClock.load(std::memory_order_acquire)->SleepMs(milliseconds);
}

ScopedClockOverride::ScopedClockOverride(Clock& clock) : FPrevious(currentClock.exchange(&clock)) {}

ScopedClockOverride::~ScopedClockOverride()
{
    currentClock.store(FPrevious);
}
