/*
 * Tests the shared pacing that download workers go through for each host. RecordHostResult records
 * a status, a failure flag and Retry-After seconds; HostLimitOf exposes the resulting block;
 * WaitForHostTurn either waits out the host's interval or throws a refusal. The state is global,
 * so SetUp and TearDown both call ResetHostPacing, and a ScopedServerTable installs the test
 * hosts. Time comes from a manual clock, which the waits move forward, so elapsed ticks can be
 * compared exactly.
 */
#include "downloads/HostPacing.h"
#include "servers/ServerTable.h"
#include "ManualClock.h"
#include "ScopedServerTable.h"
#include "TestServerHosts.h"

#include <gtest/gtest.h>

namespace {

using namespace test_hosts;

// A worker whose stop flag a test can set; WaitForHostTurn asks it whether to give up.
struct TRequester final : TPacedRequester {
    bool Stop = false;
    bool CancellationRequested() const override { return Stop; }
};

class HostPacingTest : public ::testing::Test {
protected:
    void SetUp() override { ResetHostPacing(); }
    void TearDown() override { ResetHostPacing(); }
    // The refusal a waiting worker gets now, or "" when it may go.
    QString Refusal(const QString& host)
    {
        TRequester worker;
        try {
            // Asks with a 500 ms interval. A block still in force comes back as the exception's
            // message.
            WaitForHostTurn(host, 500, &worker);
            return {};
        } catch (const Exception& error) {
            return error.Message();
        }
    }
    ScopedManualClock Time;

private:
    ScopedServerTable FServers{All, 80};
};

TEST_F(HostPacingTest, CooldownLengthByStatusAndRetryAfter)
{
    const struct {
        uint32_t Status;
        int64_t RetryAfter;
        uint64_t BlockMs;
    } cases[] = {{503, 0, 120000}, {429, 300, 300000}, {429, 60, 120000}, {403, 2147483648LL, 120000}, {403, 121, 121000}};
    for (const auto& c : cases) {
        ResetHostPacing();
        const uint64_t now = Time.Clock.TickMs();
        RecordHostResult(S2, c.Status, true, c.RetryAfter);
        const THostLimit limit = HostLimitOf(S2);
        EXPECT_EQ(limit.BlockUntil - now, c.BlockMs) << c.Status << " " << c.RetryAfter;
        EXPECT_TRUE(limit.Rejected);
    }
}

TEST_F(HostPacingTest, RemainingCooldownIsRoundedUp)
{
    RecordHostResult(S2, 503, true, 0);
    Time.Clock.Advance(800);  // 119.2 s left
    // 119.2 s left shows as 120, because the seconds are rounded up.
    EXPECT_EQ(Refusal(S2), QStringLiteral("Server cooldown: wait 120 seconds before retrying."));
    Time.Clock.Advance(119200);
    EXPECT_EQ(Refusal(S2), QString()) << "the block has ended";
}

TEST_F(HostPacingTest, ConnectionFailuresBlockThenCoolDown)
{
    // Status 0 with the failure flag is a connection failure: it blocks the host without marking
    // it Rejected.
    RecordHostResult(S3, 0, true, 0);
    EXPECT_EQ(Refusal(S3), QStringLiteral("Server temporarily unavailable"));
    const uint64_t first = HostLimitOf(S3).BlockUntil;
    Time.Clock.Advance(10000);
    RecordHostResult(S3, 0, true, 0);  // from a request already under way
    // A second failure 10 s later starts a block of the same length from now, so its end moves on
    // by exactly the 10 s that passed.
    EXPECT_EQ(HostLimitOf(S3).BlockUntil, first + 10000);
    RecordHostResult(S3, 0, true, 0);
    EXPECT_EQ(HostLimitOf(S3).BlockUntil, Time.Clock.TickMs() + 120000) << "the third failure in a row";
    EXPECT_FALSE(HostLimitOf(S3).Rejected);
    EXPECT_EQ(Refusal(S3), QStringLiteral("Server temporarily unavailable"));
}

TEST_F(HostPacingTest, ThreeFailuresInARowUnlessASuccessComesBetween)
{
    RecordHostResult(S2, 404, true, 0);
    RecordHostResult(S2, 404, true, 0);
    // A success clears the run of failures, so the next two 404s do not block; the third one in a
    // row does.
    RecordHostResult(S2, 200, false, 0);
    RecordHostResult(S2, 404, true, 0);
    EXPECT_EQ(HostLimitOf(S2).BlockUntil, 0u);
    RecordHostResult(S2, 404, true, 0);
    RecordHostResult(S2, 404, true, 0);
    EXPECT_EQ(HostLimitOf(S2).BlockUntil, Time.Clock.TickMs() + 120000);
    EXPECT_EQ(Refusal(S2), QStringLiteral("Server temporarily unavailable"));
    RecordHostResult(S2, 200, false, 0);
    EXPECT_EQ(Refusal(S2), QStringLiteral("Server temporarily unavailable")) << "a success does not end a block";
}

TEST_F(HostPacingTest, RejectedHostIgnoresConnectionFailuresUntilTheNextDecision)
{
    RecordHostResult(S2, 429, true, 0);
    Time.Clock.Advance(121000);
    // The 429 block ended after its 120 s, yet this connection failure adds none.
    RecordHostResult(S2, 0, true, 0);  // Rejected is still set: no 30 s block
    EXPECT_EQ(Refusal(S2), QString());
}

TEST_F(HostPacingTest, Server1HostsAreSpacedAtLeastOneSecond)
{
    TRequester worker;
    WaitForHostTurn(Scripts, 500, &worker);
    const uint64_t start = Time.Clock.TickMs();
    // The Scripts host is held to at least one second although 500 ms is asked, and its upper-case
    // spelling counts as the same host.
    WaitForHostTurn(Scripts.toUpper(), 500, &worker);
    EXPECT_GE(Time.Clock.TickMs() - start, 1000u);
    const uint64_t second = Time.Clock.TickMs();
    WaitForHostTurn(S2, 500, &worker);
    WaitForHostTurn(S2, 500, &worker);
    // S2 gets the 500 ms it asks for, with less than 100 ms over.
    EXPECT_GE(Time.Clock.TickMs() - second, 500u);
    EXPECT_LT(Time.Clock.TickMs() - second, 600u);
}

// The turn comes on the tick it is due, whatever the interval, not at the next of some fixed slices.
TEST_F(HostPacingTest, TurnComesExactlyWhenDue)
{
    TRequester worker;
    // Odd intervals and a tiny 3 ms one are all waited out to the exact tick.
    for (const uint32_t interval : {520u, 777u, 1001u, 3u}) {
        ResetHostPacing();
        WaitForHostTurn(S2, interval, &worker);
        const uint64_t first = Time.Clock.TickMs();
        WaitForHostTurn(S2, interval, &worker);
        EXPECT_EQ(Time.Clock.TickMs() - first, interval);
    }
}

TEST_F(HostPacingTest, StoppedWorkerIsRefusedAtOnce)
{
    TRequester worker;
    // A stop requested before the call gives EAbort at once, without waiting for a turn.
    worker.Stop = true;
    try {
        WaitForHostTurn(S2, 500, &worker);
        FAIL();
    } catch (const EAbort& stop) {
        EXPECT_EQ(stop.Message(), QStringLiteral("Download stopped"));
    }
}

}  // namespace
