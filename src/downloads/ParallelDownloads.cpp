/*
 * Runs one file download as a worker thread, plus the path and connection-limit helpers it uses.
 * run() refuses a value that is no server path, then repeats a server failover up to three times
 * with doubling pauses. Each server attempt in DownloadFromServer waits for its turn at the host
 * and streams a GET through a verifying sink into a part file. It then checks that the body is
 * complete, verifies a signature when one is required, commits the file to its destination, and
 * reports success or failure to the host pacing. Progress is written by the sink's callback and
 * read by other threads under FProgressLock.
 */
#include "ParallelDownloads.h"

#include "CommitDownload.h"
#include "HostPacing.h"
#include "HttpTransfer.h"
#include "PartFile.h"
#include "VerifyingSink.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/SystemError.h"
#include "servers/ManifestLimits.h"
#include "servers/ServerTable.h"
#include "shell/Diagnostics.h"
#include "shell/PlaceholderText.h"
#include "shell/UiLanguages.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The pause doubles with each run: 35000 ms after run 0 and 70000 ms after run 1. With
// LastRunIndex 2 there are at most three runs and two pauses.
constexpr uint32_t FirstRetryPauseMs = 35000;
constexpr int LastRunIndex = 2;
constexpr uint32_t RetryPollMs = 50;
// Used for both HTTP/1.1 and HTTP/1.0 in SetDownloadConnectionLimit.
constexpr int DownloadConnectionsPerServer = 4;

// The extension of a path: from its last dot after the last folder separator, dot included.
QString FileExtension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // Example: for "a/b.c/file" the dot is at 3 and the separator at 5, giving no extension. For
    // "dir\\x.zip" the result is ".zip".
    const qsizetype separator = std::max({path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'), path.lastIndexOf(u':')});
    return dot > separator ? path.mid(dot) : QString();
}

// Everything after the last "/", or the whole string when there is none, because lastIndexOf gives
// -1 and the slice starts at 0.
QString UrlFileName(const QString& url)
{
    return url.mid(url.lastIndexOf(u'/') + 1);
}

bool IsRepeatableStatus(uint32_t status)
{
    // Status 0 is what ResetForAttempt leaves when no answer was read, so an attempt with no
    // status still counts as repeatable.
    return status == 0 || status == 408 || status == 500 || status == 502 || status == 504;
}

bool IsManifestFileName(const QString& url)
{
    const QString name = UrlFileName(url);
    return name.compare(QLatin1String("updater.xml"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("kestrovanUpdater.xml"), Qt::CaseInsensitive) == 0;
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

// On a server that IsServer3Host accepts, when the request host differs, leading slashes are
// dropped and "/mirror/" is prepended, so "//a/b.zip" becomes "/mirror/a/b.zip". A known size with
// a checksum adds the query; a checksum that is not a decimal integer throws.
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
        bool isNumber = false;
        const qlonglong checksum = requiredHash.toLongLong(&isNumber, 10);
        if (!isNumber)
            throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(requiredHash));
        path += path.contains(u'?') ? u'&' : u'?';
        // The checksum is read as signed 64-bit, cast to unsigned and written as 16 uppercase hex
        // digits. For hash "255" and size 10 this gives "qelbix_v=00000000000000FF_10"; "-1" gives
        // sixteen Fs.
        path += QStringLiteral("qelbix_v=%1_%2")
                    .arg(QString::number(static_cast<quint64>(checksum), 16).toUpper().rightJustified(16, u'0'))
                    .arg(requiredSize);
    }
    return path;
}

// Unknown-size requests (requiredSize below 0) are spaced 1000 ms apart at the host, others 500
// ms.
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

// Both values are read under one lock, so a reader never pairs one attempt's count with another's
// total.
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

