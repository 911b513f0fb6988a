/*
 * Spaces requests per host across worker threads, and blocks hosts that fail or refuse. Each
 * worker calls WaitForHostTurn, which queues it under the host's lowercase name. Under the shared
 * server lock, turns are granted in queue order, each no sooner than the interval after the
 * previous grant. RecordHostResult updates the host's failure count and block time, which later
 * waits turn into a cooldown or unavailable error. All tables live in one static instance guarded
 * by SharedServerLock, with one wait condition woken on every change.
 */
#include "HostPacing.h"

#include "DownloadStopped.h"
#include "platform/Clock.h"
#include "servers/ServerTable.h"
#include "shell/UiLanguages.h"

#include <QHash>
#include <QList>
#include <QMutexLocker>
#include <QWaitCondition>

#include <algorithm>

namespace {

// Hosts matched by IsServer1Host get at least one second between requests, whatever interval the
// caller asks for.
constexpr uint32_t Server1MinimumIntervalMs = 1000;
// How soon a waiting worker notices that it was asked to stop; its turn wakes it on time.
constexpr uint64_t StopCheckMs = 50;
// A connection failure blocks the host for 30 seconds; a rejection or three failures in a row
// block it for two minutes or a longer retryAfterSeconds.
constexpr uint64_t ConnectionFailureBlockMs = 30000;
constexpr uint64_t CooldownMs = 120000;
constexpr int32_t FailuresBeforeCooldown = 3;

struct TPacingTables {
    QHash<QString, THostLimit> HostLimits;
    QHash<QString, QList<const TPacedRequester*>> HostQueues;
    QHash<QString, QList<THostTurn>> GrantedTurns;
    // Woken whenever a queue or a record changes, so that the next worker reckons its turn anew.
    QWaitCondition Changed;
};

TPacingTables& Tables()
{
    static TPacingTables tables;
    return tables;
}

bool IsRejection(uint32_t status)
{
    return status == 403 || status == 429 || status == 503;
}

// Removes the worker from its host's queue on every way out of the wait.
class TQueueMembership final {
public:
    // Joins the queue on construction. On destruction, a worker still queued (one that threw or
    // was stopped) is removed and the others are woken; a granted worker is already gone from the
    // queue.
    TQueueMembership(const QString& key, const TPacedRequester* worker) : FKey(key), FWorker(worker)
    {
        QMutexLocker locker(&SharedServerLock());
        Tables().HostQueues[FKey].append(FWorker);
    }
    ~TQueueMembership()
    {
        QMutexLocker locker(&SharedServerLock());
        if (Tables().HostQueues[FKey].removeOne(FWorker))
            Tables().Changed.wakeAll();
    }

private:
    const QString& FKey;
    const TPacedRequester* FWorker;
};

[[noreturn]] void RaiseStopped()
{
    throw EDownloadStopped();
}

}  // namespace

void WaitForHostTurn(const QString& host, uint32_t intervalMs, const TPacedRequester* worker)
{
    const QString key = host.toLower();
    if (Servers().IsServer1Host(host) && intervalMs < Server1MinimumIntervalMs)
        intervalMs = Server1MinimumIntervalMs;
    // Checked before queueing, so a cancelled worker never joins.
    if (worker->CancellationRequested())
        RaiseStopped();

    TQueueMembership membership(key, worker);
    QMutexLocker locker(&SharedServerLock());
    TPacingTables& tables = Tables();
    for (;;) {
        if (worker->CancellationRequested())
            RaiseStopped();
        THostLimit limit = tables.HostLimits.value(key);
        const uint64_t now = TickMs();
        if (now < limit.BlockUntil) {
            if (limit.Rejected) {
                // Rounds up to whole seconds: 1500 ms left shows as 2.
                const qint64 seconds = static_cast<qint64>((limit.BlockUntil - now + 999) / 1000);
                throw EServerCooldown(Translate(QStringLiteral("Server cooldown: wait %d seconds before retrying."))
                                          .replace(QLatin1String("%d"), QString::number(seconds)));
            }
            throw EServerUnavailable(Translate(QStringLiteral("Server temporarily unavailable")));
        }
        QList<const TPacedRequester*>& queue = tables.HostQueues[key];
        // Only the head of the queue may take a turn, which keeps turns in arrival order.
        const bool first = !queue.isEmpty() && queue.first() == worker;
        if (first && now >= limit.NextRequest) {
            limit.NextRequest = now + intervalMs;
            tables.HostLimits.insert(key, limit);
            queue.removeFirst();
            QList<THostTurn>& turns = tables.GrantedTurns[key];
            // Keeps the last HostTurnsKept grants per host, dropping the oldest.
            if (turns.size() == HostTurnsKept)
                turns.removeFirst();
            turns.append({worker, now});
            tables.Changed.wakeAll();
            return;
        }
        // The first in the queue sleeps until its turn; the others until the queue moves.
        uint64_t deadline = now + StopCheckMs;
        if (first)
            deadline = std::min(deadline, limit.NextRequest);
        // The wait ends at the deadline or at any wakeAll, so a cancelled worker notices within 50
        // ms.
        WaitUntilTick(tables.Changed, SharedServerLock(), deadline);
    }
}

void RecordHostResult(const QString& host, uint32_t httpStatus, bool failed, int64_t retryAfterSeconds)
{
    QMutexLocker locker(&SharedServerLock());
    const QString key = host.toLower();
    THostLimit limit = Tables().HostLimits.value(key);
    // A success resets the failure count to zero.
    limit.Failures = failed ? limit.Failures + 1 : 0;
    // A status of 0 with failure means no HTTP answer; that gives a 30-second block unless a
    // rejection is on record.
    if (failed && httpStatus == 0 && !limit.Rejected)
        limit.BlockUntil = std::max(limit.BlockUntil, TickMs() + ConnectionFailureBlockMs);
    if (IsRejection(httpStatus) || limit.Failures >= FailuresBeforeCooldown) {
        const uint64_t now = TickMs();
        // Rejected stays set while an earlier rejection's block still runs, and a 403, 429 or 503
        // sets it anew; three failures alone give a block shown as "temporarily unavailable".
        limit.Rejected = (now < limit.BlockUntil && limit.Rejected) || IsRejection(httpStatus);
        uint64_t duration = CooldownMs;
        // Only values above 120 replace the two-minute default: 300 gives 300 seconds, while 60
        // keeps 120.
        if (retryAfterSeconds > 120 && retryAfterSeconds <= 2147483647)
            duration = static_cast<uint64_t>(retryAfterSeconds) * 1000;
        // Taking the maximum means a new result never shortens an existing block.
        limit.BlockUntil = std::max(limit.BlockUntil, TickMs() + duration);
    }
    Tables().HostLimits.insert(key, limit);
    Tables().Changed.wakeAll();
}

THostLimit HostLimitOf(const QString& host)
{
    QMutexLocker locker(&SharedServerLock());
    return Tables().HostLimits.value(host.toLower());
}

QList<THostTurn> GrantedTurns(const QString& host)
{
    QMutexLocker locker(&SharedServerLock());
    return Tables().GrantedTurns.value(host.toLower());
}

qsizetype WaitingAtHost(const QString& host)
{
    QMutexLocker locker(&SharedServerLock());
    return Tables().HostQueues.value(host.toLower()).size();
}

void ResetHostPacing()
{
    QMutexLocker locker(&SharedServerLock());
    Tables().HostLimits.clear();
    Tables().HostQueues.clear();
    Tables().GrantedTurns.clear();
    Tables().Changed.wakeAll();
}
