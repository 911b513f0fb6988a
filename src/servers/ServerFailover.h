#pragma once

#include "ServerTable.h"

#include <QString>

#include <cstdint>
#include <functional>

// What one attempt against one server ended with.
struct TAttemptOutcome {
    bool Succeeded = false;
    QString ErrorText;
    uint32_t HttpStatus = 0;           // 0 when no HTTP response arrived
    bool Cancelled = false;            // stopped on request
    bool TransferInterrupted = false;  // broke off inside the body
    bool ServerPaused = false;         // refused: the server is in cooldown
};

struct TFailoverResult {
    bool Succeeded = false;
    bool Cancelled = false;  // a stop request was seen before an attempt
    QString ErrorText;       // empty on success; else the failures of every server tried
};

// The request of one failover run: the host it names, its path and the size the manifest
// promises (negative when unknown).
struct TServerRequest {
    QString Host;
    QString Url;
    int64_t RequiredSize = -1;
};

// A request without a known size whose path names an XML file: counted by the connection notice.
bool IsManifestRequest(const QString& url, int64_t requiredSize);

// Whether a failed attempt with this status lets the run go on to the next server.
bool FailoverContinuesAfter(uint32_t httpStatus);

// Tries the servers of the request in their order until one succeeds or the failover rule stops
// the run. The attempt is called only after stopRequested() said no; it resets the caller's
// per-attempt state itself.
TFailoverResult RunServerFailover(TServerTable& table, const TServerRequest& request,
                                  const std::function<bool()>& stopRequested,
                                  const std::function<TAttemptOutcome(const QString& serverHost)>& attempt);
