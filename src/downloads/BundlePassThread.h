#pragma once

#include "BundleProgress.h"

#include <QStringList>
#include <QThread>

#include <atomic>
#include <exception>
#include <functional>

// One pass of a full ZIP run over its files: a job per file, run in order on a thread of its own,
// so that a large file does not hold up the window. The job asks the stop query between pieces of
// its work and raises EDownloadStopped when it answers true.
struct TBundlePass {
    QStringList Paths;
    TZipState DoneState = zsExtracted;
    // Called on the calling thread as each file becomes active, before its state 1; may be empty.
    std::function<void(qsizetype index)> Announce;
    std::function<void(qsizetype index, const std::function<bool()>& stopRequested)> Job;
};

// The worker of a pass. Its outcome fields are read after the thread has finished.
class TBundlePassThread final : public QThread {
public:
    explicit TBundlePassThread(const TBundlePass& pass) : FPass(pass) {}

    void RequestStop() { FStop = true; }
    qsizetype Started() const { return FStarted.load(std::memory_order_acquire); }
    qsizetype Finished() const { return FFinished.load(std::memory_order_acquire); }

    std::exception_ptr Failure;  // empty when every job succeeded

protected:
    void run() override;

private:
    const TBundlePass& FPass;
    std::atomic<bool> FStop{false};
    std::atomic<qsizetype> FStarted{0};
    std::atomic<qsizetype> FFinished{0};
};

// Runs the pass while the calling thread processes messages every few milliseconds and passes the
// user's stop on. Each file's states reach the callbacks in order, 1 and then the pass's done
// state, however fast the worker runs ahead; a failure is raised here after the failing file was
// reported active, so the front end knows which row failed.
void RunBundlePass(const TBundlePass& pass, const TBundleCallbacks& callbacks);
