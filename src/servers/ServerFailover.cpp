/*
 * Runs one request across a server and its mirrors. The table supplies the ordered candidates and
 * the caller's attempt callback does each transfer. The loop ends on the first success, on a stop
 * request, or on a failure the failover rule does not pass. Failures build up as one line per
 * server, with hosts relabelled as Server 1 to 3. Requests that look like manifest fetches are
 * counted in the table through a scope object, which ends the count on every way out of the run.
 */
#include "ServerFailover.h"

#include "shell/UiLanguages.h"

namespace {

QString TrimWhiteAndControl(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Drops every leading and trailing code unit at or below U+0020, which includes the CR LF that
    // ends each collected line.
    while (first < last && text.at(first).unicode() <= u' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

// Ends the manifest-request count of a run on every way out.
class TManifestRequestScope final {
public:
    TManifestRequestScope(TServerTable& table, bool counted) : FTable(table), FCounted(counted)
    {
        if (FCounted)
            FTable.BeginManifestRequest();
    }
    ~TManifestRequestScope()
    {
        if (FCounted)
            FTable.EndManifestRequest(FFailed);
    }
    void SetFailed(bool failed) { FFailed = failed; }

private:
    TServerTable& FTable;
    bool FCounted;
    // Starts as failed, so an exception thrown out of an attempt ends the count as a failure.
    bool FFailed = true;
};

}  // namespace

bool IsManifestRequest(const QString& url, int64_t requiredSize)
{
    return requiredSize < 0 && url.toLower().contains(QLatin1String(".xml"));
}

bool FailoverContinuesAfter(uint32_t httpStatus)
{
    switch (httpStatus) {
    case 0:
    case 200:
    case 404:
    case 408:
    case 500:
    case 502:
    case 504:
        return true;
    default:
        return false;
    }
}

TFailoverResult RunServerFailover(TServerTable& table, const TServerRequest& request,
                                  const std::function<bool()>& stopRequested,
                                  const std::function<TAttemptOutcome(const QString& serverHost)>& attempt)
{
    const QStringList candidates = table.ServerCandidates(request.Host);
    TManifestRequestScope manifestScope(table, IsManifestRequest(request.Url, request.RequiredSize));
    TFailoverResult result;
    QString collected;
    for (const QString& server : candidates) {
        if (stopRequested()) {
            result.Cancelled = true;
            collected = Translate(QStringLiteral("Download stopped"));
            break;
        }
        const TAttemptOutcome outcome = attempt(server);
        if (outcome.Succeeded) {
            table.RecordServerSuccess(request.Host, server);
            result.Succeeded = true;
            manifestScope.SetFailed(false);
            return result;
        }
        collected += table.LabelServerHosts(server) + QStringLiteral(": ") + table.LabelServerHosts(outcome.ErrorText) +
                     QStringLiteral("\r\n");
        // A cancellation, an interrupted body, a paused server or a status outside the list ends
        // the run. For example, a 404 goes on to the next server while a 403 stops.
        if (outcome.Cancelled || outcome.TransferInterrupted || outcome.ServerPaused ||
            !FailoverContinuesAfter(outcome.HttpStatus))
            break;
    }
    result.ErrorText = TrimWhiteAndControl(collected);
    manifestScope.SetFailed(!result.ErrorText.isEmpty());
    return result;
}
