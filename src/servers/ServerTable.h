#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdint>

// The four host values of the three update servers (deployment configuration).
struct TServerHosts {
    QString ScriptsServer1;  // group host of the scripts server, its Server 1
    QString BotServer1;      // group host of the bot server, its Server 1
    QString Server2;         // one IPv4 address serving both groups
    QString Server3;         // one host serving both groups below "/mirror/"
};

enum TServerGroup : int { sgScripts = 0, sgBot = 1 };

// What the connection notice shows.
enum TConnectionState : int {
    csQuiet = 0,   // no manifest request, or one younger than 1500 ms
    csSlow = 1,    // a manifest request has taken 1500 ms or more
    csFailed = 2,  // the last manifest request failed; kept until the next one starts
};
inline constexpr int ServerGroupCount = 2;

// The one process-wide lock of the shared server state and of the host pacing tables. Held only
// for short reads and updates, never across network input or output or a sleep.
QMutex& SharedServerLock();

// Which server serves each group, the failover order of one request and the manifest-request
// counters of the connection notice. One instance serves the process (Servers()); tests may make
// their own.
class TServerTable final {
public:
    void Configure(const TServerHosts& hosts, uint16_t port);
    TServerHosts Hosts() const;
    uint16_t Port() const;

    QString GroupHost(int group) const;
    static QString GroupProbePath(int group);
    bool IsServer1Host(const QString& host) const;
    bool IsServer3Host(const QString& host) const;

    // Every server host in the text, in any letter case, replaced by its label ("Server 2", ...).
    QString LabelServerHosts(const QString& text) const;

    // 0 automatic, 1..3 that server for every group; anything else counts as 0. Forgets what was
    // learned about preferred servers.
    void ApplyServerChoice(int choice);
    int ServerChoice() const;
    void SetPreferredServer(const QString& groupHost, const QString& serverHost);
    QString PreferredServer(const QString& groupHost) const;

    // The ordered hosts that one request for this host tries.
    QStringList ServerCandidates(const QString& host) const;

    // The server that served a request for the host successfully.
    void RecordServerSuccess(const QString& requestHost, const QString& serverHost);

    void BeginManifestRequest();
    void EndManifestRequest(bool failed);
    TConnectionState ConnectionState() const;
    // The server (1..3) that last served a request; 0 before the first success.
    int CurrentServerNumber() const;

private:
    TServerHosts FHosts;
    uint16_t FPort = 80;
    int FServerChoice = 0;
    QHash<QString, QString> FPreferredServers;
    QString FLastFallbackServer;
    int FCurrentServer = 0;
    int FActiveManifestRequests = 0;
    uint64_t FManifestRequestsStarted = 0;
    bool FManifestRequestFailed = false;
};

// The process-wide table, configured once at start-up from the deployment configuration.
TServerTable& Servers();

inline QString LabelServerHosts(const QString& text)
{
    return Servers().LabelServerHosts(text);
}
inline void ApplyServerChoice(int choice)
{
    Servers().ApplyServerChoice(choice);
}
inline void SetPreferredServer(const QString& groupHost, const QString& serverHost)
{
    Servers().SetPreferredServer(groupHost, serverHost);
}
inline QStringList ServerCandidates(const QString& host)
{
    return Servers().ServerCandidates(host);
}
inline TConnectionState ConnectionState()
{
    return Servers().ConnectionState();
}
inline int CurrentServerNumber()
{
    return Servers().CurrentServerNumber();
}
