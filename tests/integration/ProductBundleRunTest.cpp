/*
 * Runs a product's full ZIP through the check and download workflow against the loopback server,
 * then checks what the recording front end was shown and what the installation folder holds.
 * CheckAndDownload checks the product first, which fills the file rows; it keeps their names in
 * Rows, attaches States so every later zip state of a row is logged, and only then ticks the
 * bundle and downloads. One test follows a successful run row by row; a parameterised table covers
 * failures before, during and after the download. Each failure is compared against a snapshot of
 * the folder tree taken before the run.
 */
#include "WorkflowFixture.h"

#include "TestFiles.h"
#include "check/CheckWorkflow.h"
#include "check/FileHash.h"
#include "check/TrackedProducts.h"
#include "downloads/BundleCheckPass.h"
#include "downloads/DownloadBatch.h"
#include "downloads/ProductDownloads.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// The product every test publishes, selects, checks and downloads; the manifest lambdas and the
// assertions all refer to this one name.
const QString Product = QStringLiteral("Mistwood - Herb gathering");

// Every file below a folder with its content; the settings and their temporaries are left out.
QMap<QString, QByteArray> TreeOf(const QString& folder)
{
    QMap<QString, QByteArray> tree;
    // Hidden and System widen the walk so that a file the default filter skips still shows up in
    // the comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are paths relative to the folder with forward slashes, such as "lib/Core.dll", so
        // they match the Save paths of the test files.
        const QString relative = QDir(folder).relativeFilePath(path);
        if (!relative.startsWith(QLatin1String("Settings/")))
            tree.insert(relative, ReadBytes(path));
    }
    return tree;
}

// The full ZIP through the download workflow, as the Download button runs it with "Full ZIP (all
// files)" ticked, against the loopback server, with a front end that records what it is shown.
class ProductBundleRunTest : public WorkflowEngineTest {
public:
    // For the table of cases.
    using WorkflowFixture::BundleProduct;
    using WorkflowFixture::Content;
    using WorkflowFixture::Installed;
    using WorkflowFixture::ScriptProduct;
    using WorkflowFixture::TTestFile;

protected:
    // Checks the product (which lists its outdated files), then downloads it as its full ZIP.
    bool CheckAndDownload()
    {
        // The product must be selected before the check, which works on the selected product.
        Select(Product);
        TCheckWorkflow(*State, View).CheckScriptProduct(QStringLiteral("en"), Product);
        // Taken right after the check, so Rows holds the outdated files as the check listed them,
        // before the download touches the rows.
        Rows = RowNames();
        // Attached after the check, so the log starts with the states the download gives the rows.
        States.Attach(State->Files);
        // Stands for the "Full ZIP (all files)" box being ticked.
        View.WantBundle = true;
        TDownloadBatch batch(*State, View);
        // The batch is a local that the download holds by reference for the whole call; the result
        // is the workflow's success, which the failure table expects to be false.
        return TProductDownloads(*State, View, batch).DownloadScriptProduct(QStringLiteral("en"), Product);
    }
    QStringList Requested(const QString& prefix) const
    {
        QStringList paths;
        // Paths keep the server's arrival order, so a test can compare them against an exact list.
        for (const TRecordedRequest& request : Server->Requests()) {
            if (request.Path.startsWith(prefix))
                paths << request.Path;
        }
        return paths;
    }

    QStringList Rows;
    TZipStateLog States;
};

// Four files of different sizes; in the first test "same.txt" is installed with these very bytes,
// so the check leaves it out and only three rows remain.
const QList<ProductBundleRunTest::TTestFile> Files{{"Main.lua", ProductBundleRunTest::Content("main", 5000)},
                                                  {"lib/Core.dll", ProductBundleRunTest::Content("core", 70000)},
                                                  {"data/big.bin", ProductBundleRunTest::Content("big", 300000)},
                                                  {"same.txt", ProductBundleRunTest::Content("same", 100)}};