// Called before every server attempt. An expected size of -1 leaves the total unknown until the
// sink reports one.
void TFileDownload::ResetForAttempt()
{
    ErrorText.clear();
    HttpStatus = 0;
    ServerPaused = false;
    SignedAt = 0;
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
    // A value that is no path on the server is refused before anyone is asked for it.
    if (const QString error = RequestPathError(FUrl); !error.isEmpty()) {
        ErrorText = error;
        LogDiagnostics(QStringLiteral("refused file=%1 error=%2").arg(QFileInfo(FDestination).fileName(), error));
        return;
    }
    // FTransferInterrupted is reset per run because the attempts inside it set it, and it decides
    // whether this run may be repeated.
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
        // No retry after success, cancellation, a cooldown pause, or for files of unknown size.
        if (ErrorText.isEmpty() || Cancelled || CancellationRequested() || FRequiredSize < 0 || ServerPaused)
            return;
        // Otherwise a retry needs a status from IsRepeatableStatus or a transfer broken after its
        // headers arrived.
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
            // Seconds left, rounded up: with 35000 ms to wait and 34001 ms elapsed, 999 ms remain
            // and this shows 1.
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
    const uint64_t started = TickMs();
    // Only .zip files with a known positive size and a checksum are resumable, so only their part
    // files can be kept.
    const bool resumable = FileExtension(FUrl).compare(QLatin1String(".zip"), Qt::CaseInsensitive) == 0 &&
                           FRequiredSize > 0 && HasChecksum(FRequiredHash);
    TPartFile part(PartFilePath(), resumable, FRequiredSize);
    int64_t retryAfter = 0;
    bool requestMade = false;
    QString failure;

    try {
        const QString path = ComposeRequestPath(server, FHost, FUrl, FRequiredSize, FRequiredHash);
        LogDiagnostics(QStringLiteral("download host=%1 file=%2 offset=%3")
                           .arg(server, QFileInfo(FDestination).fileName())
                           .arg(part.ResumeOffset()));
        // May throw EServerCooldown, EServerUnavailable or EDownloadStopped. requestMade is set
        // only after this returns, so an attempt that never got a turn is not recorded against the
        // host.
        WaitForHostTurn(server, RequestIntervalMs, this);
        requestMade = true;

        const auto stopRequested = [this] { return CancellationRequested(); };
        const bool manifest = IsManifestRequest(FUrl, FRequiredSize);
        // A limit of 0 applies when the size is known; the sink is then given FRequiredSize
        // instead.
        const int64_t unknownSizeLimit = FRequiredSize >= 0 ? 0 : manifest ? ManifestSizeLimit : UnknownSizeDownloadLimit;
        TVerifyingSink sink(part, {FRequiredSize, FProbeLimit, unknownSizeLimit, manifest}, stopRequested,
                            [this](int64_t received, int64_t expected) { SetProgress(received, expected); });
        if (!FRequiredSha256.isEmpty())
            sink.EnableSha256();
        const THttpResult result =
            PerformHttpGet({server, Servers().Port(), path, part.ResumeOffset(), FTimeoutMs, DeadlineMs, RateFloor}, sink.Handlers());
        HttpStatus = sink.HttpStatus();
        retryAfter = sink.RetryAfterSeconds();
        // The sink's own reason is preferred; without one, the abort came from a stop request.
        if (result.AbortedByHandler)
            throw EAttemptFailed(sink.Failure().isEmpty() ? StoppedText() : sink.Failure());
        if (!result.Completed) {
            // Headers arrived but the body broke off. The part is kept for resuming, and the
            // interrupted flag lets run() repeat whatever the status.
            if (result.HeadReceived) {
                part.KeepIfResumable();
                FTransferInterrupted = true;
            }
            throw EAttemptFailed(result.ErrorText);
        }
        // Only a file that this attempt's answer went into may be moved into place.
        if (!part.Opened())
            throw EAttemptFailed(QStringLiteral("The answer brought no headers"));
        part.Close();
        if (CancellationRequested())
            throw EAttemptFailed(StoppedText());
        // The body ended but the sink does not count it complete, so it is handled like an
        // interrupted transfer.
        if (!sink.Complete()) {
            part.KeepIfResumable();
            FTransferInterrupted = true;
            throw EAttemptFailed(Translate(QStringLiteral("Incomplete download")));
        }
        part.Discard();
        if (Signature.Required())
            VerifySignature(server, part.Path());
        CommitDownload(part.Path(), FDestination, sink.Received(), sink.Crc(), sink.Sha256Text(),
                       {FRequiredSize, FRequiredHash, IsManifestFileName(FUrl), FRequiredSha256}, stopRequested);

        LogDiagnostics(QStringLiteral("complete host=%1 bytes=%2 duration_ms=%3")
                           .arg(server)
                           .arg(sink.Received())
                           .arg(TickMs() - started));
        // Success is reported with failed set to false, so the host record can clear its failures.
        RecordHostResult(server, HttpStatus, false, 0);
        return Outcome(true);
    } catch (const EServerCooldown& error) {
        failure = error.Message();
        ServerPaused = true;
    } catch (const std::exception&) {
        failure = FailureMessage();
    }

    // A cancelled download leaves no part file to resume.
    if (CancellationRequested())
        part.Discard();
    LogDiagnostics(QStringLiteral("failure host=%1 http=%2 duration_ms=%3 error=%4")
                       .arg(server)
                       .arg(HttpStatus)
                       .arg(TickMs() - started)
                       .arg(failure));
    ErrorText = failure;
    Cancelled = CancellationRequested();
    if (Cancelled)
        ErrorText = StoppedText();
    // Retry-After from the answer goes with the failure. Stopped attempts, and attempts that never
    // sent a request, are not held against the host.
    if (requestMade && !Cancelled)
        RecordHostResult(server, HttpStatus, true, retryAfter);
    return Outcome(false);
}

