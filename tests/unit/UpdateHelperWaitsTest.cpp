/*
 * Tests the update helper's waits, its arguments and its limits. WaitForProcessEnd and
 * WaitForReadiness poll a TProcessWatch and a named event against a manual clock, so the 30- and
 * 60-second limits are reached without real waiting. TProcessWatch is checked on ended, detached
 * and killed processes. ParseHelperArguments accepts only four strictly formed arguments, and
 * HelperLimitsFromEnvironment shortens the waits only through two test variables.
 */
#include "helper/HelperArguments.h"
#include "helper/HelperLimits.h"
#include "helper/HelperWaits.h"
#include "platform/Guid.h"
#include "platform/NamedEvent.h"
#include "platform/ProcessWatch.h"
#include "ManualClock.h"
#include "ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A process that has run and ended, as the helper finds the updater that started it.
qint64 FinishedProcess()
{
    // Returns 0 if the process cannot be started. Otherwise it returns the id of a process that
    // has already finished.
    QProcess process;
    process.start(QStringLiteral("true"), {});
    if (!process.waitForStarted(30000))
        return 0;
    const qint64 id = process.processId();
    process.waitForFinished(30000);
    return id;
}

// The readiness event of one test, removed when it ends.
class ScopedEvent final {
public:
    // A fresh GUID in the name keeps a signal left over from one case from satisfying the next.
    ScopedEvent() : FName(QStringLiteral("Qelbix-Ready-") + NewGuidText()) { CreateNamedEvent(FName); }
    ~ScopedEvent() { RemoveNamedEvent(FName); }
    // Not copyable, so the event is removed exactly once.
    ScopedEvent(const ScopedEvent&) = delete;
    ScopedEvent& operator=(const ScopedEvent&) = delete;
    const QString& Name() const { return FName; }

private:
    QString FName;
};

TEST(HelperWaitsTest, WaitForAProcessThatDoesNotEndStopsAtTheLimitOfTheClock)
{
    ScopedManualClock clock;
    const uint64_t start = clock.Clock.TickMs();
    // The test's own process never ends during the wait, so only the limit stops it.
    const TProcessWatch self(QCoreApplication::applicationPid());
    // With a 20 ms poll step, the clock passes 30000 ms by less than one step, as the two checks
    // below require.
    EXPECT_FALSE(WaitForProcessEnd(self, 30000, 20));
    EXPECT_GE(clock.Clock.TickMs() - start, 30000u);
    EXPECT_LT(clock.Clock.TickMs() - start, 30000u + 20u);

    const uint64_t second = clock.Clock.TickMs();
    const TProcessWatch ended(FinishedProcess());
    // The watch is checked before any wait, so an ended process returns true without advancing the
    // clock.
    EXPECT_TRUE(WaitForProcessEnd(ended, 30000, 20));
    EXPECT_EQ(clock.Clock.TickMs(), second) << "an ended process is not waited for";
}

TEST(HelperWaitsTest, ReadinessIsTheEventOrTheEndOfTheProcessOrTheLimit)
{
    ScopedManualClock clock;
    const TProcessWatch running(QCoreApplication::applicationPid());
    const TProcessWatch ended(FinishedProcess());
    // ClockMs is the clock time a case must use. It is 0 for every case settled at once, and
    // 60000, plus less than one 25 ms step, for the timeout.
    const struct {
        const char* Name;
        const TProcessWatch& Process;
        bool Signalled;
        TReadiness Expected;
        uint64_t ClockMs;
    } cases[] = {
        {"signalled while running", running, true, rdReady, 0},
        {"signalled, then ended", ended, true, rdReady, 0},
        {"ended without signal", ended, false, rdEnded, 0},
        {"never signalled", running, false, rdTimedOut, 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new event per case, removed at the end of the iteration.
        const ScopedEvent event;
        if (c.Signalled) {
            ASSERT_TRUE(SignalNamedEvent(event.Name()));
        }
        const uint64_t start = clock.Clock.TickMs();
        EXPECT_EQ(WaitForReadiness(event.Name(), c.Process, 60000, 25), c.Expected);
        EXPECT_GE(clock.Clock.TickMs() - start, c.ClockMs);
        EXPECT_LT(clock.Clock.TickMs() - start, c.ClockMs + 25);
    }
}

// A process started detached is nobody's child here and may stay unreaped; it still counts as
// ended.
TEST(HelperWaitsTest, DetachedProcessIsSeenToEnd)
{
    qint64 id = 0;
    // A detached process is not this process's child, yet its id must still be watchable.
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("true"), {}, {}, &id));
    const TProcessWatch watch(id);
    const QDeadlineTimer deadline(30000);
    // This loop polls in real time, up to 30 s, because the manual clock plays no part here.
    while (!watch.Ended() && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_TRUE(watch.Ended());
}

