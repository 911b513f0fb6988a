/*
 * Integration tests for the download side. TDownloadBatch queues jobs and runs them against the
 * fixture server, TProductDownloads turns a product's ticked rows into such jobs, and
 * DownloadTrackedFile fetches a single file while reporting to its own panel. The
 * DownloadBatchTest fixture publishes a product and seeds State->Files with rows as a check would
 * leave them. The tests then steer each run through View.OnProcessEvents hooks and server fault
 * rules (status codes, dripped bodies, a missing length) and read back the rows, installed bytes,
 * recorded requests and calls to the view. IsSingleSlotProduct is tested on its own against a
 * table of names.
 */
#include "WorkflowFixture.h"

#include "downloads/DownloadBatch.h"
#include "downloads/DownloadStopped.h"
#include "downloads/ProductDownloads.h"
#include "downloads/TrackedDownload.h"
#include "servers/ServerTable.h"
#include "TestFiles.h"

#include <QFileInfo>

namespace {

const QString Product = QStringLiteral("Mistwood - Herb gathering");

// Adds row seeding, a one-call product download and a view of the requested script files to the
// workflow fixture.
class DownloadBatchTest : public WorkflowEngineTest {
protected:
    // Publishes the product, lists every file as an outdated row (ticked unless named in unticked)
    // and selects the product, as a check would.
    void PrepareRows(const QList<TTestFile>& files, const QStringList& unticked = {})
    {
        PublishScriptsManifest({ScriptProduct(Product, files)});
        QList<TFileRow> rows;
        for (const TTestFile& file : files)
            rows.append({QFileInfo(file.Save).fileName(), QString::number(file.Bytes.size()), !unticked.contains(file.Save), 3, 0});
        State->Files.AppendRows(rows);
        Select(Product);
    }
    bool Download()
    {
        // A new batch per call, so jobs queued by an earlier download never carry over.
        TDownloadBatch batch(*State, View);
        return TProductDownloads(*State, View, batch).DownloadScriptProduct(QStringLiteral("en"), Product);
    }
    QStringList RequestedFiles() const
    {
        QStringList names;
        // Only requests under /scripts/ are counted, in the order the server recorded them,
        // reduced to bare file names.
        for (const TRecordedRequest& request : Server->Requests()) {
            if (request.Path.startsWith(QLatin1String("/scripts/")))
                names << QFileInfo(request.Path).fileName();
        }
        return names;
    }
};

// Verified files leave the list with their sizes; a failed one keeps its ticked row, an unticked
// one is not fetched, and the user gets the list of failures.
TEST_F(DownloadBatchTest, VerifiedFilesLeaveTheListAndFailuresKeepTheirTickedRows)
{
    PrepareRows({{"a.dll", Content("a", 3000)}, {"sub/b.dll", Content("b", 4000)}, {"c.dll", Content("c", 100)}, {"d.dll", Content("d", 10)}},
                {"d.dll"});
    // Same length as the manifest's c.dll but different bytes, so only the checksum after download
    // can reject it.
    Publish(QStringLiteral("/scripts/mistwood---herb-gathering/c.dll"), Content("not what the manifest promised", 100));

    EXPECT_FALSE(Download());
    // c.dll stays because it failed and d.dll because it was unticked; a.dll and b.dll were
    // removed once verified.
    EXPECT_EQ(RowNames(), (QStringList{"c.dll", "d.dll"}));
    EXPECT_EQ(State->Files.FileSizes(), (QStringList{"100", "10"}));
    EXPECT_TRUE(State->Files.Ticked(0));
    EXPECT_EQ(ReadBytes(Installed(QStringLiteral("a.dll"))), Content("a", 3000));
    EXPECT_EQ(ReadBytes(Installed(QStringLiteral("sub/b.dll"))), Content("b", 4000));
    EXPECT_FALSE(QFileInfo::exists(Installed(QStringLiteral("c.dll"))));
    // The unticked row was never turned into a request.
    EXPECT_FALSE(RequestedFiles().contains(QStringLiteral("d.dll")));
    ASSERT_EQ(View.Messages.size(), 1);
    EXPECT_EQ(View.Messages[0].Kind, vmError);
    EXPECT_TRUE(View.Messages[0].Text.startsWith(QStringLiteral("c.dll: "))) << View.Messages[0].Text.toStdString();
    EXPECT_TRUE(View.Messages[0].Text.contains(QStringLiteral("Manifest checksum mismatch")));
    EXPECT_EQ(View.Errors.last(), QStringLiteral("Some downloads failed. Failed files remain selected."));
    // One end is reported, deFailed, with its flag false; the rejection test below expects true
    // for a server pause.
    EXPECT_EQ(View.Ends, (QList<QPair<TDownloadEnd, bool>>{{deFailed, false}}));
    // Progress texts are cleared, so the rows show their sizes again.
    EXPECT_FALSE(State->Files.HasProgress()) << "the sizes are shown again";
    EXPECT_TRUE(View.ControlsEnabled);
}

TEST_F(DownloadBatchTest, EverythingVerifiedCompletesAndEmptiesTheList)
{
    PrepareRows({{"a.dll", Content("a", 3000)}, {"b.dll", Content("b", 4000)}});
    EXPECT_TRUE(Download());
    EXPECT_EQ(State->Files.Count(), 0);
    EXPECT_EQ(View.Statuses.last(), QStringLiteral("Download complete"));
    EXPECT_EQ(View.Completed, QStringList{Product});
    // The progress bar ends at 1000, full scale, while the total bar counts the two finished
    // files.
    EXPECT_EQ(View.Bars[pbProgress].Position, 1000);
    EXPECT_EQ(View.Bars[pbTotal].Position, 2);
    EXPECT_EQ(View.Ends, (QList<QPair<TDownloadEnd, bool>>{{deSucceeded, false}}));
    EXPECT_TRUE(View.Messages.isEmpty());
}

// A 429 for the second of ten files: the first arrives, no later file reaches a server, the user
// is told that downloads were paused. The workers take their turns at the server in the order they
// start waiting, so the rejection is set for every other file once the first request is in (the
// server paces requests a second apart).
TEST_F(DownloadBatchTest, ARejectionStopsEveryFileThatHasNotReachedTheServer)
{
    QList<TTestFile> files;
    for (int i = 1; i <= 10; ++i)
        files.append({QStringLiteral("f%1.dll").arg(i, 2, 10, QLatin1Char('0')), Content(QString::number(i), 2000)});
    PrepareRows(files);
    QString first;
    // Runs on every event pump; once the first script request is recorded, it sets a 429 rule for
    // every other file, and the non-empty first keeps it from running twice.
    View.OnProcessEvents = [&] {
        if (!first.isEmpty() || RequestedFiles().isEmpty())
            return;
        first = RequestedFiles().first();
        TFaultRule rejected;
        rejected.Status = 429;
        for (const TTestFile& file : files) {
            if (file.Save != first)
                Server->SetRule({}, QStringLiteral("/scripts/mistwood---herb-gathering/") + file.Save, rejected);
        }
    };

    EXPECT_FALSE(Download());
    const QStringList requested = RequestedFiles();
    // Exactly two requests: the first file and the one that met the 429; nothing else was sent
    // after the rejection.
    ASSERT_EQ(requested.size(), 2) << requested.join(u' ').toStdString();
    EXPECT_EQ(requested[0], first);
    // The rejected file's row remains, and so do the eight files that were never sent.
    EXPECT_EQ(State->Files.Count(), 9) << "only the first file arrived";
    EXPECT_EQ(State->Files.IndexOf(first), -1);
    EXPECT_GE(State->Files.IndexOf(requested[1]), 0);
    ASSERT_EQ(View.Messages.size(), 1);
    // A pause is reported as a notice, not as an error.
    EXPECT_EQ(View.Messages[0].Kind, vmNotice);
    EXPECT_TRUE(View.Messages[0].Text.startsWith(QStringLiteral("Downloads paused after server rejection")));
    EXPECT_EQ(View.Ends, (QList<QPair<TDownloadEnd, bool>>{{deFailed, true}}));
}

// Stop while files run: each shows "Stopped", nothing more starts, the status says so and the
// bars are reset.
TEST_F(DownloadBatchTest, StopMarksTheRunningFilesStopped)
{
    PrepareRows({{"slow1.dll", Content("1", 200000)}, {"slow2.dll", Content("2", 200000)}, {"slow3.dll", Content("3", 200000)}});
    TFaultRule slow;
    // 2000 bytes per 20 ms means each 200000-byte file needs about two seconds, so Stop lands
    // while they run.
    slow.DripBytes = 2000;
    slow.DripIntervalMs = 20;
    // The rule is set both with an empty path and for each file path.
    Server->SetRule({}, {}, slow);
    for (const char* name : {"slow1.dll", "slow2.dll", "slow3.dll"})
        Server->SetRule({}, QStringLiteral("/scripts/mistwood---herb-gathering/") + QLatin1String(name), slow);
    QMap<QString, QStringList> seen;
    // Collects each distinct progress text per row as the model changes, so the whole sequence is
    // kept, not only the last text.
    QObject::connect(&State->Files, &QAbstractItemModel::dataChanged, [&] {
        for (int row = 0; row < State->Files.Count(); ++row) {
            const QString name = State->Files.Name(row);
            if (const std::optional<QString> text = State->Files.ProgressText(name); text && !seen[name].contains(*text))
                seen[name] << *text;
        }
    });
    // Stop once bytes arrive for whichever file had the first turn; which one that is depends on
    // how the machine schedules the workers.
    View.OnProcessEvents = [&] {
        if (View.Stop || !View.Downloading)
            return;
        for (const QStringList& texts : std::as_const(seen)) {
            // A text containing " / " means byte progress is shown, so a file has actually started
            // receiving data.
            if (!texts.isEmpty() && texts.last().contains(QLatin1String(" / ")))
                View.Stop = true;
        }
    };

    EXPECT_FALSE(Download());
    for (const char* name : {"slow1.dll", "slow2.dll", "slow3.dll"})
        EXPECT_EQ(seen.value(QString::fromLatin1(name)).last(), QStringLiteral("Stopped")) << name;
    // Stopped files keep their rows.
    EXPECT_EQ(RowNames(), (QStringList{"slow1.dll", "slow2.dll", "slow3.dll"}));
    EXPECT_EQ(View.Statuses.last(), QStringLiteral("Download stopped"));
    // Both bars are reset to 0 after the stop.
    EXPECT_EQ(View.Bars[pbProgress].Position, 0);
    EXPECT_EQ(View.Bars[pbTotal].Position, 0);
    EXPECT_EQ(View.Ends, (QList<QPair<TDownloadEnd, bool>>{{deStopped, false}}));
    EXPECT_TRUE(View.Messages.isEmpty());
}

// A file of unknown size from a server that announces no length: the bar stays indefinite while it
// runs and no time left is ever promised.
TEST_F(DownloadBatchTest, AJobOfUnknownSizeKeepsTheBarIndefinite)
{
    const QByteArray bytes = Content("unknown", 60000);
    // Publish returns the checksum that the job below is given.
    const QString hash = Publish(QStringLiteral("/files/unknown.bin"), bytes);
    TFaultRule noLength;  // fifteen pieces over more than a second: the batch looks many times
    noLength.NoContentLength = true;
    noLength.DripBytes = 4000;
    noLength.DripIntervalMs = 75;
    Server->SetRule({}, QStringLiteral("/files/unknown.bin"), noLength);
    // The size "-1" marks the row as unknown in size, like the -1 passed to the job below.
    State->Files.AppendRows({{QStringLiteral("unknown.bin"), QStringLiteral("-1"), true, 3, 0}});
    QList<bool> marquee;
    int normalWhileRunning = 0;
    View.OnProcessEvents = [&] {
        // Samples are taken only while the row exists, since the row goes once the file has
        // arrived.
        if (View.Downloading && State->Files.Count() > 0) {  // the row goes when the file has arrived
            marquee << View.Bars[pbProgress].Marquee;
            normalWhileRunning += View.Bars[pbProgress].Marquee ? 0 : 1;
        }
    };
    TDownloadBatch batch(*State, View);
    batch.AddDownloadJob(Servers().GroupHost(sgScripts), QStringLiteral("/files/unknown.bin"), hash, -1, Installed(QStringLiteral("unknown.bin")));
    EXPECT_TRUE(batch.RunDownloadBatch(Product));
    // More than three samples show the bar was checked repeatedly during the roughly 1.1 s of
    // dripping, fifteen pieces 75 ms apart.
    EXPECT_GT(marquee.size(), 3);
    EXPECT_EQ(normalWhileRunning, 0);
    for (const QString& status : View.Statuses)
        EXPECT_FALSE(status.contains(QLatin1String("sec left"))) << status.toStdString();
    EXPECT_EQ(ReadBytes(Installed(QStringLiteral("unknown.bin"))), bytes);
    EXPECT_EQ(State->Files.Count(), 0);
}

TEST_F(DownloadBatchTest, JobsKeepTheirFieldsAndOneDestinationIsQueuedOnce)
{
    TDownloadBatch batch(*State, View);
    // Fields with '|' and '*' in them are stored exactly as given.
    batch.AddDownloadJob(QStringLiteral("h|*x"), QStringLiteral("/a|*b.dll"), QStringLiteral("1|*2"), 5, QStringLiteral("/t/A|*.dll"));
    // This destination differs from the first only in letter case, so it is treated as the same
    // destination and not queued again.
    batch.AddDownloadJob(QStringLiteral("other"), QStringLiteral("/other"), QStringLiteral("3"), 6, QStringLiteral("/T/a|*.DLL"));
    // Only the first job is kept; its fields are checked below.
    ASSERT_EQ(batch.Jobs().size(), 1);
    const TDownloadJob& job = batch.Jobs()[0];
    EXPECT_EQ(job.Host, QStringLiteral("h|*x"));
    EXPECT_EQ(job.Path, QStringLiteral("/a|*b.dll"));
    EXPECT_EQ(job.Destination, QStringLiteral("/t/A|*.dll"));
    EXPECT_EQ(job.Size, 5);
    EXPECT_EQ(job.Checksum, QStringLiteral("1|*2"));

    batch.ClearJobs();
    // An empty queue returns true at once, without reporting an end or a status.
    EXPECT_TRUE(batch.RunDownloadBatch(Product)) << "nothing queued is success at once";
    EXPECT_TRUE(View.Ends.isEmpty());
    EXPECT_TRUE(View.Statuses.isEmpty());
}

TEST(SingleSlotProductTest, MapPacksAndTheCaptchaAddOnUseOneSlot)
{
    const struct {
        const char* Name;
        bool Single;
    } cases[] = {
        {"Vyrd", true},           {" vyrd ", true},          {"VYRD (eu) - Extra", true}, {"Vyrd - Maps", true},
        {"Sundrawhelm", true},    {"sundrawhelm - x", true}, {"Vyrds", false},            {"Vyrd(East)", false},
        {"Sundrawhelmx", false},  {"Mistwood", false},       {"Sundrawhelm (x)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSingleSlotProduct(QString::fromLatin1(c.Name)), c.Single) << c.Name;
}

// The tracked single download of the self-update: its own panel, verification after the download.
class TRecordingPanel final : public TTrackedDownloadView {
public:
    void SetCaption(const QString& text) override { Captions << text; }
    void SetDetail(const QString& text) override { Details << text; }
    void SetPosition(int position) override { Positions << position; }
    void Repaint() override { ++Repaints; }
    // Lets a test act between transfer steps, for example to set Stop.
    void ProcessEvents() override
    {
        if (OnProcessEvents)
            OnProcessEvents();
    }
    bool StopRequested() const override { return Stop; }

    QStringList Captions;
    QStringList Details;
    QList<int> Positions;
    int Repaints = 0;
    bool Stop = false;
    std::function<void()> OnProcessEvents;
};

using TrackedDownloadTest = WorkflowEngineTest;

TEST_F(TrackedDownloadTest, AVerifiedFileIsKeptAndAFileThatFailsVerificationIsDeleted)
{
    const QByteArray bytes = Content("helper", 50000);
    const QString hash = Publish(QStringLiteral("/updater/updater.exe"), bytes);
    const QString destination = Installed(QStringLiteral("updater.exe"));
    TRecordingPanel panel;
    // The descriptor gives path, size as text and checksum; verification against the hash happens
    // after the bytes arrive.
    EXPECT_TRUE(DownloadTrackedFile({QStringLiteral("/updater/updater.exe"), QString::number(bytes.size()), hash}, destination, panel));
    EXPECT_EQ(ReadBytes(destination), bytes);
    // Two captions: one while downloading and one during verification.
    EXPECT_EQ(panel.Captions, (QStringList{"Downloading: updater.exe", "Verifying downloaded file..."}));
    EXPECT_EQ(panel.Details.first(), QStringLiteral("Connecting to server..."));
    EXPECT_EQ(panel.Positions.last(), 1000);
    // One repaint for each caption.
    EXPECT_EQ(panel.Repaints, 2);

    // "0" lets the download through unchecked, but the size and checksum test afterwards fails.
    TRecordingPanel second;
    EXPECT_FALSE(DownloadTrackedFile({QStringLiteral("/updater/updater.exe"), QString::number(bytes.size()), QStringLiteral("0")},
                                     destination, second));
    // The file that failed verification is deleted, so even the earlier good copy at that
    // destination is gone.
    EXPECT_FALSE(QFileInfo::exists(destination));
}

TEST_F(TrackedDownloadTest, FailuresAndStopsRaise)
{
    TRecordingPanel missing;
    try {
        // A path the server does not have fails with a message naming HTTP 404.
        DownloadTrackedFile({QStringLiteral("/nothing.exe"), QStringLiteral("10"), QStringLiteral("5")}, Installed(QStringLiteral("n.exe")), missing);
        ADD_FAILURE() << "a missing file raises";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().contains(QLatin1String("HTTP 404"))) << error.Message().toStdString();
    }
    // A size that is not a number ("ten") also raises.
    EXPECT_THROW(DownloadTrackedFile({QStringLiteral("/x.exe"), QStringLiteral("ten"), QStringLiteral("5")}, Installed(QStringLiteral("x.exe")),
                                     missing),
                 Exception);

    const QByteArray bytes = Content("slow", 100000);
    const QString hash = Publish(QStringLiteral("/slow.exe"), bytes);
    TFaultRule slow;
    // 1000 bytes per 20 ms means the 100000-byte file takes about two seconds, long enough to stop
    // it midway.
    slow.DripBytes = 1000;
    slow.DripIntervalMs = 20;
    Server->SetRule({}, QStringLiteral("/slow.exe"), slow);
    TRecordingPanel stopped;
    // Stop is requested once more than three detail lines have been recorded.
    stopped.OnProcessEvents = [&] { stopped.Stop = stopped.Details.size() > 3; };
    EXPECT_THROW(DownloadTrackedFile({QStringLiteral("/slow.exe"), QString::number(bytes.size()), hash}, Installed(QStringLiteral("slow.exe")),
                                     stopped),
                 EDownloadStopped);
    // The stopped download leaves no file at its destination.
    EXPECT_FALSE(QFileInfo::exists(Installed(QStringLiteral("slow.exe"))));
}

}  // namespace