// Throws when the file cannot be read, is larger than a manifest may be, or fails signature
// verification.
void TFileDownload::VerifySignature(const QString& server, const QString& partPath)
{
    QFile file(partPath);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(FillPlaceholders(Translate(QStringLiteral("Cannot open file \"%s\". %s")), {partPath, file.errorString()}));
    // Only manifests are signed, and their bodies are capped far below this.
    const QByteArray manifest = file.read(ManifestSizeLimit + 1);
    if (manifest.size() > ManifestSizeLimit)
        throw Exception(QStringLiteral("The server sent more than %1 MiB for a manifest").arg(ManifestSizeLimit >> 20));
    // A size of -1 keeps the checksum query off the signature request.
    const QString path = ComposeRequestPath(server, FHost, SignaturePath(FUrl), -1, QString());
    const TVerifiedSignature verified = FetchVerifiedSignature(
        {server, Servers().Port(), path, 0, FTimeoutMs, DeadlineMs, RateFloor}, FUrl, manifest, Signature,
        [this] { return CancellationRequested(); });
    SignedAt = verified.SignedAt;
    LogDiagnostics(QStringLiteral("signature host=%1 path=%2 key=%3 signed_at=%4")
                       .arg(server, FUrl, verified.KeyIdText)
                       .arg(verified.SignedAt));
}

// Times one attempt against ProbeHost in ticks; the attempt's outcome is left in the fields
// DownloadFromServer sets.
void TServerProbe::run()
{
    const uint64_t started = TickMs();
    DownloadFromServer(ProbeHost);
    Elapsed = TickMs() - started;
}

void SetDownloadConnectionLimit()
{
    // Throws when the limit is refused, or when reading it back gives less than was set.
    if (!SetConnectionsPerServer(DownloadConnectionsPerServer, DownloadConnectionsPerServer))
        throw Exception(SystemErrorMessage(InvalidArgumentError()));
    if (ConnectionsPerServer(false) < DownloadConnectionsPerServer || ConnectionsPerServer(true) < DownloadConnectionsPerServer)
        throw Exception(Translate(QStringLiteral("WinINet did not accept the download connection limit.")));
}
