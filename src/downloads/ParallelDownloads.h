#pragma once

#include "DetachedSignature.h"
#include "HostPacing.h"
#include "HttpTransfer.h"
#include "servers/ServerFailover.h"

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

// The path sent to one server: the mirror prefix for Server 3 when the request names a group,
// and the version query "qelbix_v=" for files of known size and checksum. Raises when the
// checksum text is not an integer.
QString ComposeRequestPath(const QString& server, const QString& requestHost, const QString& url, int64_t requiredSize,
                           const QString& requiredHash);

// Bodies of unknown size larger than this are refused: a server that never ends its body must not
// fill the disk. Manifests have their own, smaller cap (ManifestSizeLimit).
inline constexpr int64_t UnknownSizeDownloadLimit = 64ll << 20;

// A transfer that brings less than 1 KiB per second on average over a minute is given up (and
// repeated like one that broke off): a server that drips cannot hold a worker for hours, while a
// slow but working line is far above it. Small requests have a deadline besides (DeadlineMs).
inline constexpr TRateFloor DownloadRateFloor{1024, 60000};

// Fetches one file from the servers of its request into a part file beside the destination,
// verifies size and checksum, and moves it into place. Created idle; the owner sets the public
// fields it wants, starts it, polls GetProgress and RetryWaitSeconds, calls Terminate to stop it,
// and reads the results after the thread has finished.
class TFileDownload : public QThread, public TPacedRequester {
public:
    TFileDownload(const QString& host, const QString& url, const QString& destination, uint32_t timeoutMs,
                  int64_t requiredSize, const QString& requiredHash);

    // Asks the worker to stop; also before it has started.
    void Terminate() { FTerminated = true; }
    bool CancellationRequested() const override { return FTerminated; }
    void GetProgress(int64_t& received, int64_t& expected) const;
    void SetProbeLimit(int64_t limit) { FProbeLimit = limit; }
    // The SHA-256 a signed manifest gives for the file (hexadecimal): the file is then accepted
    // only when it matches too. Empty: not checked. Set before the start.
    void SetRequiredSha256(const QString& sha256) { FRequiredSha256 = sha256; }
    QString PartFilePath() const { return FDestination + QStringLiteral(".download-part"); }

    std::atomic<int> RetryWaitSeconds{0};
    bool Cancelled = false;
    uint32_t RequestIntervalMs;
    // Above 0: the longest one attempt may take, for small requests (manifests, probes) that a
    // steady drip must not keep alive. Set before the start, like the floor.
    uint32_t DeadlineMs = 0;
    TRateFloor RateFloor = DownloadRateFloor;
    // With keys, the file (a manifest) is accepted from a server only with a valid signature from
    // that same server; otherwise the next server is tried. Set before the start.
    TSignatureRequirement Signature;
    // The signing time of the accepted manifest when a signature was required; 0 otherwise.
    int64_t SignedAt = 0;
    QString ErrorText;
    uint32_t HttpStatus = 0;
    bool ServerPaused = false;

protected:
    void run() override;
    // One attempt against one server; fills the result fields and returns them.
    TAttemptOutcome DownloadFromServer(const QString& server);

private:
    void SetProgress(int64_t received, int64_t expected);
    void SetReceived(int64_t received);
    void ResetForAttempt();
    TAttemptOutcome Outcome(bool succeeded) const;
    // The manifest in the part file checked against its signature on the server; raises.
    void VerifySignature(const QString& server, const QString& partPath);

    QString FHost;
    QString FUrl;
    QString FDestination;
    mutable QMutex FProgressLock;
    int64_t FReceived = 0;
    int64_t FExpected = -1;
    uint32_t FTimeoutMs;
    int64_t FRequiredSize;
    QString FRequiredHash;
    QString FRequiredSha256;
    bool FTransferInterrupted = false;
    int64_t FProbeLimit = 0;
    std::atomic<bool> FTerminated{false};
};

// One attempt against one given server, without failover or repetition; measures its time.
class TServerProbe final : public TFileDownload {
public:
    using TFileDownload::TFileDownload;
    QString ProbeHost;
    uint64_t Elapsed = 0;

protected:
    void run() override;
};

// Sets the process-wide limit of simultaneous transfers per server to 4 and checks it took.
void SetDownloadConnectionLimit();
