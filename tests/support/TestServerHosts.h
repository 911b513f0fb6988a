#pragma once

#include "servers/ServerTable.h"

// Server hosts used by the tests of the server table, failover and log labelling.
namespace test_hosts {
inline const QString Scripts = QStringLiteral("scripts.test.example");
inline const QString Bot = QStringLiteral("bot.test.example");
inline const QString S2 = QStringLiteral("192.0.2.77");
inline const QString S3 = QStringLiteral("mirror.test.example");
inline const TServerHosts All{Scripts, Bot, S2, S3};
}  // namespace test_hosts
