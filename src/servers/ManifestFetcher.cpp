/*
 * Downloads manifests on a worker thread into a temporary file and hands back their text.
 * FetchManifest stores a time per key before each fetch but stores text only on success, so a
 * failure is also remembered until the cache time passes. Both fetches build the signature
 * requirement from the current trust. When a worker accepts a manifest, its signing time is
 * recorded, so an older manifest is refused later.
 */
#include "ManifestFetcher.h"

#include "ManifestSigningTimes.h"
#include "Manifests.h"
#include "ServerTable.h"
#include "downloads/ParallelDownloads.h"
#include "platform/AppLifetime.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/TempFiles.h"
#include "shell/Diagnostics.h"
#include "shell/UiLanguages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

namespace {

// The worker is polled every 20 ms, so the window keeps handling events and a stop request is seen
// quickly.
constexpr int FetchWaitSliceMs = 20;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Deletes a temporary file on every way out.
struct TTemporaryFile {
    QString Path;
    ~TTemporaryFile()
    {
        if (!Path.isEmpty())
            QFile::remove(Path);
    }
};

// The signature a worker must find for the manifest at host and path.
TSignatureRequirement RequirementOf(const TManifestTrust& trust, const QString& host, const QString& path)
{
    TSignatureRequirement requirement;
    requirement.Keys = trust.Keys;
    // A minimum signing time is looked up only when Required() holds and there are settings to
    // read it from.
    if (requirement.Required() && trust.Settings)
        requirement.MinimumSigningTime = TManifestSigningTimes(*trust.Settings).MinimumTime(host, path);
    return requirement;
}

// Records the signing time of a manifest that a worker accepted; raises the rollback error when a
// newer one was accepted meanwhile.
void AcceptSigningTime(const TManifestTrust& trust, const QString& host, const QString& path, int64_t signedAt)
{
    if (!trust.Keys.isEmpty() && trust.Settings)
        TManifestSigningTimes(*trust.Settings).Accept(host, path, signedAt);
}

}  // namespace

QString TManifestFetcher::FetchManifest(const QString& host, const QString& path)
{
    // A call made while events are handled during a fetch gets the empty text rather than starting
    // a second fetch.
    if (FFetchingManifest)
        return {};
    const QString key = host.toLower() + path;
    const uint64_t now = TickMs();
    // Example: a fetch at tick 1000 and a call at 25000 lie within 30000 ms, so the call gets the
    // cached text. After a failure it gets the empty text, since none was stored.
    if (const auto fetched = FManifestTimes.constFind(key); fetched != FManifestTimes.constEnd() && now - *fetched < ManifestCacheMs)
        return FManifestCache.value(key);

    // The time is stored and the old text dropped before fetching, so a failure leaves a time with
    // no text.
    FManifestTimes.insert(key, now);
    FManifestCache.remove(key);
    FFetchingManifest = true;
    // The guard clears the flag on every way out, exceptions included.
    struct TFetchingFlag {
        bool& Flag;
        ~TFetchingFlag() { Flag = false; }
    } fetchingFlag{FFetchingManifest};

    const TManifestTrust trust = Trust();
    TTemporaryFile destination{CreateTemporaryFile(QStringLiteral("Qelbix-Manifest-"))};
    TFileDownload worker(host, path, destination.Path, ManifestTimeoutMs, -1, QString());
    worker.DeadlineMs = ManifestDeadlineMs;
    worker.Signature = RequirementOf(trust, host, path);
    FStopRequested = false;
    worker.start();
    while (!worker.wait(QDeadlineTimer(FetchWaitSliceMs))) {
        QCoreApplication::processEvents();
        if (FStopRequested || ApplicationTerminating())
            worker.Terminate();
    }

    if (worker.Cancelled) {
        // A stopped fetch forgets its time, so the next call fetches again instead of getting the
        // empty text.
        FManifestTimes.remove(key);
        return {};
    }
    QString error = worker.ErrorText;
    if (error.isEmpty()) {
        try {
            // A signing time older than the newest one accepted raises here, and the manifest then
            // counts as failed.
            AcceptSigningTime(trust, host, path, worker.SignedAt);
        } catch (const Exception& refused) {
            error = refused.Message();
            LogDiagnostics(QStringLiteral("refused manifest=%1 error=%2").arg(path, error));
        }
    }
    if (!error.isEmpty()) {
        if (FErrorSink)
            FErrorSink(Translate(QStringLiteral("Status: error while checking for updates")) + QStringLiteral(" (") + error + u')', QString());
        return {};
    }
    const QString text = DecodeManifestText(ReadAll(destination.Path));
    FManifestCache.insert(key, text);
    return text;
}

void TManifestFetcher::Clear()
{
    FManifestCache.clear();
    FManifestTimes.clear();
}

std::optional<QString> TManifestFetcher::CheckAvailability(const pugi::xml_node& botProject) const
{
    try {
        const TManifestTrust trust = Trust();
        const QString host = Servers().Hosts().Server2;
        const QString path = QString::fromLatin1(ManifestPaths::Availability);
        TTemporaryFile destination{CreateTemporaryFile(QStringLiteral("Qelbix-Availability-"))};
        TFileDownload worker(host, path, destination.Path, AvailabilityTimeoutMs, -1, QString());
        worker.DeadlineMs = AvailabilityTimeoutMs;
        worker.Signature = RequirementOf(trust, host, path);
        worker.start();
        // Blocks without handling events. The worker's timeout and deadline bound the wait.
        worker.wait();
        if (!worker.ErrorText.isEmpty())
            return std::nullopt;
        AcceptSigningTime(trust, host, path, worker.SignedAt);
        pugi::xml_document document;
        ParseManifest(DecodeMarkedText(ReadAll(destination.Path)), document);
        return AvailabilityDate(document, botProject);
    } catch (...) {
        return std::nullopt;  // the date is optional: every failure only means no date
    }
}
