#pragma once

#include <QString>

#include <cstdint>

class TProcessWatch;

// Both waits go by the program's clock (platform/Clock.h) and look again every pollMs.

// True once the process has ended; false when limitMs passed first.
bool WaitForProcessEnd(const TProcessWatch& process, uint32_t limitMs, uint32_t pollMs);

enum TReadiness : int {
    rdReady,     // the event was set
    rdEnded,     // the process ended without setting it
    rdTimedOut,  // neither within the limit
};

// Waits for the named event (its name without "Local\") to be set by the process, or for the
// process to end. An event set just before the process ended still counts as ready.
TReadiness WaitForReadiness(const QString& eventName, const TProcessWatch& process, uint32_t limitMs, uint32_t pollMs);
