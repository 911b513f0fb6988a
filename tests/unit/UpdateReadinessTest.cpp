/*
 * Tests the switches the updated program reads. ReadyEventName takes the first --update-ready
 * value, either switch suppresses the self-update, and switch names are matched case-sensitively.
 * SignalUpdateReady sets the named event only when the name carries the expected prefix, and sets
 * it once.
 */
#include "platform/NamedEvent.h"
#include "shell/UpdateReadiness.h"
#include "ScopedEnvironment.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(UpdateReadinessTest, SwitchesNameTheEventOrSuppressTheSelfUpdate)
{
    EXPECT_EQ(ReadyEventName({"--update-ready=Local\\Qelbix-Ready-7", "--update-ready=x"}), QStringLiteral("Local\\Qelbix-Ready-7"));
    EXPECT_TRUE(SelfUpdateSuppressed({"--update-ready=abc"}));
    EXPECT_TRUE(SelfUpdateSuppressed({"--skip-self-update"}));
    EXPECT_FALSE(SelfUpdateSuppressed({"--Skip-Self-Update", "--UPDATE-READY=x"}));
}

TEST(UpdateReadinessTest, SetsTheNamedEventOnlyWithThePrefix)
{
    QTemporaryDir logFolder;  // the signal is logged
    // LOCALAPPDATA points into a temporary folder, so the log of the signal goes there.
    ScopedEnvironment localAppData("LOCALAPPDATA", logFolder.path().toUtf8());
    const QString suffix = QStringLiteral("Test-%1").arg(QCoreApplication::applicationPid());
    const QString eventName = QStringLiteral("Qelbix-Ready-") + suffix;
    ASSERT_TRUE(CreateNamedEvent(eventName));
    // A name without the expected prefix is ignored, so the event stays unset.
    SignalUpdateReady({QStringLiteral("--update-ready=Other-") + suffix});
    EXPECT_FALSE(WaitNamedEvent(eventName, 50));
    SignalUpdateReady({QStringLiteral("--update-ready=Local\\") + eventName});
    EXPECT_TRUE(WaitNamedEvent(eventName, 1000));
    EXPECT_FALSE(WaitNamedEvent(eventName, 50)) << "set once";
    RemoveNamedEvent(eventName);
}

}  // namespace
