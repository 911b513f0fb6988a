#pragma once

#include "platform/StopSignals.h"

// What the headless program's exit code tells a script.
enum THeadlessExit : int {
    heDone = 0,  // done, or nothing to do
    heFailure = 1,
    heUsage = 2,  // a wrong command line, or no product of that name
    heServerRejected = 3,  // a server refused the downloads or was cooling down
    heUpdatesAvailable = 10,  // check: files of the product need an update
    heInterrupted = InterruptedExitCode,  // Ctrl-C or SIGTERM
};