TEST_F(ProductBundleRunTest, EveryRowGoesFromWaitingToInstalledAndTheWorkFolderGoes)
{
    PublishScriptsManifest({BundleProduct(Product, Files)});
    Install("Main.lua", "an older main");
    Install("same.txt", Files[3].Bytes);
    // A stale part file next to a target; the expected tree below has no entry for it, so the run
    // must remove it.
    Install("lib/Core.dll.bundle-part", "left by an install pass that was killed");

    EXPECT_TRUE(CheckAndDownload());
    ASSERT_EQ(Rows, (QStringList{"big.bin", "Core.dll", "Main.lua"}));
    // Each row passes through Processing twice: once while it is extracted, once while it is
    // installed.
    for (const QString& row : Rows)
        EXPECT_EQ(States.Of(row), (QList<int>{zsWaiting, zsProcessing, zsExtracted, zsProcessing, zsInstalled})) << row.toStdString();
    // The expected tree includes "same.txt", which had no row, because the archive installs every
    // file it holds.
    QMap<QString, QByteArray> expected;
    for (const TTestFile& file : Files)
        expected.insert(file.Save, file.Bytes);
    EXPECT_EQ(TreeOf(InstallFolder()), expected) << "every file of the archive installed, the stale part file gone";
    EXPECT_EQ(Requested(QStringLiteral("/zip/")), QStringList{BundleUrl(Product)});
    EXPECT_TRUE(Requested(QStringLiteral("/scripts/")).isEmpty()) << "no file was fetched on its own";
    // An empty cache means the work folder was removed after the install.
    EXPECT_TRUE(CacheEntries().isEmpty()) << CacheEntries().join(u' ').toStdString();

    // One status per archive member, rows or not: with four files it runs from "1 / 4" to "4 / 4".
    QStringList extracting;
    for (int i = 1; i <= Files.size(); ++i)
        extracting << QStringLiteral("Extracting and verifying: %1 / %2 files").arg(i).arg(Files.size());
    const qsizetype firstExtracting = View.Statuses.indexOf(extracting.first());
    // Greater than zero, so that there is a status before the first extraction line to look at.
    ASSERT_GT(firstExtracting, 0);
    // The line just before extraction is the download's own progress line for the full ZIP.
    EXPECT_TRUE(View.Statuses[firstExtracting - 1].startsWith(QStringLiteral("Full ZIP | "))) << View.Statuses.join(u'\n').toStdString();
    // After extraction starts, nothing but the extraction counts and the closing status may
    // appear.
    EXPECT_EQ(View.Statuses.mid(firstExtracting), extracting + QStringList{"Download complete"});
    EXPECT_EQ(View.Bars[pbTotal].Position, 1000);
    EXPECT_EQ(View.Bars[pbTotal].Maximum, 1000);
    EXPECT_EQ(View.Ends, (QList<QPair<TDownloadEnd, bool>>{{deSucceeded, false}}));
    EXPECT_EQ(View.Completed, QStringList{Product});
    EXPECT_TRUE(View.Messages.isEmpty());
    EXPECT_TRUE(View.Errors.isEmpty());
    EXPECT_FALSE(View.Downloading);
    EXPECT_EQ(State->BundleBytes, 0);
    // The default of true makes a missing entry fail too: the product's entry must exist and be
    // false.
    EXPECT_FALSE(State->ProductUpdates.value(TrackedProductKey(*State, Product), true));
    EXPECT_EQ(State->Files.ZipActiveFile(), QString());
}

// One failure of the table below: the product as published, what the installation holds
// beforehand, and what the user is told.
struct TBundleFailure {
    // Also the name of the test instance, so each label must be unique and made of identifier
    // characters.
    const char* Label;
    std::function<QString(ProductBundleRunTest&)> Publish;  // the "Product" element
    // May be empty; the test only calls it when it is set.
    std::function<void(ProductBundleRunTest&)> Prepare;
    // The message must start with MessageStart and contain MessageHas; an empty string passes
    // either check.
    const char* MessageStart;
    const char* MessageHas;
    // An empty name marks no row, since every row is named after a file.
    const char* FailedRow;        // the row that shows state 4, if any
    // Save paths; a row counts as installed when one of these has its file name.
    QStringList InstalledFiles;   // files that end up as the manifest has them
    bool ArchiveRequested;
};

class BundleFailureTest : public ProductBundleRunTest, public ::testing::WithParamInterface<TBundleFailure> {};

