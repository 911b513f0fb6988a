/*
 * Drives the in-process self-update flow against the workflow fixture's loopback server, with a
 * recording view in place of a window and a shell script as the helper. SetUp points
 * XDG_CACHE_HOME into the test folder and installs the running build; PublishUpdater then
 * publishes both files and an "/updater.xml" whose hash attributes come from Publish and whose
 * sha256 attributes are optional. Run builds a TSelfUpdate over the fixture's state and the view
 * with a fixed process id, so WorkFolder can name the private folder the flow makes. The tests
 * compare the view's recorded steps, the requests under "/updater/", whether that folder exists
 * and the record the helper script writes.
 */
#include "WorkflowFixture.h"

#include "Crc32Forgery.h"
#include "MinisignTool.h"
#include "ScopedEnvironment.h"
#include "ScopedLanguage.h"
#include "TestFiles.h"
#include "check/FileHash.h"
#include "check/Sha256Hash.h"
#include "shell/UiLanguages.h"
#include "selfupdate/SelfUpdate.h"
#include "selfupdate/SelfUpdateFolder.h"
#include "selfupdate/SelfUpdateView.h"
#include "servers/ManifestSignature.h"
#include "shell/WorkflowLock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>

namespace {

// Fixed process id handed to the flow; it names the work folder and comes back as the fourth line
// of the helper's record.
constexpr qint64 UpdaterProcessId = 4242;
// Bound in milliseconds for polling for the helper's record file.
constexpr int BoundMs = 30000;

// A front end without a window: it writes down each step it is shown and answers the offer as
// the test says.
class TRecordingSelfUpdateView final : public TSelfUpdateView {
public:
    // Active is set by ShowOffer and cleared by CloseOffer, so after a run it tells whether the
    // offer was left open.
    bool SelfUpdateActive() const override { return Active; }
    void ShowOffer() override
    {
        Steps << QStringLiteral("offer");
        Active = true;
    }
    // Returns the preset choice at once; tests set Choice before Run.
    TSelfUpdateChoice WaitForChoice() override { return Choice; }
    void ShowDownloading() override { Steps << QStringLiteral("downloading"); }
    void ShowInstalling() override { Steps << QStringLiteral("installing"); }
    void ShowFailure(const QString& message) override { Steps << QStringLiteral("failure: ") + message; }
    void CloseOffer() override
    {
        Steps << QStringLiteral("close");
        Active = false;
    }
    void EndForHelper() override { Steps << QStringLiteral("end"); }
    // Only captions are kept: the consent test looks for the download captions and the stop test
    // waits for the first one.
    void SetCaption(const QString& text) override { Captions << text; }
    void SetDetail(const QString&) override {}
    void SetPosition(int) override {}
    void Repaint() override {}
    // Runs the test's hook each time the flow processes events, which is where the stop test sets
    // Stop.
    void ProcessEvents() override
    {
        if (OnProcessEvents)
            OnProcessEvents();
    }
    bool StopRequested() const override { return Stop; }

    QStringList Steps;
    QStringList Captions;
    bool Active = false;
    bool Stop = false;
    TSelfUpdateChoice Choice = scDownload;
    std::function<void()> OnProcessEvents;
};

// The updater installed in the fixture's folder, a newer build and a helper on the server.
class SelfUpdateTest : public WorkflowEngineTest {
protected:
    void SetUp() override
    {
        WorkflowEngineTest::SetUp();
        // Points the cache home into the test folder, so the work folder lands under
        // "cache/QelbixUpdater" there.
        FCacheHome.Set(Local(QStringLiteral("cache")).toUtf8());
        Install(QStringLiteral("QelbixNet Updater"), RunningBuild);
    }

