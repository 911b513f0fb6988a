#include "ManifestFetcher.h"

#include "Manifests.h"
#include "ServerTable.h"
#include "downloads/ParallelDownloads.h"
#include "platform/AppLifetime.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/TempFiles.h"
#include "shell/UiLanguages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

namespace {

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

}  // namespace

QString TManifestFetcher::FetchManifest(const QString& host, const QString& path)
{
    if (FFetchingManifest)
        return {};
    const QString key = host.toLower() + path;
    const uint64_t now = TickMs();
    if (const auto fetched = FManifestTimes.constFind(key); fetched != FManifestTimes.constEnd() && now - *fetched < ManifestCacheMs)
        return FManifestCache.value(key);

    FManifestTimes.insert(key, now);
    FManifestCache.remove(key);
    FFetchingManifest = true;
    struct TFetchingFlag {
        bool& Flag;
        ~TFetchingFlag() { Flag = false; }
    } fetchingFlag{FFetchingManifest};

    TTemporaryFile destination{CreateTemporaryFile(QStringLiteral("Qelbix-Manifest-"))};
    TFileDownload worker(host, path, destination.Path, ManifestTimeoutMs, -1, QString());
    worker.DeadlineMs = ManifestDeadlineMs;
    FStopRequested = false;
    worker.start();
    while (!worker.wait(QDeadlineTimer(FetchWaitSliceMs))) {
        QCoreApplication::processEvents();
        if (FStopRequested || ApplicationTerminating())
            worker.Terminate();
    }

    if (worker.Cancelled) {
        FManifestTimes.remove(key);
        return {};
    }
    if (!worker.ErrorText.isEmpty()) {
        if (FErrorSink) {
            FErrorSink(Translate(QStringLiteral("Status: error while checking for updates")) + QStringLiteral(" (") +
                           worker.ErrorText + u')',
                       QString());
        }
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

std::optional<QString> CheckAvailability(const pugi::xml_node& botProject)
{
    try {
        TTemporaryFile destination{CreateTemporaryFile(QStringLiteral("Qelbix-Availability-"))};
        TFileDownload worker(Servers().Hosts().Server2, QString::fromLatin1(ManifestPaths::Availability), destination.Path,
                             AvailabilityTimeoutMs, -1, QString());
        worker.DeadlineMs = AvailabilityTimeoutMs;
        worker.start();
        worker.wait();
        if (!worker.ErrorText.isEmpty())
            return std::nullopt;
        pugi::xml_document document;
        ParseManifest(DecodeMarkedText(ReadAll(destination.Path)), document);
        return AvailabilityDate(document, botProject);
    } catch (...) {
        return std::nullopt;  // the date is optional: every failure only means no date
    }
}
