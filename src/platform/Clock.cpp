#include "Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class TSteadyClock final : public TClock {
public:
    uint64_t TickMs() override
    {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(uint32_t milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

TSteadyClock systemClock;
std::atomic<TClock*> currentClock{&systemClock};

}  // namespace

int64_t TClock::UnixSeconds()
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

TScopedClockOverride::TScopedClockOverride(TClock& clock) : FPrevious(currentClock.exchange(&clock)) {}

TScopedClockOverride::~TScopedClockOverride()
{
    currentClock.store(FPrevious);
}
