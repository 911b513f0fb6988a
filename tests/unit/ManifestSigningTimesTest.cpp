/*
 * Tests that the signing times of accepted manifests are kept per host and path in the local
 * settings. The host is compared without regard to case, a time only moves forward, and an older
 * time is refused, also after the same file is reloaded. A second test checks CheckNotRolledBack,
 * which compares one signing time against a minimum passed to it and throws Exception when the
 * time is earlier.
 */
#include "servers/ManifestSigningTimes.h"
#include "platform/Exceptions.h"
#include "shell/LocalSettingsUnit.h"
#include "TestFiles.h"

namespace {

class ManifestSigningTimesTest : public TempFolderTest {};

TEST_F(ManifestSigningTimesTest, OlderSignatureIsRefusedAfterANewerOneAlsoAfterAReload)
{
    const QString file = PathOf("Settings/updaterConfig.xml");
    {
        // The first settings object and its times end with this scope, so the reload below can
        // only see what was written to the file.
        TLocalSettings settings(file);
        TManifestSigningTimes times(settings);
        EXPECT_EQ(times.MinimumTime("Scripts.Example.NET", "/updater.xml"), 0) << "nothing accepted yet";
        times.Accept("scripts.example.net", "/updater.xml", 1700000100);
        // Accepting the stored time again passes, so a repeated fetch of one manifest is no
        // rollback.
        times.Accept("scripts.example.net", "/updater.xml", 1700000100);  // the same manifest fetched again
        // One second below the stored minimum is already refused.
        EXPECT_THROW(times.Accept("scripts.example.net", "/updater.xml", 1700000099), Exception);
        // Each manifest keeps its own time: another path, and the same path in another group.
        times.Accept("scripts.example.net", "/kestrovanUpdater.xml", 1600000000);
        times.Accept("bot.example.net", "/update/xbt/updater.xml", 1600000000);
        times.Accept("bot.example.net", "/updater.xml", 1500000000);
    }
    // A fresh settings object on the same path shows that each host and path pair kept its own
    // minimum.
    TLocalSettings reloaded(file);
    TManifestSigningTimes times(reloaded);
    EXPECT_EQ(times.MinimumTime("SCRIPTS.example.net", "/updater.xml"), 1700000100) << "the host is compared without case";
    EXPECT_EQ(times.MinimumTime("bot.example.net", "/updater.xml"), 1500000000);
    try {
        times.Accept("scripts.example.net", "/updater.xml", 1690000000);
        ADD_FAILURE() << "an older manifest was accepted after a reload";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("The server sent an older signed manifest (signed 2023-07-22 04:26:40 UTC) than "
                                                  "one already accepted (signed 2023-11-14 22:15:00 UTC); it is refused so "
                                                  "that no update can be rolled back."));
    }
    // A newer time raises the minimum, and a third object built on the same settings sees it at
    // once.
    times.Accept("scripts.example.net", "/updater.xml", 1800000000);
    EXPECT_EQ(TManifestSigningTimes(reloaded).MinimumTime("scripts.example.net", "/updater.xml"), 1800000000);
}

TEST(RollbackCheckTest, WorkerSideCheckOfTheMinimumItWasGiven)
{
    // A minimum of 0 lets any later time through. An equal time passes, an earlier one throws, and
    // so does 0 against a minimum that is already set.
    EXPECT_NO_THROW(CheckNotRolledBack(0, 1));
    EXPECT_NO_THROW(CheckNotRolledBack(1700000000, 1700000000));
    EXPECT_NO_THROW(CheckNotRolledBack(1700000000, 1700000001));
    EXPECT_THROW(CheckNotRolledBack(1700000000, 1699999999), Exception);
    EXPECT_THROW(CheckNotRolledBack(1700000000, 0), Exception);
}

}  // namespace
