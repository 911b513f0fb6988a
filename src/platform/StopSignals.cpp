/*
 * Installs handlers that count SIGINT and SIGTERM in a lock-free atomic, and ignores SIGPIPE.
 */
#include "StopSignals.h"

#include "AppLifetime.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

std::atomic<int> stopSignals{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the stop handler may only touch lock-free atomics");

void OnStopSignal(int)
{
    // fetch_add returns the previous count: the first signal sees 0 and marks termination, and any
    // later one calls _exit at once.
    if (stopSignals.fetch_add(1) >= 1)
        ::_exit(InterruptedExitCode);
    SetApplicationTerminating(true);
}

}  // namespace

void InstallStopSignals()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    ::sigemptyset(&action.sa_mask);
    // SA_RESTART makes calls cut short by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

int StopSignalCount()
{
    return stopSignals.load();
}
