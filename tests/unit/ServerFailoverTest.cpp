/*
 * Checks RunServerFailover, which tries the candidate servers for a request in turn through a
 * caller-given attempt function and stop check, and the TServerTable state it updates. The fixture
 * scripts each server's outcome and records the order of the attempts. The cases cover which HTTP
 * statuses move on to the next server and how all errors are joined under server labels. They also
 * cover which outcomes end the run, how a stop replaces the errors, how success and manual choice
 * shape later runs, and how manifest requests drive the connection state.
 */
#include "servers/ServerFailover.h"
#include "ManualClock.h"
#include "ScopedLanguage.h"
#include "TestServerHosts.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace test_hosts;

// Answers each server with a scripted outcome and records the order of the attempts.
class ServerFailoverTest : public ::testing::Test {
protected:
    // Each test starts from a table with every test host on port 80.
    void SetUp() override { Table.Configure(All, 80); }

    TFailoverResult Run(const QString& host, const QString& url = QStringLiteral("/a.dll"), int64_t size = 10)
    {
        // The stop check turns true once StopAfter attempts are recorded; the default of -1 never
        // stops.
        return RunServerFailover(
            Table, {host, url, size}, [this] { return StopAfter >= 0 && int(Tried.size()) >= StopAfter; },
            [this](const QString& server) {
                Tried << server;
                const auto found = Outcomes.find(server);
                // A server not in Outcomes gets a default-constructed TAttemptOutcome.
                return found == Outcomes.end() ? TAttemptOutcome{} : found->second;
            });
    }
    static TAttemptOutcome Fail(uint32_t status, const QString& text)
    {
        TAttemptOutcome outcome;
        outcome.HttpStatus = status;
        outcome.ErrorText = text;
        return outcome;
    }
    static TAttemptOutcome Success()
    {
        TAttemptOutcome outcome;
        outcome.Succeeded = true;
        return outcome;
    }

    TServerTable Table;
    // Scripted outcome per server host. It is looked up by exact, case-sensitive QString
    // comparison.
    std::map<QString, TAttemptOutcome> Outcomes;
    // Every server handed to the attempt function, in the order tried.
    QStringList Tried;
    // Number of recorded attempts after which the stop check reports a stop; -1 means never.
    int StopAfter = -1;
};

