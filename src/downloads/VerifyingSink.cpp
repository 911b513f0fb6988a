/*
 * Receives one HTTP response into a part file and checks it along the way. OnHead validates the
 * status and, for a resumed request, the Content-Range, then works out the expected final size. It
 * hashes the kept prefix again before opening the part file at the offset. OnBody then enforces
 * the size caps, writes each chunk and folds it into the CRC-32 and the optional SHA-256. Every
 * failing check records its message through Fail and returns false so the transfer ends.
 * EnableSha256 must come before the head, because only OnHead creates the hasher.
 */
#include "VerifyingSink.h"

#include "check/FileHash.h"
#include "platform/Exceptions.h"
#include "platform/ReadOnlyFile.h"
#include "platform/SystemError.h"
#include "shell/PlaceholderText.h"
#include "shell/UiLanguages.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Parses decimal text as a 64-bit integer; empty or non-numeric text gives no value, so an absent
// header differs from one that says 0.
std::optional<int64_t> ParseInt64(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    return ok ? std::optional<int64_t>(value) : std::nullopt;
}

}  // namespace

// FOffset starts as the count of bytes kept from an earlier attempt; OnHead sets it to 0 when the
// server sends the whole file.
TVerifyingSink::TVerifyingSink(TPartFile& part, const TSinkLimits& limits, std::function<bool()> stopRequested,
                               TProgress progress)
    : FPart(part), FLimits(limits), FStopRequested(std::move(stopRequested)), FProgress(std::move(progress)),
      FOffset(part.ResumeOffset())
{
}

// The callbacks capture this, so the sink must outlive the transfer that calls them.
THttpHandlers TVerifyingSink::Handlers()
{
    THttpHandlers handlers;
    handlers.StopRequested = FStopRequested;
    handlers.OnHead = [this](const THttpResponseHead& head) { return OnHead(head); };
    handlers.OnBody = [this](const char* data, std::size_t size) { return OnBody(data, size); };
    return handlers;
}

// Keeps only the latest reason and returns false, so a callback can end the transfer with one
// return statement.
bool TVerifyingSink::Fail(const QString& message)
{
    FFailure = message;
    return false;
}

bool TVerifyingSink::OnHead(const THttpResponseHead& head)
{
    // Status and Retry-After are stored before any check, so a refused response still reports
    // them; an unparsable Retry-After counts as 0.
    FHttpStatus = head.Status;
    FRetryAfter = ParseInt64(head.RetryAfter).value_or(0);
    if (head.Status != 200 && head.Status != 206)
        return Fail(QStringLiteral("HTTP %1").arg(head.Status));
    // An answer that is wrong about the kept bytes deletes them: asking for the same range again
    // would only bring the same answer.
    if (head.Status == 206) {
        // For a 1000-byte file with 400 bytes kept, the only accepted header is "bytes
        // 400-999/1000".
        const QString wanted =
            QStringLiteral("bytes %1-%2/%3").arg(FOffset).arg(FLimits.RequiredSize - 1).arg(FLimits.RequiredSize);
        // A 206 answer to a request that kept no bytes is rejected as well.
        if (FOffset <= 0 || head.ContentRange != wanted) {
            FPart.Discard();
            return Fail(QStringLiteral("Invalid Content-Range response"));
        }
    } else {
        FOffset = 0;  // the whole file came instead of the rest
    }
    // A missing or unparsable Content-Length leaves the final size unknown (-1), which Complete
    // and the progress callback treat as no bound.
    FExpected = ParseInt64(head.ContentLength).value_or(-1);
    if (FExpected < 0) {
        FExpected = -1;
    } else if (FOffset > 0) {
        // Content-Length counts only the rest, so the kept offset is added to get the final size;
        // the check keeps that sum from overflowing int64.
        if (FExpected > std::numeric_limits<int64_t>::max() - FOffset) {
            FPart.Discard();
            return Fail(QStringLiteral("Invalid Content-Length response"));
        }
        FExpected += FOffset;
    }
    if (FProgress)
        FProgress(FOffset, FExpected);

    // Both hashes restart empty, because the kept prefix is hashed again below and state from an
    // earlier head must not carry over.
    FCrc = 0;
    FSha256.reset();
    FSha256Text.clear();
    if (FSha256Wanted)
        FSha256 = std::make_unique<TBackgroundSha256>();
    // The kept bytes belong to the whole file's hashes, so they are read back from disk before new
    // data follows; a read failure ends the transfer with its message.
    if (FOffset > 0) {
        try {
            HashKeptPrefix();
        } catch (const Exception& error) {
            return Fail(error.Message());
        }
    }
    if (const QString failure = FPart.Open(FOffset); !failure.isEmpty())
        return Fail(failure);
    FReceived = FOffset;
    return true;
}

