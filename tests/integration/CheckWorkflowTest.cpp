/*
 * Integration tests that drive TCheckWorkflow against the fixture's local server and install
 * folder. Each test publishes a manifest, installs some local files, selects a product and then
 * calls CheckScriptProduct or CheckBotProduct on the shared State and the recording View. The
 * assertions then read back the rows left in State->Files, the statuses, errors and flags the View
 * recorded, and the tracked-product marks kept in State and Settings. Some tests rewrite the
 * published manifest text, or clear State->Manifests between runs, so that the next check reads
 * the server again.
 */
#include "WorkflowFixture.h"

#include "check/CheckWorkflow.h"
#include "check/TrackedProducts.h"
#include "shell/SettingKeys.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>

namespace {

using CheckWorkflowTest = WorkflowEngineTest;

// Shared by the script tests as the manifest product name, the ignore-list owner and the last part
// of the tracked-product key.
const QString Product = QStringLiteral("Mistwood - Herb gathering");

// Installed current, missing, changed, existence-only and ignored files of one product: the rows
// are exactly the outdated ones, ticked unless ignored, sorted by kind and name.
TEST_F(CheckWorkflowTest, ScriptCheckListsTheOutdatedFilesTickedUnlessIgnored)
{
    // Kept in a variable so the installed copy is byte-identical to the published one, which keeps
    // data/current.db3 off the list.
    const QByteArray current = Content("current", 3000);
    PublishScriptsManifest({ScriptProduct(Product,
                                          {{"readme.txt", Content("readme", 100)},
                                           {"data/current.db3", current},
                                           {"missing.bin", Content("missing", 200)},
                                           {"changed.dll", Content("changed", 300)},
                                           {"presence.ini", Content("presence", 50)},
                                           {"skipped.dll", Content("skipped", 70)}},
                                          QStringLiteral("en"),
                                          QStringLiteral("info=\"New herbs.|Second line\" updatedLithuania=\"2026-12-01 10:00 (LT)\" "
                                                         "zipSize=\"12345\""))});
    Install("data/current.db3", current);
    // Same size as the published file (300) but different bytes, so only a content comparison can
    // find it outdated.
    Install("changed.dll", Content("changed but older", 300));
    // Three bytes against the manifest's fifty: it still passes once its hash is rewritten to "0",
    // because then only existence counts.
    Install("presence.ini", Content("anything", 3));
    // "0" checks existence only: rewrite the manifest's hash of presence.ini.
    const QString manifest = QString::fromUtf8(ReadBytes(Server->ContentRoot() + QStringLiteral("/updater.xml")));
    // Finds presence.ini's entry so that the hash search below starts inside it and cannot hit
    // another file's hash.
    const qsizetype at = manifest.indexOf(QStringLiteral("save=\"presence.ini\""));
    // The + 6 skips the six characters of hash=" so hashAt points at the first character of the
    // value.
    const qsizetype hashAt = manifest.indexOf(QStringLiteral("hash=\""), at) + 6;
    // Splices "0" in place of the old value, up to its closing quote: hash="<value>" becomes
    // hash="0".
    Publish(QStringLiteral("/updater.xml"),
            (manifest.left(hashAt) + u'0' + manifest.mid(manifest.indexOf(u'"', hashAt))).toUtf8());
    Settings->AddFileIgnore(QStringLiteral("en"), Product, QStringLiteral("SKIPPED.DLL"));
    Select(Product);

    // True because at least one outdated row is left ticked.
    EXPECT_TRUE(TCheckWorkflow(*State, View).CheckScriptProduct(QStringLiteral("en"), Product));

    // Neither data/current.db3 (identical) nor presence.ini (exists, hash "0") is listed;
    // readme.txt is listed although it is simply not installed.
    EXPECT_EQ(RowNames(), (QStringList{"missing.bin", "changed.dll", "skipped.dll", "readme.txt"}));
    // The sizes are the manifest's byte counts, in row order, not the sizes of whatever is
    // installed.
    EXPECT_EQ(State->Files.FileSizes(), (QStringList{"200", "300", "70", "100"}));
    EXPECT_TRUE(State->Files.Ticked(0) && State->Files.Ticked(1) && State->Files.Ticked(3));
    EXPECT_FALSE(State->Files.Ticked(2)) << "ignored, compared without regard to case";
    EXPECT_EQ(View.Statuses.first(), QStringLiteral("Status: checking files"));
    EXPECT_EQ(View.Statuses.last(), QStringLiteral("Status: update is available"));
    EXPECT_TRUE(View.ControlsEnabled);
    EXPECT_TRUE(View.DownloadEnabled);
    // The date keeps its first two fields and drops the " (LT)" suffix of the updatedLithuania
    // attribute.
    EXPECT_EQ(View.UpdateDate, QStringLiteral("2026-12-01 10:00"));
    // Each '|' in the info attribute becomes a CRLF line break.
    EXPECT_EQ(View.News, QStringList{QStringLiteral("New herbs.\r\nSecond line")});
    EXPECT_EQ(State->BundleBytes, 12345);
    // Counts all six manifest files, not only the four outdated rows.
    EXPECT_EQ(State->BundleFileCount, 6);
    const QString key = TrackedProductKey(*State, Product);
    // The key joins language, install folder with a trailing slash, and product name, separated by
    // '|'.
    EXPECT_EQ(key, QStringLiteral("en|") + InstallFolder() + QStringLiteral("/|") + Product);
    EXPECT_TRUE(State->ProductUpdates.value(key));
    // The update mark is also written to the tracked-products settings section, not just kept in
    // State.
    EXPECT_TRUE(Settings->ReadBool(SettingKeys::TrackedProductsSection, key, false));
    EXPECT_GE(View.MarksChanged, 1);
}

TEST_F(CheckWorkflowTest, IgnoredOutdatedFilesAreListedUntickedAndNeedNoUpdate)
{
    PublishScriptsManifest({ScriptProduct(Product, {{"a.dll", Content("a", 10)}, {"b.dll", Content("b", 10)}})});
    Settings->AddFileIgnore(QStringLiteral("en"), Product, QStringLiteral("a.dll"));
    Settings->AddFileIgnore(QStringLiteral("en"), Product, QStringLiteral("b.dll"));
    Select(Product);

    EXPECT_FALSE(TCheckWorkflow(*State, View).CheckScriptProduct(QStringLiteral("en"), Product));
    EXPECT_EQ(RowNames(), (QStringList{"a.dll", "b.dll"}));
    EXPECT_FALSE(State->Files.AnyTicked());
    EXPECT_EQ(View.Statuses.last(), QStringLiteral("Status: update is not required"));
    EXPECT_FALSE(View.DownloadEnabled);
    // The default of true means this only passes if a false mark was actually stored for the key.
    EXPECT_FALSE(State->ProductUpdates.value(TrackedProductKey(*State, Product), true));
}

TEST_F(CheckWorkflowTest, SeventeenFilesShowTheCountAtTheFirstEveryEighthAndTheLast)
{
    QList<TTestFile> files;
    for (int i = 0; i < 17; ++i)
        files.append({QStringLiteral("f%1.dat").arg(i, 2, 10, QLatin1Char('0')), Content(QString::number(i), 64)});
    PublishScriptsManifest({ScriptProduct(Product, files)});
    Select(Product);

    TCheckWorkflow(*State, View).CheckScriptProduct(QStringLiteral("en"), Product);
    QStringList counts;
    for (const QString& status : View.Statuses) {
        if (status.startsWith(QLatin1String("Checking local files")))
            counts << status;
    }
    // The count is reported at the first file, at every eighth after it (9) and at the last.
    EXPECT_EQ(counts, (QStringList{"Checking local files: 1 / 17", "Checking local files: 9 / 17", "Checking local files: 17 / 17"}));
    EXPECT_EQ(State->Files.Count(), 17);
    // Seventeen files give a maximum of 16: the bar counts zero-based file indexes.
    EXPECT_EQ(View.Bars[pbProgress].Maximum, 16);
    EXPECT_EQ(View.Bars[pbProgress].Position, 16);
}

// The bot's files: "{AppDir}" stands for the bot's folder, the updater is never listed, the bot
// executable is judged by its own manifest, a file without "Size" shows -1, and the rows keep
// the manifest's order.
TEST_F(CheckWorkflowTest, BotCheckFollowsTheBotManifestRules)
{
    const QByteArray executable = Content("kestrovan", 4000);
    PublishBotManifest({{"plugins/x.dll", Content("x", 100)},
                        {"Updater.exe", Content("updater", 100)},
                        {"Kestrovan.exe", Content("listed with another hash", 100)},
                        {"a.dll", Content("a", 10), {}, "-"},
                        {"current.bin", Content("current", 20)}},
                       QStringLiteral("Line one\tLine two|Line three"));
    // Gives the executable its own manifest entry matching the installed bytes, so the differing
    // hash in the bot manifest does not make it a row.
    PublishBotExecutable(QStringLiteral("Kestrovan.exe"), executable);
    Install("Kestrovan.exe", executable);
    Install("current.bin", Content("current", 20));
    const QString bot = QStringLiteral("Kestrovan(en)");
    Select(bot, ptBot);

    EXPECT_TRUE(TCheckWorkflow(*State, View).CheckBotProduct(QStringLiteral("en"), bot));
    EXPECT_EQ(RowNames(), (QStringList{"x.dll", "a.dll"})) << "manifest order, not sorted";
    EXPECT_EQ(State->Files.FileSizes(), (QStringList{"100", "-1"}));
    EXPECT_TRUE(State->BotCheckSucceeded);
    EXPECT_EQ(View.News, QStringList{QStringLiteral("Line one\r\nLine two\r\nLine three")});

    // Installing the listed files and an executable that differs from its own manifest leaves only
    // that executable outdated on the second check.
    Install("plugins/x.dll", Content("x", 100));
    Install("a.dll", Content("a", 10));
    Install("Kestrovan.exe", Content("an older executable", 50));
    EXPECT_TRUE(TCheckWorkflow(*State, View).CheckBotProduct(QStringLiteral("en"), bot));
    EXPECT_EQ(RowNames(), QStringList{"Kestrovan.exe"}) << "the executable differs from its own manifest";
}

TEST_F(CheckWorkflowTest, UnreadableManifestsEndTheCheckWithTheErrorStatus)
{
    const struct {
        const char* Name;
        // Each case's setup runs after the content root is emptied, so publishing nothing leaves
        // no scripts manifest at all.
        std::function<void()> Publish;
    } cases[] = {
        {"no scripts manifest on any server", [] {}},
        {"no Products element", [this] { PublishScriptsManifest({}, false); }},
    };
    for (const auto& c : cases) {
        QDir(Server->ContentRoot()).removeRecursively();
        QDir().mkpath(Server->ContentRoot());
        // Drops manifests cached by an earlier iteration so each check fetches from the server
        // again.
        State->Manifests.Clear();
        c.Publish();
        View.Errors.clear();
        // A stale row proves that the failed check empties the list rather than leaving old rows
        // behind.
        State->Files.AppendRows({{QStringLiteral("old.dll"), QStringLiteral("1"), true, 3, 0}});
        EXPECT_FALSE(TCheckWorkflow(*State, View).CheckScriptProduct(QStringLiteral("en"), Product)) << c.Name;
        ASSERT_FALSE(View.Errors.isEmpty()) << c.Name;
        EXPECT_EQ(View.Errors.last(), QStringLiteral("Status: error while checking for updates")) << c.Name;
        EXPECT_EQ(State->Files.Count(), 0) << c.Name;
        EXPECT_FALSE(View.DownloadEnabled) << c.Name;
        EXPECT_TRUE(View.ControlsEnabled) << c.Name;
    }
}

// A manifest may name any path: those that would leave the product folder are skipped, logged
// and named on the status line, and the rest of the product is checked.
TEST_F(CheckWorkflowTest, UnsafeManifestPathsAreSkippedAndNamed)
{
    const QByteArray bytes = Content("outside", 40);
    // A local outside.txt with other bytes exists, so the unsafe entry for it must be skipped by
    // its path, not judged by its content.
    WriteBytes(Local(QStringLiteral("outside.txt")), Content("something else", 40));
    PublishScriptsManifest({ScriptProduct(Product, {{"../outside.txt", bytes, "/o1"},
                                                    {"/etc/hostname", bytes, "/o2"},
                                                    {"a//b.dll", bytes, "/o3"},
                                                    {"C:/x.dll", bytes, "/o4"},
                                                    {"fine.dll", bytes, "/o5"}})});
    Select(Product);

    EXPECT_TRUE(TCheckWorkflow(*State, View).CheckScriptProduct(QStringLiteral("en"), Product));
    EXPECT_EQ(RowNames(), QStringList{"fine.dll"});
    ASSERT_FALSE(View.Errors.isEmpty());
    // The unsafe paths follow the final status after " | ", joined by ", " in manifest order,
    // while fine.dll is still checked.
    EXPECT_EQ(View.Errors.last(), QStringLiteral("Status: update is available | Unsafe archive path: ../outside.txt, "
                                                 "/etc/hostname, a//b.dll, C:/x.dll"));
    EXPECT_TRUE(DiagnosticsLog().contains(QStringLiteral("Unsafe path skipped: ") + Product + QStringLiteral(": ../outside.txt")));

    PublishBotManifest({{".{AppDir}./escape.dll", bytes}, {"inside.dll", bytes}});  // "{AppDir}/" goes in front
    // Forgets the script manifest so the bot check fetches the newly published bot manifest.
    State->Manifests.Clear();
    Select(QStringLiteral("Kestrovan(en)"), ptBot);
    EXPECT_TRUE(TCheckWorkflow(*State, View).CheckBotProduct(QStringLiteral("en"), QStringLiteral("Kestrovan(en)")));
    EXPECT_EQ(RowNames(), QStringList{"inside.dll"});
    // The path is named as rewritten, with the "{AppDir}/" prefix in front.
    EXPECT_TRUE(View.Errors.last().endsWith(QStringLiteral("Unsafe archive path: {AppDir}/.{AppDir}./escape.dll")));
}

TEST_F(CheckWorkflowTest, AFileThatCannotBeReadEndsTheCheckWithItsErrorAndTheControlsBack)
{
    PublishScriptsManifest({ScriptProduct(Product, {{"locked.dll", Content("l", 10)}})});
    // Reading this "file" fails whoever runs the test.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), Installed(QStringLiteral("locked.dll"))));
    Select(Product);
    // The read failure escapes as an Exception, yet the next lines show the controls were
    // re-enabled and download left off before it left.
    EXPECT_THROW(TCheckWorkflow(*State, View).CheckScriptProduct(QStringLiteral("en"), Product), Exception);
    EXPECT_TRUE(View.ControlsEnabled);
    EXPECT_FALSE(View.DownloadEnabled);
}

}  // namespace