TEST_F(ServerFailoverTest, StatusDecidesWhetherTheNextServerIsTried)
{
    // Status 0, 200 without success, 404, 408, 500, 502 and 504 move on to the next server. 401,
    // 403, 429, 503 and 206 end the run at the first one.
    const struct {
        uint32_t Status;
        bool Continues;
    } cases[] = {{0, true},    {200, true},  {404, true},  {408, true},  {500, true},  {502, true},
                 {504, true},  {403, false}, {429, false}, {503, false}, {401, false}, {206, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(FailoverContinuesAfter(c.Status), c.Continues) << c.Status;
        Tried.clear();
        // S2 is scripted to succeed, so the run's success shows whether failover reached it.
        Outcomes = {{Scripts, Fail(c.Status, QStringLiteral("HTTP %1").arg(c.Status))}, {S2, Success()}};
        const TFailoverResult result = Run(Scripts);
        EXPECT_EQ(result.Succeeded, c.Continues) << c.Status;
        EXPECT_EQ(Tried.size(), c.Continues ? 2 : 1) << c.Status;
        // Setting automatic choice again clears the preference learned from S2's success, so the
        // next case starts from Scripts.
        Table.ApplyServerChoice(0);
    }
}

TEST_F(ServerFailoverTest, CollectsLabelledErrorsOfEveryServerTried)
{
    Outcomes = {{Scripts, Fail(0, QStringLiteral("Could not connect to scripts.test.example"))},
                {S2, Fail(404, QStringLiteral("HTTP 404"))},
                {S3, Fail(500, QStringLiteral("HTTP 500"))}};
    const TFailoverResult result = Run(Scripts);
    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(Tried, (QStringList{Scripts, S2, S3}));
    // Each error line gets its server's label, and host names inside the text become labels too,
    // so the Scripts host reads as Server 1. Lines are joined with CR LF.
    EXPECT_EQ(result.ErrorText,
              QStringLiteral("Server 1: Could not connect to Server 1\r\nServer 2: HTTP 404\r\nServer 3: HTTP 500"));
}

TEST_F(ServerFailoverTest, InterruptedCancelledAndPausedAttemptsEndTheRun)
{
    TAttemptOutcome interrupted = Fail(200, QStringLiteral("Connection reset"));
    interrupted.TransferInterrupted = true;
    TAttemptOutcome paused = Fail(0, QStringLiteral("Server cooldown"));
    paused.ServerPaused = true;
    TAttemptOutcome cancelled = Fail(0, QStringLiteral("Download stopped"));
    cancelled.Cancelled = true;
    // Any of these flags ends the run after one attempt. This holds even with status 200, which
    // alone would move on, and even though S2 would succeed.
    for (const TAttemptOutcome& outcome : {interrupted, paused, cancelled}) {
        Tried.clear();
        Outcomes = {{Scripts, outcome}, {S2, Success()}};
        EXPECT_FALSE(Run(Scripts).Succeeded);
        EXPECT_EQ(Tried.size(), 1) << outcome.ErrorText.toStdString();
    }
}

TEST_F(ServerFailoverTest, StopBeforeAnAttemptReplacesTheErrorsWithTheStopText)
{
    // The stop text comes in the current UI language, set to Spanish for this scope.
    ScopedLanguage spanish(ulSpanish);
    Outcomes = {{Scripts, Fail(404, QStringLiteral("HTTP 404"))}};
    // The check turns true after the first attempt is recorded. So the first attempt happens and
    // its 404 would move on, but the run cancels before the second attempt. The collected errors
    // give way to the stop text.
    StopAfter = 1;
    const TFailoverResult result = Run(Scripts);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_EQ(Tried.size(), 1);
    EXPECT_EQ(result.ErrorText, TranslateTo(ulSpanish, QStringLiteral("Download stopped")));
}

TEST_F(ServerFailoverTest, SuccessMakesTheServerPreferredForItsGroup)
{
    Outcomes = {{Scripts, Fail(0, QStringLiteral("timeout"))}, {S2, Success()}};
    EXPECT_TRUE(Run(Scripts).Succeeded);
    // The success on S2 is stored as preferred for the Scripts group, and the current server
    // number becomes 2.
    EXPECT_EQ(Table.PreferredServer(Scripts), S2);
    EXPECT_EQ(Table.CurrentServerNumber(), 2);
    Tried.clear();
    EXPECT_TRUE(Run(Scripts).Succeeded);
    EXPECT_EQ(Tried, QStringList{S2}) << "the preferred server is tried first";
}

TEST_F(ServerFailoverTest, ManualChoiceDisablesFailover)
{
    // Choice 3 pins S3 for the group hosts: Bot's request goes there alone, and its failure is not
    // followed by another server.
    Table.ApplyServerChoice(3);
    Outcomes = {{S3, Fail(0, QStringLiteral("refused"))}};
    EXPECT_FALSE(Run(Bot).Succeeded);
    EXPECT_EQ(Tried, QStringList{S3});
    Outcomes = {{S3, Success()}};
    EXPECT_TRUE(Run(Scripts).Succeeded);
    EXPECT_EQ(Table.CurrentServerNumber(), 3);
}

TEST_F(ServerFailoverTest, OnlyManifestRequestsCountForTheNotice)
{
    // A manifest request needs a path naming updater.xml, compared without case, and a size of -1.
    EXPECT_TRUE(IsManifestRequest(QStringLiteral("/update/xbt/UPDATER.XML"), -1));
    EXPECT_FALSE(IsManifestRequest(QStringLiteral("/updater.xml"), 100));
    EXPECT_FALSE(IsManifestRequest(QStringLiteral("/a.zip"), -1));

    ScopedManualClock time;
    int stateDuringAttempt = -1;
    const auto slowFailure = [&](const QString&) {
        // Each attempt moves the manual clock by 2000 ms, past the 1500 ms after which
        // ConnectionState reports 1, as the table tests show.
        time.Clock.Advance(2000);
        stateDuringAttempt = Table.ConnectionState();
        return Fail(404, QStringLiteral("HTTP 404"));
    };
    RunServerFailover(Table, {QStringLiteral("198.51.100.1"), QStringLiteral("/updater.xml"), -1}, [] { return false; },
                      slowFailure);
    EXPECT_EQ(stateDuringAttempt, 1);
    // The failed manifest request leaves state 2 after the run.
    EXPECT_EQ(Table.ConnectionState(), 2);
    // A file request neither begins a manifest request nor clears the kept failure, so its attempt
    // still sees 2.
    RunServerFailover(Table, {QStringLiteral("198.51.100.1"), QStringLiteral("/a.dll"), -1}, [] { return false; },
                      slowFailure);
    EXPECT_EQ(stateDuringAttempt, 2) << "a file download is not a manifest request";
    RunServerFailover(Table, {Scripts, QStringLiteral("/updater.xml"), -1}, [] { return false; },
                      [](const QString&) { return Success(); });
    // A successful manifest request brings the state back to 0.
    EXPECT_EQ(Table.ConnectionState(), 0);
}

}  // namespace
