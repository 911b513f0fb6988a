/*
 * Holds the process-wide server configuration behind one shared mutex. This covers the hosts and
 * port, the user's server choice, the preferred server per request host, and the state behind the
 * connection notice. ServerCandidates orders the servers for a request, and RecordServerSuccess
 * feeds what worked back into that order. The Begin and End manifest pair counts manifest fetches
 * for ConnectionState. Getters return copies taken under the lock, so callers can use them without
 * holding it.
 */
#include "ServerTable.h"

#include "platform/Clock.h"

#include <QMutexLocker>

namespace {

constexpr uint64_t SlowManifestRequestMs = 1500;

bool SameHost(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Callers hold the lock or a copy of the hosts.
bool IsServer1Of(const TServerHosts& hosts, const QString& host)
{
    return SameHost(host, hosts.ScriptsServer1) || SameHost(host, hosts.BotServer1);
}

}  // namespace

// The function-local static is built on first use, so the lock exists whenever any member first
// takes it.
QMutex& SharedServerLock()
{
    static QMutex lock;
    return lock;
}

TServerTable& Servers()
{
    static TServerTable table;
    return table;
}

void TServerTable::Configure(const TServerHosts& hosts, uint16_t port)
{
    QMutexLocker locker(&SharedServerLock());
    FHosts = hosts;
    FPort = port;
}

TServerHosts TServerTable::Hosts() const
{
    QMutexLocker locker(&SharedServerLock());
    return FHosts;
}

uint16_t TServerTable::Port() const
{
    QMutexLocker locker(&SharedServerLock());
    return FPort;
}

QString TServerTable::GroupHost(int group) const
{
    const TServerHosts hosts = Hosts();
    return group == sgBot ? hosts.BotServer1 : hosts.ScriptsServer1;
}

QString TServerTable::GroupProbePath(int group)
{
    return group == sgBot ? QStringLiteral("/update/xbt/updater.xml") : QStringLiteral("/updater.xml");
}

bool TServerTable::IsServer1Host(const QString& host) const
{
    return IsServer1Of(Hosts(), host);
}

bool TServerTable::IsServer3Host(const QString& host) const
{
    return SameHost(host, Hosts().Server3);
}

QString TServerTable::LabelServerHosts(const QString& text) const
{
    const TServerHosts hosts = Hosts();
    // Both Server 1 hosts map to the same label. Replacements run in array order and ignore letter
    // case; empty hosts are skipped.
    const std::pair<const QString&, QLatin1String> replacements[] = {
        {hosts.ScriptsServer1, QLatin1String("Server 1")},
        {hosts.BotServer1, QLatin1String("Server 1")},
        {hosts.Server2, QLatin1String("Server 2")},
        {hosts.Server3, QLatin1String("Server 3")},
    };
    QString result = text;
    for (const auto& [host, label] : replacements) {
        if (!host.isEmpty())
            result.replace(host, label, Qt::CaseInsensitive);
    }
    return result;
}

void TServerTable::ApplyServerChoice(int choice)
{
    QMutexLocker locker(&SharedServerLock());
    // Out-of-range choices fall back to 0, automatic. Clearing the preferences, the fallback and
    // the current server lets the new choice decide from the next request on.
    FServerChoice = choice >= 0 && choice <= 3 ? choice : 0;
    FPreferredServers.clear();
    FLastFallbackServer.clear();
    FCurrentServer = 0;
}

int TServerTable::ServerChoice() const
{
    QMutexLocker locker(&SharedServerLock());
    return FServerChoice;
}

void TServerTable::SetPreferredServer(const QString& groupHost, const QString& serverHost)
{
    QMutexLocker locker(&SharedServerLock());
    // Keys are lower-cased so that lookups by group host ignore letter case.
    FPreferredServers.insert(groupHost.toLower(), serverHost);
}

QString TServerTable::PreferredServer(const QString& groupHost) const
{
    QMutexLocker locker(&SharedServerLock());
    return FPreferredServers.value(groupHost.toLower());
}

QStringList TServerTable::ServerCandidates(const QString& host) const
{
    QMutexLocker locker(&SharedServerLock());
    // Only a Server 1 host gains the two mirrors; any other host is tried alone.
    QStringList candidates{host};
    if (IsServer1Of(FHosts, host))
        candidates << FHosts.Server2 << FHosts.Server3;
    // A manual choice keeps just that server; for example, choice 2 for a Server 1 host leaves
    // only Server 2.
    if (candidates.size() > 1 && FServerChoice >= 1 && FServerChoice <= 3)
        candidates = QStringList{candidates.at(FServerChoice - 1)};
    QString preferred = FPreferredServers.value(host.toLower());
    if (preferred.isEmpty())
        preferred = FLastFallbackServer;
    // The preferred server, or else the last mirror that worked, moves to the front. The check at
    // > 0 leaves the list as it is when that server is already first or absent.
    if (const qsizetype at = candidates.indexOf(preferred); !preferred.isEmpty() && at > 0)
        candidates.move(at, 0);
    return candidates;
}

void TServerTable::RecordServerSuccess(const QString& requestHost, const QString& serverHost)
{
    QMutexLocker locker(&SharedServerLock());
    FPreferredServers.insert(requestHost.toLower(), serverHost);
    const bool isServer2 = SameHost(serverHost, FHosts.Server2);
    const bool isServer3 = SameHost(serverHost, FHosts.Server3);
    // A success on a mirror also becomes the fallback for hosts that have no preference of their
    // own.
    if (isServer2 || isServer3)
        FLastFallbackServer = serverHost;
    if (isServer2)
        FCurrentServer = 2;
    else if (isServer3)
        FCurrentServer = 3;
    else if (IsServer1Of(FHosts, serverHost))
        FCurrentServer = 1;
}

void TServerTable::BeginManifestRequest()
{
    QMutexLocker locker(&SharedServerLock());
    // The timer and the failure flag reset only when the first of overlapping requests begins. The
    // slow notice therefore measures from that start, and a failure stays reported until a new
    // batch begins.
    if (FActiveManifestRequests == 0) {
        FManifestRequestsStarted = TickMs();
        FManifestRequestFailed = false;
    }
    ++FActiveManifestRequests;
}

void TServerTable::EndManifestRequest(bool failed)
{
    QMutexLocker locker(&SharedServerLock());
    if (FActiveManifestRequests > 0)
        --FActiveManifestRequests;
    if (failed)
        FManifestRequestFailed = true;
}

TConnectionState TServerTable::ConnectionState() const
{
    QMutexLocker locker(&SharedServerLock());
    if (FActiveManifestRequests > 0)
        return TickMs() - FManifestRequestsStarted >= SlowManifestRequestMs ? csSlow : csQuiet;
    return FManifestRequestFailed ? csFailed : csQuiet;
}

int TServerTable::CurrentServerNumber() const
{
    QMutexLocker locker(&SharedServerLock());
    return FCurrentServer;
}