bool TVerifyingSink::OnBody(const char* data, std::size_t size)
{
    // The stop request is polled once per chunk.
    if (FStopRequested && FStopRequested())
        return Fail(Translate(QStringLiteral("Download stopped")));
    const auto chunk = static_cast<int64_t>(size);
    // Overrunning the promised size means the bytes cannot be this file, so the part is discarded
    // rather than kept for a resume.
    if (FLimits.RequiredSize >= 0 && FReceived + chunk > FLimits.RequiredSize) {
        FPart.Discard();
        return Fail(Translate(QStringLiteral("Manifest size mismatch")));
    }
    // Passing the probe limit fails without discarding the part.
    if (FLimits.ProbeLimit > 0 && FReceived + chunk > FLimits.ProbeLimit)
        return Fail(QStringLiteral("Server probe size limit exceeded"));
    // The unknown-size cap applies only when neither a promised size nor a probe limit bounds the
    // body; the message gives the cap in whole MiB, so 8388608 becomes 8.
    if (FLimits.RequiredSize < 0 && FLimits.ProbeLimit <= 0 && FLimits.UnknownSizeLimit > 0 &&
        FReceived + chunk > FLimits.UnknownSizeLimit) {
        return Fail((FLimits.Manifest ? QStringLiteral("The server sent more than %1 MiB for a manifest")
                                      : QStringLiteral("The server sent more than %1 MiB for a file of unknown size"))
                        .arg(FLimits.UnknownSizeLimit >> 20));
    }
    // Chunks are written before they are hashed, so the hashes cover only bytes that reached the
    // part file.
    if (const int error = FPart.Write(data, size); error != 0)
        return Fail(SystemErrorMessage(error));
    FCrc = UpdateCrc32(FCrc, data, size);
    if (FSha256)
        FSha256->Update(data, size);
    // FReceived includes the kept prefix, so the caps and progress compare against the whole file.
    FReceived += chunk;
    if (FProgress)
        FProgress(FReceived, FExpected);
    return true;
}

// Without SHA-256, FileHash over the part file supplies the prefix CRC; with it, the prefix is
// read once here and fed to both hashes.
void TVerifyingSink::HashKeptPrefix()
{
    if (!FSha256) {
        FCrc = static_cast<uint32_t>(FileHash(FPart.Path()));
        return;
    }
    TReadOnlyFile file;
    if (const int error = file.Open(FPart.Path()); error != 0)
        throw EOSError(FillPlaceholders(Translate(QStringLiteral("Cannot open file \"%s\". %s")), {FPart.Path(), SystemErrorMessage(error)}), error);
    alignas(64) unsigned char buffer[FileHashChunkSize * 2];
    // Reading stops at FOffset even if the file holds more; a read of 0 bytes before that point
    // means the file is shorter than the kept count.
    for (int64_t offset = 0; offset < FOffset;) {
        int error = 0;
        const std::ptrdiff_t count =
            file.ReadAt(buffer, static_cast<std::size_t>(std::min<int64_t>(sizeof buffer, FOffset - offset)), offset, error);
        if (count < 0)
            throw EOSError(FillPlaceholders(Translate(QStringLiteral("Cannot read file \"%s\". %s")), {FPart.Path(), SystemErrorMessage(error)}), error);
        if (count == 0)
            throw Exception(FillPlaceholders(Translate(QStringLiteral("Cannot read file \"%s\". It ended before its kept bytes.")), {FPart.Path()}));
        FCrc = UpdateCrc32(FCrc, buffer, static_cast<std::size_t>(count));
        FSha256->Update(buffer, static_cast<std::size_t>(count));
        offset += count;
    }
}

// The first call finishes the hasher and caches its text; later calls return the cache, and
// without EnableSha256 the text stays empty.
QString TVerifyingSink::Sha256Text()
{
    if (FSha256) {
        FSha256Text = FSha256->FinalText();
        FSha256.reset();
    }
    return FSha256Text;
}

// With 1000 bytes announced and 600 received this is false; with an unknown length and no promised
// size, any body counts as complete.
bool TVerifyingSink::Complete() const
{
    return !(FExpected >= 0 && FExpected != FReceived) && !(FLimits.RequiredSize >= 0 && FReceived < FLimits.RequiredSize);
}
