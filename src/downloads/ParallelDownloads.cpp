#include "ParallelDownloads.h"

#include "HostPacing.h"
#include "HttpTransfer.h"
#include "check/FileHash.h"
#include "platform/AtomicReplace.h"
#include "platform/Clock.h"
#include "platform/SystemError.h"
#include "platform/WritableFile.h"
#include "servers/ServerTable.h"
#include "shell/Diagnostics.h"
#include "shell/FileError.h"
#include "shell/UiLanguages.h"

#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

#include <optional>

namespace {

constexpr uint32_t FirstRetryPauseMs = 35000;
constexpr int LastRunIndex = 2;
constexpr uint32_t RetryPollMs = 50;
constexpr int DownloadConnectionsPerServer = 4;

bool HasChecksum(const QString& hash)
{
    return !hash.isEmpty() && hash != QLatin1String("0");
}

std::optional<int64_t> ParseInt64(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    return ok ? std::optional<int64_t>(value) : std::nullopt;
}

// The extension of a path: from its last dot after the last folder separator, dot included.
QString FileExtension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype separator = std::max({path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'), path.lastIndexOf(u':')});
    return dot > separator ? path.mid(dot) : QString();
}

QString UrlFileName(const QString& url)
{
    return url.mid(url.lastIndexOf(u'/') + 1);
}

bool IsRepeatableStatus(uint32_t status)
{
    return status == 0 || status == 408 || status == 500 || status == 502 || status == 504;
}

bool IsManifestFileName(const QString& url)
{
    const QString name = UrlFileName(url);
    return name.compare(QLatin1String("updater.xml"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("kestrovanUpdater.xml"), Qt::CaseInsensitive) == 0;
}

bool IsAcceptedManifest(const QString& path)
{
    pugi::xml_document document;
    if (!document.load_file(QFile::encodeName(path).constData()))
        return false;
    const char* root = document.document_element().name();
    return std::strcmp(root, "Config") == 0 || std::strcmp(root, "PROJECTS") == 0;
}

QString StoppedText()
{
    return Translate(QStringLiteral("Download stopped"));
}

// Ends an attempt with its message; whether the part file survives was settled before.
class EAttemptFailed final : public Exception {
public:
    using Exception::Exception;
};

}  // namespace

QString ComposeRequestPath(const QString& server, const QString& requestHost, const QString& url, int64_t requiredSize,
                           const QString& requiredHash)
{
    QString path = url;
    if (Servers().IsServer3Host(server) && requestHost.compare(server, Qt::CaseInsensitive) != 0) {
        qsizetype first = 0;
        while (first < url.size() && url.at(first) == u'/')
            ++first;
        path = QStringLiteral("/mirror/") + url.mid(first);
    }
    if (requiredSize >= 0 && HasChecksum(requiredHash)) {
        const std::optional<int64_t> checksum = ParseInt64(requiredHash);
        if (!checksum)
            throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(requiredHash));
        path += path.contains(u'?') ? u'&' : u'?';
        path += QStringLiteral("qelbix_v=%1_%2")
                    .arg(QString::number(static_cast<quint64>(*checksum), 16).toUpper().rightJustified(16, u'0'))
                    .arg(requiredSize);
    }
    return path;
}

TFileDownload::TFileDownload(const QString& host, const QString& url, const QString& destination, uint32_t timeoutMs,
                             int64_t requiredSize, const QString& requiredHash)
    : RequestIntervalMs(requiredSize < 0 ? 1000 : 500),
      FHost(host),
      FUrl(url),
      FDestination(destination),
      FTimeoutMs(timeoutMs),
      FRequiredSize(requiredSize),
      FRequiredHash(requiredHash)
{
}

void TFileDownload::GetProgress(int64_t& received, int64_t& expected) const
{
    QMutexLocker locker(&FProgressLock);
    received = FReceived;
    expected = FExpected;
}

void TFileDownload::SetProgress(int64_t received, int64_t expected)
{
    QMutexLocker locker(&FProgressLock);
    FReceived = received;
    FExpected = expected;
}

void TFileDownload::SetReceived(int64_t received)
{
    QMutexLocker locker(&FProgressLock);
    FReceived = received;
}

void TFileDownload::ResetForAttempt()
{
    ErrorText.clear();
    HttpStatus = 0;
    ServerPaused = false;
    SetProgress(0, -1);
}

TAttemptOutcome TFileDownload::Outcome(bool succeeded) const
{
    TAttemptOutcome outcome;
    outcome.Succeeded = succeeded;
    outcome.ErrorText = ErrorText;
    outcome.HttpStatus = HttpStatus;
    outcome.Cancelled = Cancelled;
    outcome.TransferInterrupted = FTransferInterrupted;
    outcome.ServerPaused = ServerPaused;
    return outcome;
}

void TFileDownload::run()
{
    for (int runIndex = 0;; ++runIndex) {
        FTransferInterrupted = false;
        const TFailoverResult result = RunServerFailover(
            Servers(), {FHost, FUrl, FRequiredSize}, [this] { return CancellationRequested(); },
            [this](const QString& server) {
                ResetForAttempt();
                return DownloadFromServer(server);
            });
        ErrorText = result.ErrorText;
        if (result.Cancelled)
            Cancelled = true;
        if (ErrorText.isEmpty() || Cancelled || CancellationRequested() || FRequiredSize < 0 || ServerPaused)
            return;
        if (!IsRepeatableStatus(HttpStatus) && !FTransferInterrupted)
            return;
        if (runIndex == LastRunIndex)
            return;

        const uint32_t pauseMs = FirstRetryPauseMs << runIndex;
        LogDiagnostics(QStringLiteral("retry file=%1 attempt=%2 delay_ms=%3")
                           .arg(QFileInfo(FDestination).fileName())
                           .arg(runIndex + 1)
                           .arg(pauseMs));
        const uint64_t pauseStarted = TickMs();
        while (!CancellationRequested()) {
            const uint64_t elapsed = TickMs() - pauseStarted;
            if (elapsed >= pauseMs)
                break;
            RetryWaitSeconds = static_cast<int>((pauseMs - elapsed + 999) / 1000);
            SleepMs(RetryPollMs);
        }
        RetryWaitSeconds = 0;
        if (CancellationRequested()) {
            Cancelled = true;
            ErrorText = StoppedText();
            return;
        }
    }
}

TAttemptOutcome TFileDownload::DownloadFromServer(const QString& server)
{
    const QString part = PartFilePath();
    const QString fileName = QFileInfo(FDestination).fileName();
    const uint64_t started = TickMs();
    int64_t retryAfter = 0;
    bool requestMade = false;
    bool keepPart = false;
    WritableFile partFile;
    QString failure;

    try {
        const QString path = ComposeRequestPath(server, FHost, FUrl, FRequiredSize, FRequiredHash);
        const bool resumable = FileExtension(FUrl).compare(QLatin1String(".zip"), Qt::CaseInsensitive) == 0 &&
                               FRequiredSize > 0 && HasChecksum(FRequiredHash);
        const int64_t partSize = FileSizeOf(part);
        keepPart = resumable && partSize >= 0;
        int64_t offset = resumable && partSize >= 0 && partSize < FRequiredSize ? partSize : 0;

        LogDiagnostics(QStringLiteral("download host=%1 file=%2 offset=%3").arg(server, fileName).arg(offset));
        WaitForHostTurn(server, RequestIntervalMs, this);
        requestMade = true;

        const int64_t bodyLimit = FProbeLimit > 0 ? FProbeLimit : FRequiredSize < 0 ? UnknownSizeDownloadLimit : 0;
        int64_t received = 0;
        int64_t expected = -1;  // announced final size of this attempt
        uint32_t crc = 0;
        QString handlerFailure;
        const auto fail = [&](const QString& message) {
            handlerFailure = message;
            return false;
        };

        THttpHandlers handlers;
        handlers.StopRequested = [this] { return CancellationRequested(); };
        handlers.OnHead = [&](const THttpResponseHead& head) {
            HttpStatus = head.Status;
            retryAfter = ParseInt64(head.RetryAfter).value_or(0);
            if (head.Status != 200 && head.Status != 206)
                return fail(QStringLiteral("HTTP %1").arg(head.Status));
            if (head.Status == 206) {
                const QString wanted = QStringLiteral("bytes %1-%2/%3").arg(offset).arg(FRequiredSize - 1).arg(FRequiredSize);
                if (offset <= 0 || head.ContentRange != wanted)
                    return fail(QStringLiteral("Invalid Content-Range response"));
            } else {
                offset = 0;
            }
            expected = ParseInt64(head.ContentLength).value_or(-1);
            if (expected < 0)
                expected = -1;
            else if (offset > 0)
                expected += offset;
            SetProgress(offset, expected);

            if (offset > 0) {
                crc = static_cast<uint32_t>(FileHash(part));  // the kept prefix, hashed once
                if (const int error = partFile.OpenAt(part, offset); error != 0)
                    return fail(QStringLiteral("Cannot open file \"%1\". %2").arg(part, SystemErrorMessage(error)));
            } else if (const int error = partFile.Create(part); error != 0) {
                return fail(QStringLiteral("Cannot create file \"%1\". %2").arg(part, SystemErrorMessage(error)));
            }
            received = offset;
            return true;
        };
        handlers.OnBody = [&](const char* data, std::size_t size) {
            if (CancellationRequested())
                return fail(StoppedText());
            const auto chunk = static_cast<int64_t>(size);
            if (FRequiredSize >= 0 && received + chunk > FRequiredSize) {
                keepPart = false;
                return fail(Translate(QStringLiteral("Manifest size mismatch")));
            }
            if (FProbeLimit > 0 && received + chunk > FProbeLimit)
                return fail(QStringLiteral("Server probe size limit exceeded"));
            if (bodyLimit > 0 && received + chunk > bodyLimit)
                return fail(QStringLiteral("The server sent more than %1 MiB for a file of unknown size").arg(bodyLimit >> 20));
            if (const int error = partFile.Write(data, size); error != 0)
                return fail(SystemErrorMessage(error));
            crc = UpdateCrc32(crc, data, size);
            received += chunk;
            SetReceived(received);
            return true;
        };

        const THttpResult result = PerformHttpGet({server, Servers().Port(), path, offset, FTimeoutMs}, handlers);
        if (result.AbortedByHandler)
            throw EAttemptFailed(handlerFailure.isEmpty() ? StoppedText() : handlerFailure);
        if (!result.Completed) {
            if (result.HeadReceived) {
                keepPart = resumable;
                FTransferInterrupted = true;
            }
            throw EAttemptFailed(result.ErrorText);
        }

        partFile.Close();
        if (CancellationRequested())
            throw EAttemptFailed(StoppedText());
        if ((expected >= 0 && expected != received) || (FRequiredSize >= 0 && received < FRequiredSize)) {
            keepPart = resumable;
            FTransferInterrupted = true;
            throw EAttemptFailed(Translate(QStringLiteral("Incomplete download")));
        }
        keepPart = false;
        if (FRequiredSize >= 0 && received != FRequiredSize)
            throw EAttemptFailed(Translate(QStringLiteral("Manifest size mismatch")));
        if (HasChecksum(FRequiredHash) &&
            HashText(static_cast<int32_t>(crc)).compare(FRequiredHash, Qt::CaseInsensitive) != 0)
            throw EAttemptFailed(Translate(QStringLiteral("Manifest checksum mismatch")));
        if (IsManifestFileName(FUrl) && !IsAcceptedManifest(part))
            throw EAttemptFailed(Translate(QStringLiteral("Invalid server manifest")));
        if (CancellationRequested())
            throw EAttemptFailed(StoppedText());
        if (const int error = ReplaceFileWriteThrough(part, FDestination); error != 0)
            RaiseFileError(FDestination, error);

        LogDiagnostics(QStringLiteral("complete host=%1 bytes=%2 duration_ms=%3")
                           .arg(server)
                           .arg(received)
                           .arg(TickMs() - started));
        RecordHostResult(server, HttpStatus, false, 0);
        return Outcome(true);
    } catch (const EServerCooldown& error) {
        failure = error.Message();
        ServerPaused = true;
    } catch (const Exception& error) {
        failure = error.Message();
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }

    partFile.Close();
    if ((!keepPart || CancellationRequested()) && FileSizeOf(part) >= 0)
        QFile::remove(part);
    LogDiagnostics(QStringLiteral("failure host=%1 http=%2 duration_ms=%3 error=%4")
                       .arg(server)
                       .arg(HttpStatus)
                       .arg(TickMs() - started)
                       .arg(failure));
    ErrorText = failure;
    Cancelled = CancellationRequested();
    if (Cancelled)
        ErrorText = StoppedText();
    if (requestMade && !Cancelled)
        RecordHostResult(server, HttpStatus, true, retryAfter);
    return Outcome(false);
}

void TServerProbe::run()
{
    const uint64_t started = TickMs();
    DownloadFromServer(ProbeHost);
    Elapsed = TickMs() - started;
}

void SetDownloadConnectionLimit()
{
    if (!SetConnectionsPerServer(DownloadConnectionsPerServer, DownloadConnectionsPerServer))
        throw Exception(SystemErrorMessage(InvalidArgumentError()));
    if (ConnectionsPerServer(false) < DownloadConnectionsPerServer || ConnectionsPerServer(true) < DownloadConnectionsPerServer)
        throw Exception(Translate(QStringLiteral("WinINet did not accept the download connection limit.")));
}
