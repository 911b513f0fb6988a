#pragma once

#include "HttpTransfer.h"
#include "PartFile.h"
#include "check/BackgroundSha256.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// What one response may bring.
struct TSinkLimits {
    int64_t RequiredSize = -1;      // the size the manifest promises; negative when unknown
    int64_t ProbeLimit = 0;         // above 0: a server probe reads at most this much
    int64_t UnknownSizeLimit = 0;   // above 0: most a body of unknown size may bring
    bool Manifest = false;          // the body is a manifest (the cap's error says so)
};

// Takes one HTTP response into a part file and checks it on the way: the status and the
// Content-Range of a resumed request, the size caps, the writes, and the running CRC-32 of the
// whole file (the kept prefix included), with its SHA-256 too when asked. A check that fails ends
// the transfer with its message.
class TVerifyingSink final {
public:
    using TProgress = std::function<void(int64_t received, int64_t expected)>;

    TVerifyingSink(TPartFile& part, const TSinkLimits& limits, std::function<bool()> stopRequested, TProgress progress);

    // The callbacks of PerformHttpGet, bound to this sink.
    THttpHandlers Handlers();
    // Also computes the SHA-256 of the whole file; asked before the head arrives.
    void EnableSha256() { FSha256Wanted = true; }
    bool OnHead(const THttpResponseHead& head);
    bool OnBody(const char* data, std::size_t size);

    uint32_t HttpStatus() const { return FHttpStatus; }
    int64_t RetryAfterSeconds() const { return FRetryAfter; }
    int64_t Received() const { return FReceived; }
    uint32_t Crc() const { return FCrc; }
    // The SHA-256 of the whole file as 64 lower-case hexadecimal digits, once the body has ended;
    // empty when it was not asked for.
    QString Sha256Text();
    // Why a callback ended the transfer; empty when none did.
    const QString& Failure() const { return FFailure; }
    // The body brought what the response announced and at least what the manifest promised; when
    // not, the transfer broke off and may be resumed.
    bool Complete() const;

private:
    bool Fail(const QString& message);
    // Hashes the bytes kept from an earlier attempt, reading them once for both hashes.
    void HashKeptPrefix();

    TPartFile& FPart;
    TSinkLimits FLimits;
    std::function<bool()> FStopRequested;
    TProgress FProgress;
    int64_t FOffset;
    uint32_t FHttpStatus = 0;
    int64_t FRetryAfter = 0;
    int64_t FReceived = 0;
    int64_t FExpected = -1;  // the final size the response announces
    uint32_t FCrc = 0;
    bool FSha256Wanted = false;
    std::unique_ptr<TBackgroundSha256> FSha256;  // running beside the body as it arrives
    QString FSha256Text;
    QString FFailure;
};
