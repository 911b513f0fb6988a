#pragma once

#include "servers/ServerTable.h"

// Points the process's server table at other hosts for its lifetime, then puts back the hosts,
// the port and the server choice it found (which also forgets what was learned meanwhile).
class ScopedServerTable final {
public:
    ScopedServerTable(const TServerHosts& hosts, uint16_t port)
        : FHosts(Servers().Hosts()), FPort(Servers().Port()), FChoice(Servers().ServerChoice())
    {
        Servers().Configure(hosts, port);
    }
    ~ScopedServerTable()
    {
        Servers().Configure(FHosts, FPort);
        Servers().ApplyServerChoice(FChoice);
    }
    ScopedServerTable(const ScopedServerTable&) = delete;
    ScopedServerTable& operator=(const ScopedServerTable&) = delete;

private:
    TServerHosts FHosts;
    uint16_t FPort;
    int FChoice;
};
