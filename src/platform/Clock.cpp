/*
 * Holds the program's clock behind one global atomic pointer: the free functions forward to
 * whichever clock is current, a steady_clock by default. TScopedClockOverride swaps in a test
 * clock and puts the previous one back when it is destroyed.
 */
#include "Clock.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class TSteadyClock final : public TClock {
public:
    uint64_t TickMs() override
    {
        using namespace std::chrono;
        // The steady clock's epoch is arbitrary, so its ticks only mean something as differences.
        return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(uint32_t milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

TSteadyClock systemClock;
// The acquire loads pair with the exchange and store, so a clock put in place on one thread is
// seen fully built on the others.
std::atomic<TClock*> currentClock{&systemClock};

}  // namespace

int64_t TClock::UnixSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void TClock::WaitUntil(QWaitCondition& condition, QMutex& lock, uint64_t deadline)
{
    // A deadline already reached returns at once with the lock still held; otherwise it waits for
    // the rest, so deadline 1500 at tick 1200 waits up to 300 ms.
    const uint64_t now = TickMs();
    if (now < deadline)
        condition.wait(&lock, QDeadlineTimer(static_cast<qint64>(deadline - now), Qt::PreciseTimer));
}

void WaitUntilTick(QWaitCondition& condition, QMutex& lock, uint64_t deadline)
{
    currentClock.load(std::memory_order_acquire)->WaitUntil(condition, lock, deadline);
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

// Keeps the previous clock so that overrides nested on one thread unwind in reverse order.
TScopedClockOverride::TScopedClockOverride(TClock& clock) : FPrevious(currentClock.exchange(&clock)) {}

TScopedClockOverride::~TScopedClockOverride()
{
    currentClock.store(FPrevious);
}