    // The helper plays its part as a script: it writes down where it runs and with what.
    QByteArray HelperScript() const
    {
        const QString record = Local(QStringLiteral("helper-run.txt"));
        // The script writes its working directory and then each argument on its own line to a
        // temporary file and renames it, so the polling test never reads a half-written record.
        return QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(record).toUtf8();
    }
    // "/updater.xml" with the two entries (and any others), as the publisher writes them.
    void PublishUpdater(const QByteArray& newBuild, const QByteArray& helper, const QString& extra = {}, bool withSha256 = true)
    {
        // Publish returns the hash text that goes into each entry's hash attribute.
        const QString updaterHash = Publish(QStringLiteral("/updater/QelbixNet Updater"), newBuild);
        const QString helperHash = Publish(QStringLiteral("/updater/updater"), helper);
        // With withSha256 false the entries get no sha256 attribute at all, which the
        // signed-manifest cases rely on.
        const auto sha = [&](const QByteArray& bytes) {
            return withSha256 ? QStringLiteral(" sha256=\"%1\"").arg(Sha256Hex(bytes)) : QString();
        };
        // %3 and %6 are the optional sha256 attributes; %7 is the extra markup placed after the
        // two entries inside Updater.
        Manifest = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><Updater>"
                                  "<File url=\"/updater/QelbixNet Updater\" size=\"%1\" hash=\"%2\"%3/>"
                                  "<File url=\"/updater/updater\" size=\"%4\" hash=\"%5\"%6/>%7</Updater><Products/></Config>")
                       .arg(newBuild.size())
                       .arg(updaterHash, sha(newBuild))
                       .arg(helper.size())
                       .arg(helperHash, sha(helper), extra)
                       .toUtf8();
        // The manifest stays in the member so cases can edit it and publish it again.
        Publish(QStringLiteral("/updater.xml"), Manifest);
    }
    static QString Sha256Hex(const QByteArray& bytes)
    {
        TSha256Hash hash;
        hash.Update(bytes.constData(), static_cast<size_t>(bytes.size()));
        return hash.FinalText();
    }
    void Run()
    {
        // The flow gets the installed updater's path, the fixed process id and the current
        // language; CheckForSelfUpdate runs the whole flow before returning.
        TSelfUpdate(*State, View, {Installed(QStringLiteral("QelbixNet Updater")), UpdaterProcessId, CurrentLanguage(), {}})
            .CheckForSelfUpdate();
    }
    QString WorkFolder() const
    {
        return Local(QStringLiteral("cache/QelbixUpdater/")) + TSelfUpdateFolder::Name(UpdaterProcessId);
    }
    QStringList UpdaterRequests() const
    {
        QStringList paths;
        // Only requests for files under "/updater/" are kept; manifest fetches are left out, so an
        // empty list means neither file was downloaded.
        for (const TRecordedRequest& request : Server->Requests()) {
            if (request.Path.startsWith(QLatin1String("/updater/")))
                paths << request.Path;
        }
        return paths;
    }

    // Different contents and sizes keep the running build apart from the new one, unless a case
    // publishes RunningBuild itself.
    const QByteArray RunningBuild = Content("running build", 70000);
    const QByteArray NewBuild = Content("new build", 90000);
    QByteArray Manifest;
    TRecordingSelfUpdateView View;

private:
    ScopedEnvironment FCacheHome{"XDG_CACHE_HOME"};
};

