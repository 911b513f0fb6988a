/*
 * Keeps two process-wide flags in atomics so any thread can set and read them, and ends the
 * process without clean-up.
 */
#include "AppLifetime.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {
std::atomic<bool> terminating{false};
std::atomic<bool> showAllowed{false};
}

void SetApplicationTerminating(bool value)
{
    terminating.store(value);
}

bool ApplicationTerminating()
{
    return terminating.load();
}

void SetMainWindowShowAllowed(bool allowed)
{
    showAllowed.store(allowed);
}

bool MainWindowShowAllowed()
{
    return showAllowed.load();
}

void EndThisProcess(int exitCode)
{
    // fflush(nullptr) flushes every C output stream, because _exit skips atexit handlers and the
    // flushing of stdio buffers.
    std::fflush(nullptr);
    ::_exit(exitCode);
}
