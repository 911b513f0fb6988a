#pragma once

#include "BundleProgress.h"

#include <QString>

#include <cstdint>

// The archive of a full ZIP run, as the manifest names it.
struct TBundleArchive {
    QString Host;         // the server group host
    QString Url;          // "zipUrl"
    QString Destination;  // the work folder's "package.zip"
    int64_t Size = 0;     // "zipSize"
    QString Hash;         // "zipHash"
    QString Sha256;       // "zipSha256" of a signed manifest: the archive must match it; empty: not checked
};

// Downloads the archive with one resumable worker (30 s timeout), polled every 20 ms: the status
// "Full ZIP | " and the average rate, or "Retrying full ZIP in N sec..." while the worker waits
// to repeat a broken transfer; the bar from received and expected bytes; a progress tick. The
// user's stop is passed on to the worker. Raises EDownloadStopped after a stop, else the worker's
// error text; the worker is stopped and waited for on every way out.
void DownloadBundleArchive(const TBundleArchive& archive, const TBundleCallbacks& callbacks);
