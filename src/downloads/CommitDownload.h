#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// A checksum that counts: not empty and not "0", which asks only for the file to exist.
bool HasChecksum(const QString& hash);

// What a downloaded file must be before it may replace its destination.
struct TDownloadCheck {
    int64_t RequiredSize = -1;  // negative: unknown
    QString RequiredHash;       // the signed decimal CRC-32 of the manifest; see HasChecksum
    bool ManifestRoot = false;  // a manifest: its document element must be "Config" or "PROJECTS"
};

// Checks a finished part file (its size and running CRC-32 as received) and moves it over the
// destination with write-through. Raises with the failure's message: "Manifest size mismatch",
// "Manifest checksum mismatch", "Invalid server manifest", "Download stopped" (translated) when a
// stop is asked for before the move, or the file-operation error of the destination.
void CommitDownload(const QString& partPath, const QString& destination, int64_t received, uint32_t crc,
                    const TDownloadCheck& check, const std::function<bool()>& stopRequested);
