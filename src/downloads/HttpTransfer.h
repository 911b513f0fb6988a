#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

// The least a transfer must bring: on average at least BytesPerSecond over each window of
// WindowMs from its start on. Zero values set no floor.
struct TRateFloor {
    uint32_t BytesPerSecond = 0;
    uint32_t WindowMs = 0;
};

// One plain HTTP GET on the calling thread, its body streamed to the caller. The HTTP layer of
// the download worker: nothing here knows about servers, part files or verification.
struct THttpRequest {
    QString Host;
    uint16_t Port = 80;
    QString Path;             // starts with "/" (see RequestPathError), may hold a query
    int64_t RangeFrom = 0;    // above 0: "Range: bytes=N-"
    uint32_t TimeoutMs = 0;   // connect (at most 2000 ms) and the longest silence while receiving
    uint32_t DeadlineMs = 0;  // above 0: the whole transfer, however steadily bytes arrive
    TRateFloor RateFloor;
};

struct THttpResponseHead {
    uint32_t Status = 0;
    // Header values of up to 63 characters; longer or missing ones read as empty.
    QString RetryAfter;
    QString ContentLength;
    QString ContentRange;
};

// What the caller does with the response. Returning false from a callback ends the transfer;
// the callback has then recorded why. A callback may also raise: the transfer ends, and once it
// is closed PerformHttpGet raises the same error.
struct THttpHandlers {
    std::function<bool(const THttpResponseHead&)> OnHead;
    std::function<bool(const char* data, std::size_t size)> OnBody;
    std::function<bool()> StopRequested;  // polled every 50 ms while waiting for the network
};

struct THttpResult {
    bool Completed = false;      // the body ended: whole, or cut short by the server (BodyCutShort)
    bool BodyCutShort = false;   // the connection closed before the announced length
    bool AbortedByHandler = false;
    bool HeadReceived = false;
    QString ErrorText;           // the transport's message when neither of the above
};

THttpResult PerformHttpGet(const THttpRequest& request, const THttpHandlers& handlers);

// Why a request path cannot be sent (it must be a path on the server, beginning with "/"), or
// empty when it can. Unusual characters in a path are sent percent-encoded; "%" sequences stay.
QString RequestPathError(const QString& path);

// The process-wide limit of simultaneous transfers to one server, per protocol version. Values
// below 1 are refused and leave the limit unchanged.
bool SetConnectionsPerServer(int http11, int http10);
int ConnectionsPerServer(bool http10);

// Largest piece of body handed over at once: libcurl's largest receive buffer. Fewer, larger
// reads and writes cost half the processor time of 64 KiB ones on a fast link.
inline constexpr std::size_t HttpReceiveChunk = 524288;
