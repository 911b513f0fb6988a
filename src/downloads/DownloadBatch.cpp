/*
 * Runs a queue of file downloads on a fixed set of worker threads and mirrors their progress in
 * the workflow view. RunDownloadBatch polls every PollMs. On each poll it collects finished
 * workers, records each one as stopped, failed or done, and refills empty slots from FJobs in
 * queue order. It then sums the running workers' bytes into the bar, the per-file texts, the
 * status line and the rate text. A rejection or a user's stop marks every unstarted job as
 * finished, so the loop ends once the running workers drain. The job list is cleared however the
 * run ends, exceptions included.
 */
#include "DownloadBatch.h"

#include "DownloadRate.h"
#include "ParallelDownloads.h"
#include "platform/Clock.h"
#include "shell/UiLanguages.h"
#include "shell/WorkflowState.h"
#include "shell/WorkflowView.h"

#include <QFileInfo>

#include <memory>
#include <vector>

namespace {

// The progress bar runs from 0 to 1000, so each position is a tenth of a percent.
constexpr int BarRange = 1000;

// One worker thread and the names it reports under; FileName is the key of the worker's row in the
// file list.
struct TSlot {
    std::unique_ptr<TFileDownload> Worker;
    QString FileName;
    QString Destination;
};

// A server pause, 403, 429 or 503 ends the whole batch, while other failures let it continue.
bool IsRejection(const TFileDownload& worker)
{
    return worker.ServerPaused || worker.HttpStatus == 403 || worker.HttpStatus == 429 || worker.HttpStatus == 503;
}

QString WithNumber(const QString& format, int value)
{
    return QString(format).replace(QLatin1String("%d"), QString::number(value));
}

// The progress text of a running file.
QString FileProgressText(const TFileDownload& worker, int64_t received, int64_t expected)
{
    // A retry wait of one second or more is shown in place of the byte counts.
    if (const int wait = worker.RetryWaitSeconds; wait >= 1)
        return WithNumber(Translate(QStringLiteral("Retry in %d sec")), wait);
    // Shows bytes once any have arrived or the size is known; an unknown size prints as "?".
    if (received != 0 || expected >= 0)
        return FormatFileSize(received) + QStringLiteral(" / ") + FormatFileSize(expected);
    return Translate(QStringLiteral("Waiting for data..."));
}

// Stops and frees the workers still running when a batch ends early.
void StopWorkers(std::vector<TSlot>& workerSlots)
{
    // Asks every worker to stop before waiting for any, so that they wind down in parallel rather
    // than one after another.
    for (TSlot& slot : workerSlots) {
        if (slot.Worker)
            slot.Worker->Terminate();
    }
    for (TSlot& slot : workerSlots) {
        if (slot.Worker) {
            slot.Worker->wait();
            slot.Worker.reset();
        }
    }
}

}  // namespace

