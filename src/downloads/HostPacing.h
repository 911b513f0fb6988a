#pragma once

#include "platform/Exceptions.h"

#include <QList>
#include <QString>

#include <cstdint>

// Pacing of requests per server host, shared by every worker of the process: the spacing from
// one request's start to the next, queues in arrival order, and blocks after failures and
// rejections. Guarded by the one lock of the shared server state.
struct THostLimit {
    uint64_t NextRequest = 0;  // earliest start of the next request
    uint64_t BlockUntil = 0;   // blocked while the tick is below this
    int32_t Failures = 0;      // failed requests in a row
    bool Rejected = false;     // the block is a cooldown after 403, 429 or 503
};

// The host is in cooldown after a rejection; the message names the seconds left.
class EServerCooldown final : public Exception {
public:
    using Exception::Exception;
};

// The host is blocked after failures that were not rejections.
class EServerUnavailable final : public Exception {
public:
    using Exception::Exception;
};

// Whoever waits for a turn at a host: the download worker. Its identity keeps its queue place.
class TPacedRequester {
public:
    virtual ~TPacedRequester() = default;
    virtual bool CancellationRequested() const = 0;
};

// Returns when the worker may send its request to the host. Raises EDownloadStopped
// when the worker is asked to stop, EServerCooldown or EServerUnavailable while the host is
// blocked. The worker leaves the host's queue on every way out.
void WaitForHostTurn(const QString& host, uint32_t intervalMs, const TPacedRequester* worker);

// The outcome of a request that was made and not stopped.
void RecordHostResult(const QString& host, uint32_t httpStatus, bool failed, int64_t retryAfterSeconds);

// The record of a host (tests, diagnostics).
THostLimit HostLimitOf(const QString& host);

// A turn that the pacing granted: to whom, and the clock's tick when it did.
struct THostTurn {
    const TPacedRequester* Requester = nullptr;
    uint64_t GrantedMs = 0;
};

// The latest turns granted at a host, oldest first (the last HostTurnsKept), and how many workers
// wait there now (tests, diagnostics).
inline constexpr qsizetype HostTurnsKept = 64;
QList<THostTurn> GrantedTurns(const QString& host);
qsizetype WaitingAtHost(const QString& host);

// Forgets every record and queue (tests).
void ResetHostPacing();
