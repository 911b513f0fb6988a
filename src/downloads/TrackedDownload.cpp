/*
 * Downloads one tracked file on a worker thread while the calling thread polls it every 25 ms.
 * Each poll updates the caption, bar and detail text and passes a stop request on to the worker.
 * Once the worker ends, the function raises on a stop or error. It then checks the destination's
 * size, checksum and any given SHA-256 itself, deleting a file that does not match.
 */
#include "TrackedDownload.h"

#include "DownloadRate.h"
#include "DownloadStopped.h"
#include "ParallelDownloads.h"
#include "check/FileHash.h"
#include "check/Sha256Hash.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "servers/ServerTable.h"
#include "shell/UiLanguages.h"
#include "shell/WorkflowView.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

constexpr uint32_t TrackedTimeoutMs = 8000;
constexpr int TrackedWaitMs = 25;
constexpr int BarRange = 1000;

QString Megabytes(int64_t bytes)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<double>(bytes) / 1048576.0, 'f', 2);
}

// Stops and frees the worker on every way out.
struct TWorkerOwner {
    TFileDownload* Worker;
    ~TWorkerOwner()
    {
        Worker->Terminate();
        // The wait must come before the delete, since Qt does not allow destroying a QThread that
        // is still running.
        Worker->wait();
        delete Worker;
    }
};

}  // namespace

bool DownloadTrackedFile(const TTrackedEntry& entry, const QString& destination, TTrackedDownloadView& view)
{
    view.SetCaption(Translate(QStringLiteral("Downloading: ")) + entry.Url.mid(entry.Url.lastIndexOf(u'/') + 1));
    view.SetDetail(Translate(QStringLiteral("Connecting to server...")));
    view.SetPosition(0);
    view.Repaint();

    bool ok = false;
    const int64_t size = entry.Size.toLongLong(&ok, 10);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(entry.Size));
    TWorkerOwner owner{new TFileDownload(Servers().GroupHost(sgScripts), entry.Url, destination, TrackedTimeoutMs, size, entry.Hash)};
    TFileDownload& worker = *owner.Worker;
    worker.SetRequiredSha256(entry.Sha256);
    const uint64_t startTick = TickMs();
    worker.start();
    while (!worker.wait(QDeadlineTimer(TrackedWaitMs))) {
        if (view.StopRequested())
            worker.Terminate();
        int64_t received = 0;
        int64_t expected = -1;
        worker.GetProgress(received, expected);
        if (size > 0) {
            // Scaled to 0..1000: 512 KiB of a 1 MiB file gives 500, shown as 50%.
            const int position = static_cast<int>(qRound64(static_cast<double>(received) / size * BarRange));
            view.SetPosition(position);
            view.SetDetail(QStringLiteral("%1 / %2 MB (%3%)")
                               .arg(Megabytes(received), Megabytes(size))
                               .arg(position / 10) +
                           QStringLiteral(" | ") + SimpleRateText(startTick, size, received));
        }
        const int wait = worker.RetryWaitSeconds;
        // A full count with no retry pending means the worker is verifying, so the bar stays full.
        // A pending retry resets the bar and shows the countdown instead.
        if (wait < 1 && size > 0 && received >= size) {
            view.SetDetail(Translate(QStringLiteral("Verifying downloaded file...")));
        } else if (wait >= 1) {
            view.SetPosition(0);
            view.SetDetail(Translate(QStringLiteral("Retry in %d sec")).replace(QLatin1String("%d"), QString::number(wait)));
        }
        view.ProcessEvents();
    }
    // The stop is checked first, so a stopped download raises EDownloadStopped even when the
    // worker also set an error.
    if (view.StopRequested())
        throw EDownloadStopped();
    if (!worker.ErrorText.isEmpty())
        throw Exception(worker.ErrorText);

    view.SetCaption(Translate(QStringLiteral("Verifying downloaded file...")));
    view.SetPosition(BarRange);
    view.Repaint();
    const QFileInfo file(destination);
    if (!file.exists())
        return false;
    // A file of the wrong size, checksum or given SHA-256 is deleted and gives false; a missing
    // file also gives false.
    if (file.size() == size && HashText(FileHash(destination)).compare(entry.Hash, Qt::CaseInsensitive) == 0 &&
        (entry.Sha256.isEmpty() || SameSha256Text(FileSha256(destination), entry.Sha256)))
        return true;
    QFile::remove(destination);
    return false;
}
