/*
 * Downloads the full ZIP archive with one TFileDownload worker thread. A polling loop on the
 * calling thread relays status, progress and state through the callbacks and passes a stop request
 * on to the worker. TWorkerStopper terminates and joins the worker before the function goes on,
 * whether the loop ends normally or a callback throws.
 */
#include "BundleDownload.h"

#include "DownloadRate.h"
#include "ParallelDownloads.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "shell/UiLanguages.h"

namespace {

constexpr uint32_t ArchiveTimeoutMs = 30000;
constexpr int PollMs = 20;

// Stops and waits for the worker on every way out, a failing callback included.
class TWorkerStopper {
public:
    explicit TWorkerStopper(TFileDownload& worker) : FWorker(worker) {}
    ~TWorkerStopper()
    {
        FWorker.Terminate();
        FWorker.wait();
    }
    TWorkerStopper(const TWorkerStopper&) = delete;
    TWorkerStopper& operator=(const TWorkerStopper&) = delete;

private:
    TFileDownload& FWorker;
};

}  // namespace

void DownloadBundleArchive(const TBundleArchive& archive, const TBundleCallbacks& callbacks)
{
    // The path ends in ".zip" and comes with size and checksum: a broken transfer resumes from
    // the part file within this run's repetitions.
    TFileDownload worker(archive.Host, archive.Url, archive.Destination, ArchiveTimeoutMs, archive.Size, archive.Hash);
    worker.SetRequiredSha256(archive.Sha256);
    {
        const TWorkerStopper stopper(worker);
        // The start tick feeds the average rate shown in the status.
        const uint64_t startTick = TickMs();
        callbacks.Progress(0);
        worker.start();
        while (!worker.isFinished()) {
            // Terminate is called on every poll while a stop is requested; the loop still waits
            // for the worker to finish.
            if (callbacks.StopRequested())
                worker.Terminate();
            int64_t received = 0;
            int64_t expected = -1;
            worker.GetProgress(received, expected);
            // The status is not updated once a stop is requested, so the last text stays shown.
            if (!callbacks.StopRequested()) {
                const int wait = worker.RetryWaitSeconds;
                callbacks.Status(wait < 1 ? Translate(QStringLiteral("Full ZIP | ")) + SimpleRateText(startTick, archive.Size, received)
                                          : Translate(QStringLiteral("Retrying full ZIP in %d sec..."))
                                                .replace(QLatin1String("%d"), QString::number(wait)));
            }
            // The bar moves only once the expected size is known: 50 of 200 bytes gives a quarter
            // of BundleProgressMaximum.
            if (expected > 0)
                callbacks.Progress(static_cast<int>(qRound64(static_cast<double>(received) * BundleProgressMaximum / expected)));
            callbacks.State(QString(), zsWaiting);
            callbacks.ProcessMessages();
            // No pause after the final poll, so a finished worker ends the loop at once.
            if (!worker.isFinished())
                callbacks.Pause(PollMs);
        }
    }
    // A stop is reported before the worker's error, so a terminated transfer counts as stopped
    // rather than as its error text.
    CheckBundleStop(callbacks);
    if (!worker.ErrorText.isEmpty())
        throw Exception(worker.ErrorText);
}
