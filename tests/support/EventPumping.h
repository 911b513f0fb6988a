#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

// Processes events until the condition holds or the bound has passed; whether it holds. The bound
// only ends a test that went wrong: a busy machine may take long, a right answer never needs it.
inline bool PumpEventsUntil(const std::function<bool()>& condition, int boundMs = 30000)
{
    const QDeadlineTimer deadline(boundMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Processes events for a while: for what must not happen in that time.
inline void PumpEventsFor(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    } while (!deadline.hasExpired());
}
