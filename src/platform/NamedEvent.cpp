/*
 * Maps named events onto POSIX named semaphores: creating opens one with a count of 0, signalling
 * posts once, and waiting takes one post or times out.
 */
#include "NamedEvent.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>

namespace {

QByteArray SemaphoreName(const QString& name)
{
    // Semaphore names need a leading slash: "Ready" becomes "/Ready".
    return '/' + name.toUtf8();
}

}  // namespace

bool SignalNamedEvent(const QString& name)
{
    sem_t* event = ::sem_open(SemaphoreName(name).constData(), 0);
    if (event == SEM_FAILED)
        return false;
    const bool set = ::sem_post(event) == 0;
    ::sem_close(event);
    return set;
}

bool CreateNamedEvent(const QString& name)
{
    sem_t* event = ::sem_open(SemaphoreName(name).constData(), O_CREAT, 0600, 0);
    if (event == SEM_FAILED)
        return false;
    ::sem_close(event);
    return true;
}

bool WaitNamedEvent(const QString& name, int timeoutMs)
{
    sem_t* event = ::sem_open(SemaphoreName(name).constData(), 0);
    if (event == SEM_FAILED)
        return false;
    timespec deadline{};
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    // Carry: 700000000 ns now plus 2500 ms gives 1200000000 ns, so one second moves over, leaving
    // 200000000.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int result;
    // sem_timedwait takes an absolute real-time deadline, so an interrupted wait is retried with
    // the same deadline.
    while ((result = ::sem_timedwait(event, &deadline)) != 0 && errno == EINTR) {
    }
    ::sem_close(event);
    return result == 0;
}

void RemoveNamedEvent(const QString& name)
{
    ::sem_unlink(SemaphoreName(name).constData());
}
