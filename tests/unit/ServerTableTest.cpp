/*
 * Checks TServerTable, which holds the group hosts and port, the server choice and learned
 * preferences, and the connection state. LabelServerHosts replaces host names in text with server
 * labels. ServerCandidates orders the servers a request may try by manual choice or preference,
 * which RecordServerSuccess sets and ApplyServerChoice clears. BeginManifestRequest and
 * EndManifestRequest, together with the clock, give ConnectionState.
 */
#include "servers/ServerTable.h"
#include "ManualClock.h"
#include "TestServerHosts.h"

#include <gtest/gtest.h>

namespace {

using namespace test_hosts;

class ServerTableTest : public ::testing::Test {
protected:
    void SetUp() override { Table.Configure(All, 8080); }
    TServerTable Table;
};

TEST_F(ServerTableTest, LabelsEveryHostInAnyCase)
{
    EXPECT_EQ(Table.LabelServerHosts(QStringLiteral("http://SCRIPTS.TEST.EXAMPLE/a and Bot.Test.Example, 192.0.2.77; "
                                                     "mirror.test.example/mirror/x scripts.test.example")),
              QStringLiteral("http://Server 1/a and Server 1, Server 2; Server 3/mirror/x Server 1"));
    EXPECT_EQ(Table.LabelServerHosts(QStringLiteral("no host here")), QStringLiteral("no host here"));
    TServerTable unconfigured;  // empty hosts never match
    EXPECT_EQ(unconfigured.LabelServerHosts(QStringLiteral("abc")), QStringLiteral("abc"));
}

TEST_F(ServerTableTest, GroupHostsProbePathsAndPort)
{
    // Each group maps to its configured host and to a fixed probe path.
    EXPECT_EQ(Table.GroupHost(sgScripts), Scripts);
    EXPECT_EQ(Table.GroupHost(sgBot), Bot);
    EXPECT_EQ(TServerTable::GroupProbePath(sgScripts), QStringLiteral("/updater.xml"));
    EXPECT_EQ(TServerTable::GroupProbePath(sgBot), QStringLiteral("/update/xbt/updater.xml"));
    EXPECT_EQ(Table.Port(), 8080);
}

TEST_F(ServerTableTest, CandidatesByChoiceAndPreference)
{
    // Manual choice 2 or 3 sends a group request to that server alone, even one for Bot. Choice 1
    // keeps the requested group host.
    struct Case {
        const char* Name;
        int Choice;
        QString Preferred;     // preferred server of the scripts group, "" for none
        QString Request;
        QStringList Expected;
    } const cases[] = {
        {"automatic", 0, {}, Scripts, {Scripts, S2, S3}},
        {"group host in capitals", 0, {}, Scripts.toUpper(), {Scripts.toUpper(), S2, S3}},
        {"other host", 0, {}, QStringLiteral("198.51.100.1"), {QStringLiteral("198.51.100.1")}},
        {"other host ignores manual choice", 3, {}, QStringLiteral("198.51.100.1"), {QStringLiteral("198.51.100.1")}},
        {"manual 1", 1, {}, Scripts, {Scripts}},
        {"manual 2", 2, {}, Bot, {S2}},
        {"manual 3", 3, {}, Bot, {S3}},
        {"preferred Server 3 first", 0, S3, Scripts, {S3, Scripts, S2}},
        {"preferred Server 2 first", 0, S2, Scripts, {S2, Scripts, S3}},
        {"preference of another group", 0, S3, Bot, {Bot, S2, S3}},
        {"preference outside a manual list", 1, S3, Scripts, {Scripts}},
    };
    // All cases share one table. ApplyServerChoice at each step clears the previous preference, so
    // only cases with Preferred set have one.
    for (const Case& c : cases) {
        Table.ApplyServerChoice(c.Choice);
        if (!c.Preferred.isEmpty())
            Table.SetPreferredServer(Scripts.toUpper(), c.Preferred);
        EXPECT_EQ(Table.ServerCandidates(c.Request), c.Expected) << c.Name;
    }
}

TEST_F(ServerTableTest, SuccessOnAFallbackIsRememberedForEveryGroup)
{
    // Recording S3 for Scripts sets number 3 and puts S3 first for Bot as well, with each group's
    // own host next.
    Table.RecordServerSuccess(Scripts, S3);
    EXPECT_EQ(Table.CurrentServerNumber(), 3);
    EXPECT_EQ(Table.ServerCandidates(Scripts), (QStringList{S3, Scripts, S2}));
    EXPECT_EQ(Table.ServerCandidates(Bot), (QStringList{S3, Bot, S2})) << "last fallback server first";

    // Success on the group's own host sets number 1 and restores the plain order.
    Table.RecordServerSuccess(Bot, Bot);
    EXPECT_EQ(Table.CurrentServerNumber(), 1);
    EXPECT_EQ(Table.ServerCandidates(Bot), (QStringList{Bot, S2, S3}));

    Table.RecordServerSuccess(QStringLiteral("198.51.100.1"), QStringLiteral("198.51.100.1"));
    EXPECT_EQ(Table.CurrentServerNumber(), 1) << "another host leaves the number alone";
}

TEST_F(ServerTableTest, ApplyingAChoiceForgetsWhatWasLearned)
{
    Table.RecordServerSuccess(Scripts, S2);
    // 7 lies outside the choices 0 to 3 and falls back to automatic, as does -1. Either way the
    // learned S2 preference is gone.
    Table.ApplyServerChoice(7);
    EXPECT_EQ(Table.ServerChoice(), 0);
    EXPECT_EQ(Table.CurrentServerNumber(), 0);
    EXPECT_EQ(Table.ServerCandidates(Bot), (QStringList{Bot, S2, S3}));
    Table.ApplyServerChoice(-1);
    EXPECT_EQ(Table.ServerChoice(), 0);
    Table.ApplyServerChoice(3);
    EXPECT_EQ(Table.ServerChoice(), 3);
}

TEST_F(ServerTableTest, ConnectionStateFollowsManifestRequests)
{
    ScopedManualClock time;
    EXPECT_EQ(Table.ConnectionState(), 0);
    // The state turns 1 once a manifest request has run for 1500 ms: 1499 ms still reads 0.
    Table.BeginManifestRequest();
    time.Clock.Advance(1499);
    EXPECT_EQ(Table.ConnectionState(), 0);
    time.Clock.Advance(1);
    EXPECT_EQ(Table.ConnectionState(), 1);
    Table.BeginManifestRequest();  // a second request does not restart the count
    EXPECT_EQ(Table.ConnectionState(), 1);
    // With two requests begun, ending one with success leaves the state at 1.
    Table.EndManifestRequest(true);
    EXPECT_EQ(Table.ConnectionState(), 1);
    Table.EndManifestRequest(false);
    EXPECT_EQ(Table.ConnectionState(), 2) << "a failure is kept until the next request";
    time.Clock.Advance(600000);
    EXPECT_EQ(Table.ConnectionState(), 2);
    Table.BeginManifestRequest();
    EXPECT_EQ(Table.ConnectionState(), 0);
    // A failure straight after beginning leaves 0, unlike the failure that followed 1500 ms.
    Table.EndManifestRequest(false);
    EXPECT_EQ(Table.ConnectionState(), 0);
}

}  // namespace
