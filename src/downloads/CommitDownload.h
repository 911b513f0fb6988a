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
    QString RequiredSha256;     // hexadecimal SHA-256 from a signed manifest; empty: not checked
};

// Checks a finished part file (its size, running CRC-32 and SHA-256 as received; the SHA-256 empty
// when it was not computed) and moves it over the destination with write-through. Raises with the
// failure's message: "Manifest size mismatch", "Manifest checksum mismatch", the SHA-256 mismatch,
// "Invalid server manifest", "Download stopped" (translated) when a stop is asked for before the
// move, or the file-operation error of the destination.
void CommitDownload(const QString& partPath, const QString& destination, int64_t received, uint32_t crc,
                    const QString& sha256, const TDownloadCheck& check, const std::function<bool()>& stopRequested);
