/*
 * Polls a process and a named event against the program's clock, sleeping pollMs between looks.
 * Each loop checks its condition before the deadline, so a condition that is already true returns
 * at once, even with limitMs 0.
 */
#include "HelperWaits.h"

#include "platform/Clock.h"
#include "platform/NamedEvent.h"
#include "platform/ProcessWatch.h"

bool WaitForProcessEnd(const TProcessWatch& process, uint32_t limitMs, uint32_t pollMs)
{
    const uint64_t start = TickMs();
    for (;;) {
        if (process.Ended())
            return true;
        if (TickMs() - start >= limitMs)
            return false;
        SleepMs(pollMs);
    }
}

TReadiness WaitForReadiness(const QString& eventName, const TProcessWatch& process, uint32_t limitMs, uint32_t pollMs)
{
    const uint64_t start = TickMs();
    for (;;) {
        if (WaitNamedEvent(eventName, 0))
            return rdReady;
        // The event is checked once more after the end is seen, because the build may set it and
        // end between the first look and this check.
        if (process.Ended())
            return WaitNamedEvent(eventName, 0) ? rdReady : rdEnded;
        if (TickMs() - start >= limitMs)
            return rdTimedOut;
        SleepMs(pollMs);
    }
}