// Consent downloads both files into the private folder and starts the helper there with the
// running updater, the new build, the process id and the language, then ends the updater; the
// folder is the helper's from then on.
TEST_F(SelfUpdateTest, ConsentDownloadsBothFilesAndStartsTheHelperWithItsArguments)
{
    // Greek is set so the captions are translated and the helper's last argument carries this
    // language.
    const ScopedLanguage greek(ulGreek);
    PublishUpdater(NewBuild, HelperScript());
    Run();

    // "end" comes before "close": the view is told to end for the helper while the offer is still
    // open.
    EXPECT_EQ(View.Steps, (QStringList{"offer", "downloading", "installing", "end", "close"}));
    EXPECT_TRUE(View.Captions.contains(TranslateTo(ulGreek, QStringLiteral("Downloading: ")) + QStringLiteral("QelbixNet Updater")));
    EXPECT_TRUE(View.Captions.contains(TranslateTo(ulGreek, QStringLiteral("Downloading: ")) + QStringLiteral("updater")));
    const QString record = Local(QStringLiteral("helper-run.txt"));
    // The helper may write its record after Run returns, so the test polls every 20 ms until
    // BoundMs runs out.
    QDeadlineTimer bound(BoundMs);
    while (!QFileInfo::exists(record) && !bound.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(record)) << "the helper did not run";
    const QStringList run = QString::fromUtf8(ReadBytes(record)).split(u'\n', Qt::SkipEmptyParts);
    // Expected record: the work folder as the helper's working directory, then the installed
    // updater, the new build inside the work folder, the process id and the language.
    EXPECT_EQ(run, (QStringList{WorkFolder(), Installed(QStringLiteral("QelbixNet Updater")), WorkFolder() + QStringLiteral("/Qelbix-new"),
                                QStringLiteral("4242"), QStringLiteral("5")}));
    EXPECT_EQ(ReadBytes(WorkFolder() + QStringLiteral("/Qelbix-new")), NewBuild);
    struct stat folder {};
    // lstat reports the entry itself, so a symbolic link in place of the folder would not pass as
    // the folder.
    ASSERT_EQ(::lstat(QFile::encodeName(WorkFolder()).constData(), &folder), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so any bit beyond
    // 0700 fails the check.
    EXPECT_EQ(folder.st_mode & 07777, 0700u) << "only the user may enter the folder";
    EXPECT_EQ(ReadBytes(Installed(QStringLiteral("QelbixNet Updater"))), RunningBuild) << "replacing it is the helper's work";
}

// Nothing is shown and nothing fetched beyond the manifest when there is nothing to offer.
TEST_F(SelfUpdateTest, NothingIsOfferedWithoutBothEntriesOrForTheSameBuild)
{
    const struct {
        const char* Name;
        std::function<void()> Publish;
    } cases[] = {
        {"the helper is missing",
         [&] {
             // Only the updater's entry is published; the manifest has no helper entry.
             const QString hash = Publish(QStringLiteral("/updater/QelbixNet Updater"), NewBuild);
             Publish(QStringLiteral("/updater.xml"),
                     QStringLiteral("<Config><Updater><File url=\"/updater/QelbixNet Updater\" size=\"%1\" hash=\"%2\"/></Updater></Config>")
                         .arg(NewBuild.size())
                         .arg(hash)
                         .toUtf8());
         }},
        {"the running build is the published one", [&] { PublishUpdater(RunningBuild, HelperScript()); }},
        {"no Updater element", [&] { Publish(QStringLiteral("/updater.xml"), "<Config><Products/></Config>"); }},
        {"no manifest on the server",
         [&] {
             PublishUpdater(NewBuild, HelperScript());
             TFaultRule missing;
             missing.Status = 404;
             // The main path and the mirror path both answer 404, so no source supplies the
             // manifest.
             Server->SetRule({}, QStringLiteral("/updater.xml"), missing);
             Server->SetRule({}, QStringLiteral("/mirror/updater.xml"), missing);
         }},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty manifest store, no fault rules and no recorded steps, so
        // nothing from the case before carries over.
        State->Manifests.Clear();
        Server->ClearRules();
        View.Steps.clear();
        c.Publish();
        Run();
        // "close" alone means no offer was shown.
        EXPECT_EQ(View.Steps, QStringList{"close"}) << c.Name;
        EXPECT_TRUE(UpdaterRequests().isEmpty()) << c.Name;
        EXPECT_FALSE(QFileInfo::exists(WorkFolder())) << c.Name;
    }
}

TEST_F(SelfUpdateTest, CancelFetchesNothingAndLeavesNoFolder)
{
    PublishUpdater(NewBuild, HelperScript());
    View.Choice = scCancel;
    Run();
    EXPECT_EQ(View.Steps, (QStringList{"offer", "close"}));
    EXPECT_TRUE(UpdaterRequests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(WorkFolder()));
    EXPECT_FALSE(View.Active);
}

// Every failure ends in the "Update failed" box with its text, and the folder goes.
TEST_F(SelfUpdateTest, FailuresAreShownAndTheFolderGoes)
{
    const QByteArray helper = HelperScript();
    // An entry whose checksum is "0" asks the download for no check of its own: only the check
    // of the finished file can refuse it.
    const auto existenceOnly = [&](const QByteArray& bytes) {
        // The entry is found by the hash text of the given bytes' CRC-32 and given "0"; passing
        // the bytes picks which of the two entries loses its check.
        const QString hash = QStringLiteral("hash=\"%1\"").arg(HashText(static_cast<int32_t>(UpdateCrc32(0, bytes.constData(), bytes.size()))));
        Manifest.replace(hash.toUtf8(), "hash=\"0\"");
        Publish(QStringLiteral("/updater.xml"), Manifest);
    };
    const auto missing = [&](const QString& path) {
        TFaultRule rule;
        rule.Status = 404;
        Server->SetRule({}, path, rule);
        // The mirror path fails too, so the download cannot fall back to it.
        Server->SetRule({}, QStringLiteral("/mirror") + path, rule);
    };
    const struct {
        const char* Name;
        std::function<void()> Prepare;
        QString Message;
    } cases[] = {
        {"the new updater fails the check of the finished file",
         [&] {
             PublishUpdater(NewBuild, helper);
             existenceOnly(NewBuild);
             // Same size as the entry, so only a content check can refuse the file.
             Publish(QStringLiteral("/updater/QelbixNet Updater"), Content("tampered", NewBuild.size()));
         },
         QStringLiteral("Updater download failed verification. Please try again.")},
        {"the helper fails the check of the finished file",
         [&] {
             PublishUpdater(NewBuild, helper);
             existenceOnly(helper);
             Publish(QStringLiteral("/updater/updater"), Content("tampered", helper.size()));
         },
         QStringLiteral("Update helper download failed verification. Please try again.")},
        {"the new updater differs from its entry",
         [&] {
             PublishUpdater(NewBuild, helper);
             Publish(QStringLiteral("/updater/QelbixNet Updater"), Content("tampered", NewBuild.size()));
         },
         QStringLiteral("Server 1: Manifest checksum mismatch")},
        {"the server sends more than the entry's size",
         [&] {
             PublishUpdater(NewBuild, helper);
             // 5000 bytes beyond the entry's size.
             Publish(QStringLiteral("/updater/QelbixNet Updater"), NewBuild + Content("more", 5000));
         },
         QStringLiteral("Server 1: Manifest size mismatch")},
        {"the helper cannot be started", [&] { PublishUpdater(NewBuild, Content("not a program", 3000)); }, QStringLiteral("execv")},
        {"the helper is not on the server",
         [&] {
             PublishUpdater(NewBuild, helper);
             missing(QStringLiteral("/updater/updater"));
         },
         QStringLiteral("HTTP 404")},
    };
    for (const auto& c : cases) {
        State->Manifests.Clear();
        Server->ClearRules();
        View.Steps.clear();
        c.Prepare();
        Run();
        // The failure is the step just before "close", so at least two steps are needed.
        ASSERT_GE(View.Steps.size(), 2) << c.Name;
        const QString failure = View.Steps.at(View.Steps.size() - 2);
        EXPECT_TRUE(failure.startsWith(QLatin1String("failure: ")) && failure.contains(c.Message))
            << c.Name << ": " << View.Steps.join(u',').toStdString();
        EXPECT_EQ(View.Steps.last(), QStringLiteral("close")) << c.Name;
        // No "end": the flow never hands over to the helper.
        EXPECT_FALSE(View.Steps.contains(QStringLiteral("end"))) << c.Name;
        EXPECT_FALSE(QFileInfo::exists(WorkFolder())) << c.Name;
    }
}

// While another updater works on the installation the update waits for another time.
TEST_F(SelfUpdateTest, AnotherUpdatersWorkflowKeepsTheUpdateAway)
{
    PublishUpdater(NewBuild, HelperScript());
    // Holds the installation's workflow lock first, so the flow's own attempt fails right after
    // the offer and shows the busy text.
    TWorkflowLock other(InstallFolder());
    ASSERT_TRUE(other.TryAcquire());
    Run();
    EXPECT_EQ(View.Steps, (QStringList{"offer", QStringLiteral("failure: ") + WorkflowBusyText(), "close"}));
    EXPECT_TRUE(UpdaterRequests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(WorkFolder()));
}

// A stop during the download ends the flow quietly; nothing of it stays.
TEST_F(SelfUpdateTest, AStopDuringTheDownloadEndsQuietly)
{
    PublishUpdater(NewBuild, HelperScript());
    TFaultRule slow;  // some four seconds for the file: the stop surely comes while it arrives
    // 2000 bytes every 100 ms: the 90000-byte new build needs 45 intervals, some 4.5 s.
    slow.DripBytes = 2000;
    slow.DripIntervalMs = 100;
    Server->SetRule({}, QStringLiteral("/updater/QelbixNet Updater"), slow);
    // Stop turns true at the first event processing after any caption was set, that is once the
    // download has begun.
    View.OnProcessEvents = [&] { View.Stop = !View.Captions.isEmpty(); };
    Run();
    // No failure step: a stop ends the flow without the failure box.
    EXPECT_EQ(View.Steps, (QStringList{"offer", "downloading", "close"}));
    EXPECT_FALSE(QFileInfo::exists(WorkFolder()));
}

// With a pinned key a signed "/updater.xml" (signed by the minisign command as it signs by default)
// takes the update to the helper's start, each file checked by its SHA-256 while it arrives. A new
// build forged to its entry's size and CRC-32 is refused by its SHA-256, and an updater or helper
// entry without a SHA-256 is refused before anything is fetched; the helper is never started then.
TEST_F(SelfUpdateTest, WithAPinnedKeyOnlyVerifiedFilesReachTheHelper)
{
    // The public key is pinned in the deployment, so "/updater.xml" is accepted only with a
    // signature from this key.
    const TMinisignKeys keys = MinisignGenerate(Local(QString()), QStringLiteral("publisher"));
    State->Deployment.SigningKeys = {ParseSigningKey(keys.PublicKeyLine())};
    const QByteArray helper = HelperScript();
    const QString record = Local(QStringLiteral("helper-run.txt"));
    // Publishes the current Manifest, signs a local copy of it with minisign and publishes the
    // ".minisig" beside it; it must run after any edit of Manifest.
    const auto publishSigned = [&] {
        Publish(QStringLiteral("/updater.xml"), Manifest);
        const QString manifest = Local(QStringLiteral("updater.xml"));
        WriteBytes(manifest, Manifest);
        MinisignSign(keys, manifest);
        Publish(QStringLiteral("/updater.xml.minisig"), ReadBytes(manifest + QStringLiteral(".minisig")));
    };
    const auto withoutSha256Of = [&](const QByteArray& bytes) {
        const QByteArray attribute = QStringLiteral(" sha256=\"%1\"").arg(Sha256Hex(bytes)).toUtf8();
        // A failed ASSERT here returns only from the lambda; the case still runs and then fails on
        // its own checks.
        ASSERT_TRUE(Manifest.contains(attribute));
        Manifest.replace(attribute, "");
    };
    const QString unverifiable = QStringLiteral("The new updater cannot be verified: the update manifest gives no SHA-256 checksum for it.");
    const struct {
        const char* Name;
        std::function<void()> Prepare;
        QString Message;
        bool Fetched;
    } cases[] = {
        {"the updater entry has no SHA-256", [&] { withoutSha256Of(NewBuild); }, unverifiable, false},
        {"the helper entry has no SHA-256", [&] { withoutSha256Of(helper); }, unverifiable, false},
        {"the new build is forged to its entry's size and CRC-32",
         [&] {
             const uint32_t crc = UpdateCrc32(0, NewBuild.constData(), static_cast<size_t>(NewBuild.size()));
             // Content of the new build's size whose CRC-32 is forced to the new build's, so size
             // and CRC-32 both match and only the SHA-256 can refuse it.
             Publish(QStringLiteral("/updater/QelbixNet Updater"), WithForcedCrc32(Content("evil build", NewBuild.size()), 64, crc));
         },
         QStringLiteral("Server 1: The file does not match the SHA-256 of the signed manifest"), true},
    };
    for (const auto& c : cases) {
        State->Manifests.Clear();
        // Requests are cleared so Fetched is judged for this case alone.
        Server->ClearRequests();
        View.Steps.clear();
        // The manifest is rebuilt for each case before Prepare edits it.
        PublishUpdater(NewBuild, helper);
        c.Prepare();
        publishSigned();
        Run();
        ASSERT_GE(View.Steps.size(), 2) << c.Name;
        const QString failure = View.Steps.at(View.Steps.size() - 2);
        EXPECT_TRUE(failure.startsWith(QLatin1String("failure: ")) && failure.contains(c.Message))
            << c.Name << ": " << View.Steps.join(u',').toStdString();
        EXPECT_EQ(View.Steps.last(), QStringLiteral("close")) << c.Name;
        EXPECT_FALSE(View.Steps.contains(QStringLiteral("installing"))) << c.Name;
        // An entry without SHA-256 is refused before any file request; the forged build is fetched
        // and then refused.
        EXPECT_EQ(!UpdaterRequests().isEmpty(), c.Fetched) << c.Name;
        EXPECT_FALSE(QFileInfo::exists(WorkFolder())) << c.Name;
        EXPECT_FALSE(QFileInfo::exists(record)) << c.Name << ": the helper was started";
    }

    // After the refused cases, an untouched signed manifest must take the flow all the way to the
    // helper.
    State->Manifests.Clear();
    View.Steps.clear();
    PublishUpdater(NewBuild, helper);
    publishSigned();
    Run();
    EXPECT_EQ(View.Steps, (QStringList{"offer", "downloading", "installing", "end", "close"}));
    // The diagnostics log names the host, the signed path and the pinned key's id.
    EXPECT_TRUE(DiagnosticsLog().contains(QStringLiteral("signature host=Server 1 path=/updater.xml key=") +
                                          ParseSigningKey(keys.PublicKeyLine()).KeyIdText()));
    QDeadlineTimer bound(BoundMs);
    while (!QFileInfo::exists(record) && !bound.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(record)) << "the helper did not run";
    EXPECT_EQ(ReadBytes(WorkFolder() + QStringLiteral("/Qelbix-new")), NewBuild);
    // Both files arrive in the work folder byte for byte.
    EXPECT_EQ(ReadBytes(WorkFolder() + QStringLiteral("/updater")), helper);
}

}  // namespace
