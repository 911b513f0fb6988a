/*
 * Runs a pass's jobs on a QThread while the calling thread polls it every 10 ms, relaying
 * progress, pumping messages and passing a stop request on. The worker publishes the Started and
 * Finished counters with release stores. TStateRelay reads them with acquire loads and turns each
 * increase into Announce and State calls, in file order. A failure is stored in the worker and
 * rethrown on the calling thread after a final catch-up.
 */
#include "BundlePassThread.h"

#include "DownloadStopped.h"

#include <QDeadlineTimer>

namespace {

constexpr int PassWaitSliceMs = 10;

// Reports the worker's progress to the callbacks in order.
class TStateRelay {
public:
    TStateRelay(const TBundlePass& pass, const TBundleCallbacks& callbacks) : FPass(pass), FCallbacks(callbacks) {}

    // Each finished file is reported active before its done state. Example: with nothing reported
    // yet and the worker at started 3, finished 2, files 0 and 1 each get state 1 and then the
    // done state, and file 2 gets state 1.
    void CatchUp(const TBundlePassThread& worker)
    {
        const qsizetype started = worker.Started();
        const qsizetype finished = worker.Finished();
        for (; FDone < finished; ++FDone) {
            AnnounceUpTo(FDone + 1);
            FCallbacks.State(FPass.Paths[FDone], FPass.DoneState);
        }
        AnnounceUpTo(started);
    }

private:
    void AnnounceUpTo(qsizetype count)
    {
        for (; FActive < count; ++FActive) {
            if (FPass.Announce)
                FPass.Announce(FActive);
            FCallbacks.State(FPass.Paths[FActive], zsProcessing);
        }
    }

    const TBundlePass& FPass;
    const TBundleCallbacks& FCallbacks;
    qsizetype FActive = 0;  // files reported active
    qsizetype FDone = 0;    // files reported done
};

// Stops and waits for the worker on every way out, a failing callback included.
class TWorkerGuard {
public:
    explicit TWorkerGuard(TBundlePassThread& worker) : FWorker(worker) {}
    // Waiting here keeps the worker from running on past this scope while its job still uses the
    // pass's references.
    ~TWorkerGuard()
    {
        FWorker.RequestStop();
        FWorker.wait();
    }
    TWorkerGuard(const TWorkerGuard&) = delete;
    TWorkerGuard& operator=(const TWorkerGuard&) = delete;

private:
    TBundlePassThread& FWorker;
};

}  // namespace

void TBundlePassThread::run()
{
    const std::function<bool()> stopRequested = [this] { return FStop.load(std::memory_order_relaxed); };
    try {
        for (qsizetype i = 0; i < FPass.Paths.size(); ++i) {
            CheckNotStopped(stopRequested);
            // Started is raised before the job runs, so a failing job leaves it one above
            // Finished, and the relay's last catch-up reports that file active.
            FStarted.store(i + 1, std::memory_order_release);
            FPass.Job(i, stopRequested);
            FFinished.store(i + 1, std::memory_order_release);
        }
    } catch (...) {
        // Catches everything, EDownloadStopped included, and carries it to the calling thread.
        Failure = std::current_exception();
    }
}

void RunBundlePass(const TBundlePass& pass, const TBundleCallbacks& callbacks)
{
    CheckBundleStop(callbacks);
    TBundlePassThread worker(pass);
    TStateRelay relay(pass, callbacks);
    {
        TWorkerGuard guard(worker);
        worker.start();
        while (!worker.wait(QDeadlineTimer(PassWaitSliceMs))) {
            relay.CatchUp(worker);
            callbacks.State(QString(), zsWaiting);  // a tick: the active row keeps blinking in a long entry
            callbacks.ProcessMessages();
            if (callbacks.StopRequested())
                worker.RequestStop();
        }
    }
    // The counters are final once the thread has ended; this catch-up reports the last slice,
    // including the failing file's state 1 before the rethrow.
    relay.CatchUp(worker);
    if (worker.Failure)
        std::rethrow_exception(worker.Failure);
}
