#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

class TLocalSettings;

// How one server answered its probe.
enum TProbeResult : int {
    prAnswered = 0,
    prOutOfDate = 1,  // it answered with other content than Server 1
    prFailed = 2,
    prStopped = 3,  // still busy when the stragglers were told to stop
};

struct TServerProbeReport {
    int Server = 0;  // 1..3
    TProbeResult Result = prFailed;
    uint64_t ElapsedMs = 0;
    QString Error;  // the probe's error text, for prFailed
};

// Where a server group's preferred server came from.
enum TSelectionSource : int {
    ssManual = 0,  // the user chose the server for every group
    ssStored = 1,  // the automatic choice of the last day, from the settings
    ssProbed = 2,  // the fastest up-to-date server of the probes just made
    ssNone = 3,    // no server qualified: requests try the servers in their usual order
};

struct TGroupSelection {
    int Group = 0;
    int Server = 0;  // 1..3; 0 with ssNone
    TSelectionSource Source = ssNone;
    int64_t ChosenAt = 0;  // Unix seconds of an automatic choice
    QList<TServerProbeReport> Probes;  // with ssProbed and ssNone
};

struct TServerSelectionReport {
    int Choice = 0;  // 0 automatic, 1..3 a server
    QList<TGroupSelection> Groups;
};

struct TServerSelectionRequest {
    // This choice instead of the stored one, for one run; nothing of it is stored.
    std::optional<int> Choice;
    // Probe even when the stored automatic choice is less than a day old.
    bool ProbeNow = false;
};

// Applies the stored server choice and, when it is automatic, gives each server group its
// preferred server: the stored one while it is less than a day old, else the fastest of three
// parallel probes whose content matches Server 1's. Keeps the window responsive while probing.
// Returns what was chosen and why.
TServerSelectionReport SelectServersAutomatically(TLocalSettings& settings, const TServerSelectionRequest& request = {});

inline constexpr int ProbeTimeoutMs = 1200;
inline constexpr int ProbeStragglerLimitMs = 2500;
inline constexpr long long ProbeSizeLimit = 524288;
inline constexpr long long StoredChoiceLifetimeSeconds = 86400;
