/*
 * Tracks a process through a Linux process file descriptor, falling back to the bare id with kill
 * when no handle can be opened.
 */
#include "ProcessWatch.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Called directly: some C libraries declare these calls in a way C++ cannot link against.
int OpenProcessHandle(pid_t processId)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, processId, 0));
}

int SignalProcessHandle(int handle, int signalNumber)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, handle, signalNumber, nullptr, 0));
}

}  // namespace

TProcessWatch::TProcessWatch(qint64 processId) : FProcessId(processId)
{
    // A non-positive id is never signalled, since kill treats 0 and negative ids as groups of
    // processes.
    if (processId <= 0)
        return;
    FHandle = OpenProcessHandle(static_cast<pid_t>(processId));
    // ESRCH means the process was already gone, so it counts as ended and is never signalled.
    FGoneAtStart = FHandle < 0 && errno == ESRCH;
}

TProcessWatch::~TProcessWatch()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

bool TProcessWatch::Ended() const
{
    if (FGoneAtStart || FProcessId <= 0)
        return true;
    if (FHandle >= 0) {
        pollfd watched{FHandle, POLLIN, 0};
        // The process handle becomes readable once the process exits; a zero timeout makes this a
        // check, not a wait.
        return ::poll(&watched, 1, 0) > 0;
    }
    // Kernels without process handles: the id alone, which cannot tell an unreaped process.
    return ::kill(static_cast<pid_t>(FProcessId), 0) != 0 && errno == ESRCH;
}

void TProcessWatch::RequestEnd() const
{
    Send(SIGTERM);
}

void TProcessWatch::ForceEnd() const
{
    Send(SIGKILL);
}

void TProcessWatch::Send(int signalNumber) const
{
    if (FGoneAtStart || FProcessId <= 0)
        return;
    if (FHandle >= 0)
        SignalProcessHandle(FHandle, signalNumber);
    else
        ::kill(static_cast<pid_t>(FProcessId), signalNumber);
}

void KillThisProcess()
{
    ::raise(SIGKILL);
    // SIGKILL cannot be caught; abort only keeps the no-return promise should raise come back.
    std::abort();
}
