#pragma once

#include "HttpTransfer.h"
#include "servers/ManifestSignature.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

// What a manifest must come with when the deployment pins keys: a detached signature at its path
// plus ".minisig" on the server that sent it, made by one of the keys, and signed no earlier than
// the newest manifest of that path accepted before (no rollback).
struct TSignatureRequirement {
    QList<TSigningKey> Keys;          // empty: nothing is fetched or checked
    int64_t MinimumSigningTime = 0;   // Unix seconds; 0 while none was accepted

    bool Required() const { return !Keys.isEmpty(); }
};

// A signature file is four short lines; anything longer is not one.
inline constexpr qsizetype SignatureSizeLimit = 4096;

// The path of a manifest's signature: ".minisig" after the path, before a query.
QString SignaturePath(const QString& manifestPath);

// Fetches the signature with the request (its path already the signature's, on the server that
// sent the manifest) and checks the manifest's bytes against it, the trusted keys, the manifest's
// path as the trusted comment names it and the minimum signing time. Returns what the signature vouches for; raises with a sentence for the status line
// and the log when the signature is missing, cannot be fetched, is too large, is invalid or is
// older than the minimum, and with "Download stopped" (translated) when stopped.
TVerifiedSignature FetchVerifiedSignature(const THttpRequest& request, const QString& manifestPath, const QByteArray& manifest,
                                          const TSignatureRequirement& requirement,
                                          const std::function<bool()>& stopRequested);