// Failures before, during and after the download: the error status and the box with the reason,
// the row that was active marked failed, nothing installed that should not be, no work folder left.
TEST_P(BundleFailureTest, ShowsTheErrorBoxAndMarksTheActiveRow)
{
    const TBundleFailure& c = GetParam();
    PublishScriptsManifest({c.Publish(*this)});
    // With Main.lua outdated and the other files absent, the check lists all four files as rows.
    Install("Main.lua", "an older main");
    if (c.Prepare)
        c.Prepare(*this);
    // Snapshot before the run; anything the run installs beyond InstalledFiles shows up as a
    // difference.
    const QMap<QString, QByteArray> before = TreeOf(InstallFolder());

    EXPECT_FALSE(CheckAndDownload());
    EXPECT_EQ(View.Ends, (QList<QPair<TDownloadEnd, bool>>{{deFailed, false}}));
    EXPECT_EQ(View.Errors, QStringList{"Full ZIP download failed"});
    ASSERT_EQ(View.Messages.size(), 1);
    EXPECT_EQ(View.Messages[0].Kind, vmError);
    const QString& message = View.Messages[0].Text;
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.MessageStart)) && message.contains(QString::fromUtf8(c.MessageHas)))
        << message.toStdString();

    ASSERT_EQ(Rows.size(), Files.size());
    for (const QString& row : Rows) {
        const QList<int> states = States.Of(row);
        // Each row must have logged at least one state, so last() below is valid.
        ASSERT_FALSE(states.isEmpty()) << row.toStdString();
        bool installed = false;
        for (const QString& save : c.InstalledFiles)
            installed = installed || QFileInfo(save).fileName() == row;
        // The failed row must end failed and an installed one installed; any other row is compared
        // only with its own last state here and is limited by the check below.
        const int expected = row == QLatin1String(c.FailedRow) ? zsFailed : installed ? zsInstalled : states.last();
        EXPECT_EQ(states.last(), expected) << row.toStdString();
        if (expected != zsFailed && expected != zsInstalled) {
            // Rows neither failed nor installed must not have got past extraction, judged by the
            // states' numeric order.
            EXPECT_LE(states.last(), zsExtracted) << row.toStdString();
        }
    }

    // In TargetCannotBeReplaced, Main.lua and lib/Core.dll are installed before big.bin fails, so
    // they replace the snapshot's entries while the rest stays as it was.
    QMap<QString, QByteArray> expected = before;
    for (const TTestFile& file : Files) {
        if (c.InstalledFiles.contains(file.Save))
            expected.insert(file.Save, file.Bytes);
    }
    EXPECT_EQ(TreeOf(InstallFolder()), expected);
    EXPECT_EQ(Requested(QStringLiteral("/zip/")).isEmpty(), !c.ArchiveRequested);
    EXPECT_TRUE(CacheEntries().isEmpty()) << CacheEntries().join(u' ').toStdString();
    EXPECT_FALSE(View.Downloading);
    EXPECT_TRUE(View.Completed.isEmpty());
}

uint32_t CrcOf(const QByteArray& bytes)
{
    // CRC-32 started from zero over the whole array, used by the table to write a chosen checksum
    // into an archive entry.
    return UpdateCrc32(0, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// In EntryLiesAboutItsChecksum, member 2 holds other bytes of the same length while its stored CRC
// is set to that of the real file, so only the check after extraction can tell. In
// TargetCannotBeReplaced, a folder stands where data/big.bin must go, so installing that file
// fails after the two before it.
const TBundleFailure BundleFailures[] = {
    {"NoFullZip", [](ProductBundleRunTest& t) { return t.ScriptProduct(Product, Files); }, {},
     "Full ZIP is not available yet. Uncheck Full ZIP to download individual files.", "", "", {}, false},
    {"NegativeFileSize",
     [](ProductBundleRunTest& t) {
         QList<ProductBundleRunTest::TTestFile> files = Files;
         // A negative size on one file makes the whole manifest unusable before anything is
         // requested.
         files[1].SizeText = QStringLiteral("-5");
         return t.BundleProduct(Product, files);
     },
     {}, "Invalid manifest size", "", "", {}, false},
    {"ArchiveMissingOnEveryServer",
     [](ProductBundleRunTest& t) {
         // The archive path is not published, so every server answers 404 and the message names
         // the first server.
         return t.ScriptProduct(Product, Files, QStringLiteral("en"),
                                QStringLiteral("zipUrl=\"/zip/missing.zip\" zipSize=\"4000\" zipHash=\"12345\""));
     },
     {}, "Server 1: ", "404", "", {}, true},
    {"EntryLiesAboutItsChecksum",
     [](ProductBundleRunTest& t) {
         // The archive holds other bytes of the same size under the checksum the manifest lists.
         return t.BundleProduct(Product, Files, [](QList<TZipMember>& members) { members[2].Data = ProductBundleRunTest::Content("other", 300000); },
                                [](TZipBytes& bytes) { bytes.SetCrc(2, CrcOf(Files[2].Bytes)); });
     },
     {}, "Extracted file verification failed", "", "big.bin", {}, true},
    {"TargetCannotBeReplaced", [](ProductBundleRunTest& t) { return t.BundleProduct(Product, Files); },
     [](ProductBundleRunTest& t) { ASSERT_TRUE(QDir().mkpath(t.Installed(QStringLiteral("data/big.bin/inside")))); }, "", "Error code: ",
     "big.bin", {"Main.lua", "lib/Core.dll"}, true},
};

// Names each instance after its Label instead of its index.
INSTANTIATE_TEST_SUITE_P(Table, BundleFailureTest, ::testing::ValuesIn(BundleFailures),
                         [](const ::testing::TestParamInfo<TBundleFailure>& param) { return std::string(param.param.Label); });

}  // namespace