// Compares the trimmed name, ignoring case, against two exact names and three prefixes; a match
// limits the batch to one slot with a request interval.
bool IsSingleSlotProduct(const QString& productName)
{
    const QString name = productName.trimmed();
    for (const char* exact : {"Vyrd", "Sundrawhelm"}) {
        if (name.compare(QLatin1String(exact), Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const char* prefix : {"Vyrd (", "Vyrd - ", "Sundrawhelm - "}) {
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void TDownloadBatch::AddDownloadJob(const QString& host, const QString& path, const QString& checksum, int64_t size,
                                    const QString& destination, const QString& sha256)
{
    // A later job whose destination differs only in case is dropped, so the first job's host and
    // size win.
    for (const TDownloadJob& job : FJobs) {
        if (job.Destination.compare(destination, Qt::CaseInsensitive) == 0)
            return;
    }
    FJobs.append({host, path, destination, size, checksum, sha256});
}

bool TDownloadBatch::RunDownloadBatch(const QString& productName)
{
    // An empty queue succeeds at once without touching the view; the reset still makes LastOutcome
    // describe this run.
    FOutcome = {};
    if (FJobs.isEmpty()) {
        FOutcome.Succeeded = true;
        return true;
    }
    const bool singleSlot = IsSingleSlotProduct(productName);
    std::vector<TSlot> workerSlots(singleSlot ? 1 : SlotCount);
    const int jobCount = static_cast<int>(FJobs.size());
    TFileRowsModel& files = FState.Files;

    files.BeginProgress();
    FView.DownloadStarted();
    TRateSampler sampler;
    sampler.Start(TickMs());
    int64_t totalBytes = 0;
    for (const TDownloadJob& job : FJobs)
        totalBytes = job.Size < 0 || totalBytes < 0 ? -1 : totalBytes + job.Size;
    int started = 0;
    int finished = 0;
    int64_t completedBytes = 0;
    FView.SetProgress(pbTotal, {0, jobCount, 0, false});
    FView.SetProgress(pbProgress, {0, BarRange, 0, false});
    const QString statusFormat = Translate(QStringLiteral("Downloading: %d / %d | "));

    const auto cleanUp = [&] {
        StopWorkers(workerSlots);
        FJobs.clear();
    };
    try {
        while (finished < jobCount) {
            // Terminate only asks the workers to stop; they are still collected below once they
            // finish. Counting unstarted jobs as finished lets the loop end with the last running
            // worker. Example: 10 jobs, 6 started and 2 finished become 6 finished and 10 started.
            if (FView.StopRequested()) {
                for (TSlot& slot : workerSlots) {
                    if (slot.Worker)
                        slot.Worker->Terminate();
                }
                finished += jobCount - started;
                started = jobCount;
            }
            for (TSlot& slot : workerSlots) {
                // Finished workers are collected before refilling, so a freed slot takes the next
                // job in the same pass.
                if (slot.Worker && slot.Worker->isFinished()) {
                    TFileDownload& worker = *slot.Worker;
                    if (worker.Cancelled) {
                        files.SetProgressText(slot.FileName, Translate(QStringLiteral("Stopped")));
                        FView.FileEnded(slot.FileName, slot.Destination, feStopped, QString());
                    } else if (!worker.ErrorText.isEmpty()) {
                        FOutcome.Failures << slot.FileName + QStringLiteral(": ") + worker.ErrorText;
                        files.SetProgressText(slot.FileName, Translate(QStringLiteral("Failed - retry")));
                        // Like a stop, a rejection drops every job not yet started.
                        if (IsRejection(worker)) {
                            FOutcome.ServerRejected = true;
                            finished += jobCount - started;
                            started = jobCount;
                        }
                        FView.FileEnded(slot.FileName, slot.Destination, feFailed, worker.ErrorText);
                    } else {
                        // Only a verified file's row leaves the list; failed and stopped rows
                        // stay.
                        files.RemoveRow(files.IndexOf(slot.FileName));
                        FView.FileEnded(slot.FileName, slot.Destination, feDone, QString());
                    }
                    int64_t received = 0;
                    int64_t expected = -1;
                    worker.GetProgress(received, expected);
                    // The bytes of finished workers, failed ones included, stay in the byte total
                    // shown and used for the rate.
                    completedBytes += received;
                    slot.Worker.reset();
                    ++finished;
                    FView.SetProgress(pbTotal, {0, jobCount, finished, false});
                }
                // Jobs start in FJobs order, and started is the index of the next one.
                if (!slot.Worker && started < jobCount) {
                    const TDownloadJob& job = FJobs[started];
                    slot.FileName = QFileInfo(job.Destination).fileName();
                    slot.Destination = job.Destination;
                    slot.Worker = std::make_unique<TFileDownload>(job.Host, job.Path, job.Destination, FileTimeoutMs, job.Size,
                                                                  job.Checksum);
                    slot.Worker->SetRequiredSha256(job.Sha256);
                    if (singleSlot)
                        slot.Worker->RequestIntervalMs = SingleSlotIntervalMs;
                    slot.Worker->start();
                    ++started;
                    FView.FileStarted(slot.FileName, job.Destination, job.Size);
                }
            }

            int64_t currentBytes = completedBytes;
            int64_t runningReceived = 0;
            int64_t runningExpected = 0;
            bool sizeUnknown = false;
            QList<TFileTransfer> running;
            for (const TSlot& slot : workerSlots) {
                if (!slot.Worker)
                    continue;
                int64_t received = 0;
                int64_t expected = -1;
                slot.Worker->GetProgress(received, expected);
                running.append({slot.FileName, received, expected});
                currentBytes += received;
                // A single running file of unknown size makes the bar indeterminate.
                if (expected < 0) {
                    sizeUnknown = true;
                } else {
                    runningReceived += received;
                    runningExpected += expected;
                }
                files.SetProgressText(slot.FileName, FileProgressText(*slot.Worker, received, expected));
            }
            TProgressState bar{0, BarRange, 0, sizeUnknown};
            // The bar covers only the files now running. Example: 300 of 1200 bytes gives position
            // 250.
            if (!sizeUnknown && runningExpected > 0)
                bar.Position = static_cast<int>(qRound64(static_cast<double>(runningReceived) * BarRange / runningExpected));
            FView.SetProgress(pbProgress, bar);
            files.ProgressChanged();
            FView.FilesProgress(running, currentBytes, totalBytes);
            if (!FView.StopRequested()) {
                // The first "%d" takes finished and the second takes jobCount, giving for example
                // "Downloading: 3 / 8 | ".
                const QString counts = QString(statusFormat)
                                           .replace(statusFormat.indexOf(QLatin1String("%d")), 2, QString::number(finished))
                                           .replace(QLatin1String("%d"), QString::number(jobCount));
                FView.SetStatusText(counts + RateText(sampler, totalBytes, currentBytes));
            }
            // Lets the view handle events, a stop among them, between polls.
            FView.ProcessEvents();
            if (finished < jobCount)
                FView.Pause(PollMs);
        }

        // A stop that comes after every job has already finished still counts, so the run does not
        // succeed.
        FOutcome.Stopped = FView.StopRequested();
        FOutcome.Succeeded = FOutcome.Failures.isEmpty() && !FOutcome.Stopped;
        FView.SetProgress(pbProgress, {0, BarRange, FOutcome.Succeeded ? BarRange : 0, false});
        if (FOutcome.Succeeded) {
            FView.SetStatusText(Translate(QStringLiteral("Download complete")));
            FView.DownloadComplete(productName);
        } else if (FOutcome.Stopped) {
            FView.SetStatusText(Translate(QStringLiteral("Download stopped")));
        } else {
            FView.ShowErrorStatus(Translate(QStringLiteral("Some downloads failed. Failed files remain selected.")), QString());
            // On a rejection, a notice replaces the list of failures, while FOutcome.Failures
            // still holds that list.
            if (FOutcome.ServerRejected) {
                FView.ShowMessage(vmNotice, Translate(QStringLiteral(
                                                "Downloads paused after server rejection or repeated connection errors. "
                                                "Remaining downloads were stopped. Please wait before trying again or contact "
                                                "the hosting provider about download limits.")));
            } else {
                FView.ShowMessage(vmError, FOutcome.Failures.join(u'\n'));
            }
        }
    } catch (...) {
        // Stops the workers, resets the bar and ends the list's progress before passing the
        // exception on.
        cleanUp();
        FView.SetProgress(pbProgress, {0, BarRange, 0, false});
        FView.DownloadEnded(deFailed, FOutcome.ServerRejected);
        files.EndProgress();
        throw;
    }
    cleanUp();
    FView.SetProgress(pbProgress, {0, BarRange, FOutcome.Succeeded ? BarRange : 0, false});
    // A stopped run resets the progress; otherwise the bar stays full on success and empty on
    // failure.
    if (FOutcome.Stopped)
        FView.ResetProgress();
    FView.DownloadEnded(FOutcome.Succeeded ? deSucceeded : FOutcome.Stopped ? deStopped : deFailed, FOutcome.ServerRejected);
    files.EndProgress();
    return FOutcome.Succeeded;
}
