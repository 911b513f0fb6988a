#pragma once

class TLocalSettings;

// Applies the stored server choice and, when it is automatic, gives each server group its
// preferred server: the stored one while it is less than a day old, else the fastest of three
// parallel probes whose content matches Server 1's. Keeps the window responsive while probing.
void SelectServersAutomatically(TLocalSettings& settings);

inline constexpr int ProbeTimeoutMs = 1200;
inline constexpr int ProbeStragglerLimitMs = 2500;
inline constexpr long long ProbeSizeLimit = 524288;
inline constexpr long long StoredChoiceLifetimeSeconds = 86400;
