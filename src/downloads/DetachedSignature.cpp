/*
 * Fetches a manifest's detached signature over HTTP and verifies it against the manifest bytes
 * already received. The body is capped at SignatureSizeLimit while it streams. A stop, a bad
 * status, an oversized body or a failed transfer is raised as a translated message. Only a
 * complete body goes on to signature verification, the check of the signed name and the rollback
 * check.
 */
#include "DetachedSignature.h"

#include "platform/Exceptions.h"
#include "servers/ManifestSigningTimes.h"
#include "shell/UiLanguages.h"

namespace {

QString NotFetchedText(const QString& reason)
{
    return Translate(QStringLiteral("The manifest signature cannot be fetched: %1")).arg(reason);
}

}  // namespace

QString SignaturePath(const QString& manifestPath)
{
    // The suffix goes before any query: "m.xml?v=2" becomes "m.xml", then the suffix, then "?v=2".
    const qsizetype query = manifestPath.indexOf(u'?');
    if (query < 0)
        return manifestPath + QLatin1String(ManifestSignatureSuffix);
    return manifestPath.left(query) + QLatin1String(ManifestSignatureSuffix) + manifestPath.mid(query);
}

TVerifiedSignature FetchVerifiedSignature(const THttpRequest& request, const QString& manifestPath, const QByteArray& manifest,
                                          const TSignatureRequirement& requirement,
                                          const std::function<bool()>& stopRequested)
{
    QByteArray signature;
    QString failure;
    THttpHandlers handlers;
    handlers.StopRequested = stopRequested;
    handlers.OnHead = [&](const THttpResponseHead& head) {
        // Any status other than 200 ends the transfer and records the status as the reason.
        if (head.Status == 200)
            return true;
        failure = NotFetchedText(QStringLiteral("HTTP %1").arg(head.Status));
        return false;
    };
    handlers.OnBody = [&](const char* data, std::size_t size) {
        // Checked before appending, so the buffer never grows past the limit.
        if (signature.size() + static_cast<qsizetype>(size) > SignatureSizeLimit) {
            failure = Translate(QStringLiteral("The manifest signature is larger than 4 KiB, so it is no signature."));
            return false;
        }
        signature.append(data, static_cast<qsizetype>(size));
        return true;
    };
    const THttpResult result = PerformHttpGet(request, handlers);
    // A user's stop is reported as such, even when the transfer also recorded a failure.
    if (stopRequested && stopRequested())
        throw Exception(Translate(QStringLiteral("Download stopped")));
    if (!failure.isEmpty())
        throw Exception(failure);
    // A transfer that did not complete and gave no error text is reported as stopped.
    if (!result.Completed)
        throw Exception(NotFetchedText(result.ErrorText.isEmpty() ? Translate(QStringLiteral("Download stopped")) : result.ErrorText));
    if (result.BodyCutShort)
        throw Exception(NotFetchedText(Translate(QStringLiteral("Incomplete download"))));

    const TVerifiedSignature verified = VerifyManifestSignature(manifest, signature, requirement.Keys);
    // The trusted comment and the signing time come from the verified result, so they are checked
    // only once the signature holds; each check raises on failure.
    CheckSignedManifestName(verified.TrustedComment.toUtf8(), manifestPath);
    CheckNotRolledBack(requirement.MinimumSigningTime, verified.SignedAt);
    return verified;
}