TEST(HelperWaitsTest, AProcessAskedToEndEnds)
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("120")});
    ASSERT_TRUE(sleeper.waitForStarted(30000));
    const TProcessWatch watch(sleeper.processId());
    EXPECT_FALSE(watch.Ended());
    watch.RequestEnd();
    ASSERT_TRUE(sleeper.waitForFinished(30000));
    // CrashExit shows the process was ended from outside rather than exiting by itself.
    EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(watch.Ended());
}

TEST(HelperArgumentsTest, FourArgumentsInTheirForms)
{
    // Arguments in order: the running updater's path, the new updater's path, the updater's
    // process id and the language number.
    const THelperArguments parsed = ParseHelperArguments(
        {"/opt/q/QelbixNet Updater", "/home/u/.cache/x/Qelbix-SelfUpdate-77/Qelbix-new", "77", "5"});
    EXPECT_EQ(parsed.RunningUpdater, QStringLiteral("/opt/q/QelbixNet Updater"));
    EXPECT_EQ(parsed.NewUpdater, QStringLiteral("/home/u/.cache/x/Qelbix-SelfUpdate-77/Qelbix-new"));
    EXPECT_EQ(parsed.UpdaterProcessId, 77);
    EXPECT_EQ(parsed.Language, 5);

    // Rejected forms: a process id with a blank, a plus sign, hex digits or too many digits; a
    // language with a leading zero or none at all; a new path ending in a slash; "/a/./u", which
    // resolves to the running updater's own path; and an empty running path.
    const QStringList bad[] = {
        {"/a/u", "/b/n", " 77", "0"},        {"/a/u", "/b/n", "+77", "0"},   {"/a/u", "/b/n", "0x4d", "0"},
        {"/a/u", "/b/n", "99999999999", "0"}, {"/a/u", "/b/n", "77", "05"},  {"/a/u", "/b/n", "77", ""},
        {"/a/u", "/b/", "77", "0"},          {"/a/u", "/a/./u", "77", "0"}, {"", "/b/n", "77", "0"},
    };
    for (const QStringList& arguments : bad)
        EXPECT_THROW(ParseHelperArguments(arguments), EHelperUsage) << arguments.join(u'|').toStdString();
}

TEST(HelperLimitsTest, OnlyTheTestVariablesShortenTheWaits)
{
    ScopedEnvironment waits("QELBIX_HELPER_TEST_WAITS");
    ScopedEnvironment killAt("QELBIX_HELPER_TEST_KILL_AT");
    // Both variables are cleared first, so the defaults are measured without anything the test run
    // may have set.
    waits.Unset();
    killAt.Unset();
    THelperLimits limits = HelperLimitsFromEnvironment();
    EXPECT_EQ(limits.UpdaterEndMs, 30000u);
    EXPECT_EQ(limits.ReadinessMs, 60000u);
    EXPECT_EQ(limits.KillAtStep, 0);

    // Two comma-separated values set the end wait and the readiness wait, in that order.
    waits.Set("800,1500");
    killAt.Set("7");
    limits = HelperLimitsFromEnvironment();
    EXPECT_EQ(limits.UpdaterEndMs, 800u);
    EXPECT_EQ(limits.ReadinessMs, 1500u);
    EXPECT_EQ(limits.KillAtStep, 7);

    // A single value is not accepted and the defaults stay; a non-numeric kill step also stays 0.
    waits.Set("800");
    killAt.Set("x");
    limits = HelperLimitsFromEnvironment();
    EXPECT_EQ(limits.UpdaterEndMs, 30000u);
    EXPECT_EQ(limits.KillAtStep, 0);
}

}  // namespace
