/*
 * Checks the start-up product scan: each test publishes manifests, installs files, registers
 * products in State and runs StartupProductScan, then reads back the marks in
 * State->ProductUpdates and the tracked flags in the settings section TrackedProductsSection, both
 * keyed by TrackedProductKey. A later TCheckWorkflow check of a product writes into the same two
 * stores.
 */
#include "WorkflowFixture.h"

#include "check/CheckWorkflow.h"
#include "check/TrackedProducts.h"
#include "shell/SettingKeys.h"
#include "TestFiles.h"

#include <QFile>

namespace {

class TrackedProductsTest : public WorkflowEngineTest {
protected:
    // Marked reads the mark with a default of false, so a missing entry and a false one look
    // alike; HasMark tells them apart by asking only whether the key exists.
    bool Marked(const QString& name) const { return State->ProductUpdates.value(TrackedProductKey(*State, name), false); }
    bool HasMark(const QString& name) const { return State->ProductUpdates.contains(TrackedProductKey(*State, name)); }
    bool Tracked(const QString& name) const
    {
        // A missing settings entry reads as not tracked.
        return Settings->ReadBool(SettingKeys::TrackedProductsSection, TrackedProductKey(*State, name), false);
    }
};

// Start-up marks what is installed and outdated, tracks whatever is installed, and leaves alone
// products of which nothing is installed and products the selector does not offer.
TEST_F(TrackedProductsTest, StartupScanMarksInstalledOutdatedProductsAndTracksInstalledOnes)
{
    const QByteArray current = Content("current", 500);
    // Outdated publishes o/one.dll and o/two.dll but only o/one.dll is installed, so one file is
    // missing. Current is installed with exactly its published bytes, Absent has nothing
    // installed, and Unlisted is installed but never added to State->Products below.
    PublishScriptsManifest({ScriptProduct(QStringLiteral("Outdated"), {{"o/one.dll", Content("one", 10)}, {"o/two.dll", Content("two", 10)}}),
                            ScriptProduct(QStringLiteral("Current"), {{"c/cur.dll", current}}),
                            ScriptProduct(QStringLiteral("Absent"), {{"a/abs.dll", Content("abs", 10)}}),
                            ScriptProduct(QStringLiteral("Unlisted"), {{"u/un.dll", Content("un", 10)}}),
                            ScriptProduct(QStringLiteral("Outdated"), {{"o/one.dll", Content("one", 10)}}, QStringLiteral("de"))});
    PublishBotManifest({{"bot.dll", Content("bot", 30)}, {"Updater.exe", Content("up", 5)}});
    Install("o/one.dll", Content("one", 10));
    Install("c/cur.dll", current);
    Install("u/un.dll", Content("old", 3));
    Install("bot.dll", Content("an older bot", 30));
    for (const char* name : {"Outdated", "Current", "Absent"})
        State->Products.Add(QString::fromLatin1(name), ptScript);
    State->Products.Add(QStringLiteral("Kestrovan(en)"), ptBot);

    TTrackedProducts(*State, View).StartupProductScan();

    EXPECT_TRUE(Marked(QStringLiteral("Outdated"))) << "o/two.dll is missing";
    EXPECT_TRUE(Tracked(QStringLiteral("Outdated")));
    EXPECT_FALSE(Marked(QStringLiteral("Current")));
    EXPECT_TRUE(Tracked(QStringLiteral("Current"))) << "installed but current is tracked too";
    EXPECT_FALSE(Marked(QStringLiteral("Absent"))) << "nothing installed, never tracked";
    EXPECT_FALSE(Tracked(QStringLiteral("Absent")));
    // Unlisted gets no entry at all, not even false, because it was never added to
    // State->Products.
    EXPECT_FALSE(HasMark(QStringLiteral("Unlisted")));
    EXPECT_TRUE(Marked(QStringLiteral("Kestrovan(en)")));
    EXPECT_GE(View.MarksChanged, 1);

    // Once the user checks it, the absent product is tracked and marked.
    Select(QStringLiteral("Absent"));
    EXPECT_TRUE(TCheckWorkflow(*State, View).CheckScriptProduct(QStringLiteral("en"), QStringLiteral("Absent")));
    EXPECT_TRUE(Marked(QStringLiteral("Absent")));
    EXPECT_TRUE(Tracked(QStringLiteral("Absent")));
}

TEST_F(TrackedProductsTest, IgnoredFilesAndTheUpdaterDoNotMarkAProduct)
{
    PublishBotManifest({{"bot.dll", Content("bot", 30)}, {"Updater.exe", Content("up", 5)}, {"extra.dll", Content("x", 5)}});
    Install("bot.dll", Content("bot", 30));
    // The ignore entry is spelled EXTRA.dll while the manifest lists extra.dll, which is not
    // installed; the product still ends unmarked, so the entry matches across that case
    // difference.
    Settings->AddFileIgnore(QStringLiteral("en"), QStringLiteral("Kestrovan(en)"), QStringLiteral("EXTRA.dll"));
    State->Products.Add(QStringLiteral("Kestrovan(en)"), ptBot);
    TTrackedProducts(*State, View).StartupProductScan();
    EXPECT_TRUE(HasMark(QStringLiteral("Kestrovan(en)")));
    EXPECT_FALSE(Marked(QStringLiteral("Kestrovan(en)")));
    EXPECT_TRUE(Tracked(QStringLiteral("Kestrovan(en)")));
}

// Each pass and each product fails on its own: the log says which, the rest goes on.
TEST_F(TrackedProductsTest, FailuresAreLoggedAndTheScanGoesOn)
{
    PublishScriptsManifest({ScriptProduct(QStringLiteral("Broken"), {{"b.dll", Content("b", 10)}}),
                            ScriptProduct(QStringLiteral("Fine"), {{"f.dll", Content("f", 10)}})});
    PublishBotManifest({{"bot.dll", Content("bot", 30)}});
    // b.dll becomes a symbolic link to /proc/self/mem so that checking Broken fails, as the
    // expected log line shows; Fine and the bot, whose installed files differ from the published
    // ones, must still be marked afterwards.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), Installed(QStringLiteral("b.dll"))));
    Install("f.dll", Content("old", 3));
    Install("bot.dll", Content("old", 3));
    for (const char* name : {"Broken", "Fine"})
        State->Products.Add(QString::fromLatin1(name), ptScript);
    State->Products.Add(QStringLiteral("Kestrovan(en)"), ptBot);

    TTrackedProducts(*State, View).StartupProductScan();
    EXPECT_TRUE(DiagnosticsLog().contains(QStringLiteral("Product startup check failed: Broken: ")));
    EXPECT_TRUE(Marked(QStringLiteral("Fine")));
    EXPECT_TRUE(Marked(QStringLiteral("Kestrovan(en)")));

    // Without a scripts manifest, and with one that the download refuses, the bot pass still runs.
    for (const QByteArray& scripts : {QByteArray(), QByteArray("<Config><Products>")}) {
        QFile::remove(Server->ContentRoot() + QStringLiteral("/updater.xml"));
        if (!scripts.isEmpty())
            Publish(QStringLiteral("/updater.xml"), scripts);
        // Clearing the cached manifests and the marks keeps results of the earlier scan out of
        // these rounds; Fine then having no entry at all shows the scripts pass did nothing while
        // the bot pass still marked.
        State->Manifests.Clear();
        State->ProductUpdates.clear();
        TTrackedProducts(*State, View).StartupProductScan();
        EXPECT_TRUE(Marked(QStringLiteral("Kestrovan(en)")));
        EXPECT_FALSE(HasMark(QStringLiteral("Fine")));
    }
}

}  // namespace
