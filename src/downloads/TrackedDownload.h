#pragma once

#include <QString>

#include <cstdint>

class TTrackedDownloadView;

// The manifest entry of a file fetched on its own: its path on the scripts server, size and
// checksum, as written, and its SHA-256 ("sha256", hexadecimal; empty when the entry has none).
struct TTrackedEntry {
    QString Url;
    QString Size;
    QString Hash;
    QString Sha256 = {};
};

// Fetches one file from the scripts server with its own progress display. True only when the
// destination then holds the file with the entry's size, checksum and, when the entry's SHA-256 is
// not empty, that SHA-256 (a caller without a pinned key leaves it out: TrustedSha256); a
// destination that fails a test is deleted. Raises EDownloadStopped when stopped and the
// download's error text when it failed.
bool DownloadTrackedFile(const TTrackedEntry& entry, const QString& destination, TTrackedDownloadView& view);
