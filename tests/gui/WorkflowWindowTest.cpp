/*
 * Runs the real main window against the fixture's loopback update server, starting it through its
 * start-up steps in the installation folder and driving it with clicks on the product box, the
 * Check and Download buttons and the file rows. StartWindow wraps the status label's OnTextChanged
 * so every status text is kept in Statuses and passed to an optional OnStatus callback; tests use
 * it to act in the middle of a workflow, stopping a download, adding server rules or reading
 * widgets while busy. Message boxes never block: the hook records each request in Boxes and
 * answers OK. Server fault rules slow, cut, hold or refuse answers so the progress, retry, stop
 * and failure paths become visible, and THeldClock and the manual clock let time-driven waits be
 * checked without waiting.
 */
#include "WorkflowFixture.h"

#include "ManualClock.h"
#include "ScopedEnvironment.h"
#include "ScopedLanguage.h"
#include "TestFiles.h"
#include "check/TrackedProducts.h"
#include "downloads/HostPacing.h"
#include "servers/ServerTable.h"
#include "ui/ConnectionFooter.h"
#include "ui/ConnectionNotice.h"
#include "ui/MainWindowStartup.h"
#include "ui/MessageBoxes.h"
#include "ui/NewsPanel.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// Script product used by most tests here; 599 is the bot's entry as the product list shows it.
const QString Mistwood = QStringLiteral("Mistwood - Herb gathering");
const QString BotName = QStringLiteral("Kestrovan(en)");

// The real window against the loopback update server: started through its start-up steps in the
// fixture's installation folder, driven by clicks, with message boxes answered by a hook.
class WorkflowWindowTest : public WorkflowFixture {
protected:
    // Points XDG_CONFIG_HOME at a folder under the test's local area and writes a settings file
    // with server 1 as the manual choice, before any window reads its settings.
    void SetUp() override
    {
        WorkflowFixture::SetUp();
        // Kept so TearDown can restore the working directory.
        FSavedCurrent = QDir::currentPath();
        FConfigHome.Set(Local(QStringLiteral("config")).toUtf8());
        WriteBytes(SettingsFile(), "<config><products/><preferences>"
                                   "<setting section=\"ServerSelection\" name=\"ManualServer\" value=\"1\"/>"
                                   "</preferences></config>");
    }
    // Destroys the form first, then restores the directory, then lets the base fixture finish, so
    // the form goes while the server and folders it uses still exist.
    void TearDown() override
    {
        Form.reset();
        QDir::setCurrent(FSavedCurrent);
        WorkflowFixture::TearDown();
    }

    // Creates the form, runs its start-up and splash, then pumps events in 20 ms slices for up to
    // 30 s until FStartupLoaded is set.
    void StartWindow()
    {
        Form = std::make_unique<TmainForm>();
        Startup = new TMainWindowStartup(*Form, {}, Installed(QStringLiteral("QelbixNet Updater")));
        Startup->FormCreate();
        Startup->ShowStartupSplash();
        QElapsedTimer waited;
        waited.start();
        while (!Form->FStartupLoaded && waited.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(Form->FStartupLoaded);
        // The form's own handler is kept and called from the wrapper, so the window still shows
        // each status while the test records it.
        const std::function<void(const QString&)> window = Form->lblStatus->OnTextChanged;
        Form->lblStatus->OnTextChanged = [this, window](const QString& text) {
            Statuses << text;
            window(text);
            // OnStatus is read on every change, so a test may set or clear it at any point.
            if (OnStatus)
                OnStatus(text);
        };
    }
    // Selects a product as a user does, through the popup; asserts first that the product is in
    // the list.
    void Pick(const QString& text)
    {
        const int index = Form->FState.Products.IndexOf(text);
        ASSERT_GE(index, 0) << text.toStdString();
        Form->cbSelectProduct->showPopup();
        Form->cbSelectProduct->setCurrentIndex(index);
        Form->cbSelectProduct->hidePopup();
    }
    void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Picks a script product and unticks "Full ZIP (all files)", so that Download fetches files.
    void PickForFiles(const QString& text)
    {
        Pick(text);
        // Clicks 8 px from the left, on the indicator, only when the box is ticked, so a product
        // already without Full ZIP is left as it is.
        if (Form->FBundleCheck->isChecked())
            QTest::mouseClick(Form->FBundleCheck, Qt::LeftButton, {}, QPoint(8, Form->FBundleCheck->height() / 2));
        ASSERT_FALSE(Form->FBundleCheck->isChecked());
    }
    // Names of the current file rows in list order.
    QStringList RowNames() const
    {
        QStringList names;
        for (int row = 0; row < Form->FState.Files.Count(); ++row)
            names << Form->FState.Files.Name(row);
        return names;
    }
    // Statuses after the last occurrence of text; when text never appeared lastIndexOf gives -1
    // and the whole list is returned.
    QStringList StatusesAfter(const QString& text) const { return Statuses.mid(Statuses.lastIndexOf(text) + 1); }
    // File names of every recorded request whose path starts with folder, in the order Requests
    // gives them, repeats kept.
    QStringList RequestedBelow(const QString& folder) const
    {
        QStringList names;
        for (const TRecordedRequest& request : Server->Requests()) {
            if (request.Path.startsWith(folder))
                names << QFileInfo(request.Path).fileName();
        }
        return names;
    }
    // Every text each file row showed while a download ran.
    void RecordProgressTexts()
    {
        // On each dataChanged every row's current progress text is appended when it differs from
        // the last one recorded, so ProgressTexts keeps each row's sequence without repeats.
        QObject::connect(&Form->FState.Files, &QAbstractItemModel::dataChanged, Form.get(), [this] {
            TFileRowsModel& rows = Form->FState.Files;
            for (int row = 0; row < rows.Count(); ++row) {
                const std::optional<QString> text = rows.ProgressText(rows.Name(row));
                if (text && LastProgress(rows.Name(row)) != *text)
                    ProgressTexts[rows.Name(row)] << *text;
            }
        });
    }

    // Bytes that do not compress, the same in every run.
    static QByteArray NoiseBytes(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        // The fixed seed 7 gives the same bytes in every run, while their randomness keeps the
        // archive from compressing them.
        QRandomGenerator random(7);
        for (char& byte : bytes)
            byte = static_cast<char>(random.generate());
        return bytes;
    }
    // The files of the full-ZIP tests' product; its archive is a little over 200 KB.
    static const QList<TTestFile>& MistwoodFiles()
    {
        // Built once and shared by the full-ZIP tests; the 200000 noise bytes keep the archive
        // above 200000 bytes, which the resume test needs for its half to exceed 100000.
        static const QList<TTestFile> files{{"mistwood.dll", NoiseBytes(200000)},
                                            {"herbs.db3", Content("herbs", 150000)},
                                            {"routes/forest.txt", Content("forest", 3000)},
                                            {"readme.txt", Content("readme", 100)}};
        return files;
    }

    // Last recorded progress text of name, or an empty string before any was recorded.
    QString LastProgress(const QString& name) const
    {
        const QStringList texts = ProgressTexts.value(name);
        return texts.isEmpty() ? QString() : texts.last();
    }

    std::unique_ptr<TmainForm> Form;
    TMainWindowStartup* Startup = nullptr;
    QStringList Statuses;
    // Called after every status change with the new text; each test sets its own or leaves it
    // empty.
    std::function<void(const QString&)> OnStatus;
    QMap<QString, QStringList> ProgressTexts;
    // Every message box the window asked for, in order.
    QList<TMessageBoxRequest> Boxes;
    std::function<void()> BoxHookAction;  // runs while a box is shown
    // Records each box, runs BoxHookAction while it is nominally shown and answers OK, so no box
    // ever waits for a user.
    TScopedMessageBoxHook BoxHook{[this](const TMessageBoxRequest& request) {
        Boxes << request;
        if (BoxHookAction)
            BoxHookAction();
        return mrOk;
    }};

private:
    QString FSavedCurrent;
    // English for the whole test, so status and button texts compare against English strings.
    ScopedLanguage FLanguage{ulEnglish};
    // Set in SetUp to the test's config folder and restored when the test ends.
    ScopedEnvironment FConfigHome{"XDG_CONFIG_HOME"};
};

TEST_F(WorkflowWindowTest, StartupListsTheBotAndTheEnglishScriptsInManifestOrder)
{
    PublishBotManifest({{"bot.dll", Content("bot", 10)}});
    // Alpha is published for "de", so the English list leaves it out; the remaining scripts keep
    // manifest order after the bot.
    PublishScriptsManifest({ScriptProduct(QStringLiteral("Zeta"), {}), ScriptProduct(QStringLiteral("Alpha"), {}, QStringLiteral("de")),
                            ScriptProduct(Mistwood, {})});
    StartWindow();

    QStringList items;
    for (int i = 0; i < Form->cbSelectProduct->count(); ++i)
        items << Form->cbSelectProduct->itemText(i);
    EXPECT_EQ(items, (QStringList{"Select product / script", BotName, "Zeta", Mistwood}));
    // The header stays selected, so Check and Download are disabled until a pick.
    EXPECT_EQ(Form->cbSelectProduct->currentIndex(), 0);
    EXPECT_EQ(Form->lblStatus->StatusText(), QStringLiteral("Status: select product / script"));
    EXPECT_EQ(Form->btnCheck->text(), QStringLiteral("Check"));
    EXPECT_FALSE(Form->btnCheck->isEnabled()) << "nothing is selected yet";
    EXPECT_FALSE(Form->btnLoad->isEnabled());
    EXPECT_TRUE(Form->cbSelectProduct->isEnabled());
}

// With nothing but the header in the list, the Check button reads "Refresh" and reloads the list,
// the automatic check paused meanwhile.
TEST_F(WorkflowWindowTest, RefreshReloadsAListWithoutProducts)
{
    // Nothing is published yet, so the list holds only the header and the status names both
    // servers as unavailable.
    StartWindow();  // no manifests on the server yet
    EXPECT_TRUE(Form->ProductListEmpty());
    EXPECT_EQ(Form->btnCheck->text(), QStringLiteral("Refresh"));
    EXPECT_TRUE(Form->btnCheck->isEnabled());
    EXPECT_TRUE(Form->lblStatus->StatusText().startsWith(QStringLiteral("Status: Bot server unavailable. Scripts server unavailable. "
                                                                        "Try another server: tray > Change server.")))
        << Form->lblStatus->StatusText().toStdString();

    PublishBotManifest({});
    PublishScriptsManifest({ScriptProduct(Mistwood, {})});
    // The manifests are published after start-up; clearing the cache makes the Refresh click fetch
    // them.
    Form->FState.Manifests.Clear();
    bool timerPaused = false;
    // Captures, at the moment the updating status shows, that the timer is stopped and the product
    // box disabled.
    OnStatus = [&](const QString& text) {
        if (text == QLatin1String("Status: updating list of products"))
            timerPaused = !Form->Timer1->isActive() && !Form->cbSelectProduct->isEnabled();
    };
    Click(Form->btnCheck);
    EXPECT_TRUE(timerPaused);
    EXPECT_TRUE(Form->Timer1->isActive());
    // Three entries: the header, the bot and Mistwood, since the header counts as the list's first
    // entry.
    EXPECT_EQ(Form->FState.Products.Count(), 3);
    EXPECT_EQ(Form->cbSelectProduct->currentIndex(), 0);
    EXPECT_EQ(Form->lblStatus->StatusText(), QStringLiteral("Status: select product / script"));
    EXPECT_EQ(Form->btnCheck->text(), QStringLiteral("Check"));
    EXPECT_FALSE(Form->btnCheck->isEnabled()) << "nothing is selected";
    EXPECT_FALSE(Form->btnLoad->isEnabled());
    EXPECT_TRUE(Form->cbSelectProduct->isEnabled());
}

// Picking a product checks it: exactly its outdated files, ticked unless ignored, with the count
// on the status line at the first, every eighth and the last file.
TEST_F(WorkflowWindowTest, APickListsExactlyTheOutdatedFilesWithTheIgnoreListApplied)
{
    QList<TTestFile> files;
    // Seventeen files, f00.dll to f16.dll, of 1000 to 1016 bytes.
    for (int i = 0; i < 17; ++i)
        files.append({QStringLiteral("f%1.dll").arg(i, 2, 10, QLatin1Char('0')), Content(QString::number(i), 1000 + i)});
    PublishScriptsManifest({ScriptProduct(Mistwood, files, QStringLiteral("en"),
                                          QStringLiteral("info=\"Fresh herbs\" updatedLithuania=\"2026-12-01 (LT)\""))});
    // f00 to f13 are installed current, f14 with other bytes, f15 and f16 not at all, so three
    // rows are expected.
    for (int i = 0; i < 14; ++i)
        Install(files[i].Save, files[i].Bytes);
    Install(files[14].Save, Content("older", 5));
    {
        TLocalSettings settings(SettingsFile());
        // The ignore entry is in upper case, yet f15.dll's row comes unticked, so the match
        // ignores case; ignored files are listed, not dropped.
        settings.AddFileIgnore(QStringLiteral("en"), Mistwood, QStringLiteral("F15.DLL"));
    }
    StartWindow();
    Pick(Mistwood);

    EXPECT_EQ(RowNames(), (QStringList{"f14.dll", "f15.dll", "f16.dll"}));
    EXPECT_TRUE(Form->FState.Files.Ticked(0));
    EXPECT_FALSE(Form->FState.Files.Ticked(1));
    EXPECT_TRUE(Form->FState.Files.Ticked(2));
    QStringList counts;
    for (const QString& status : Statuses) {
        if (status.startsWith(QLatin1String("Checking local files")))
            counts << status;
    }
    // Counts shown at file 1, at file 9 (eight later) and at the last, 17; no other step is
    // reported for seventeen files.
    EXPECT_EQ(counts, (QStringList{"Checking local files: 1 / 17", "Checking local files: 9 / 17", "Checking local files: 17 / 17"}));
    EXPECT_EQ(Form->lblStatus->StatusText(), QStringLiteral("Status: update is available"));
    EXPECT_TRUE(Form->btnLoad->isEnabled());
    EXPECT_TRUE(Form->btnCheck->isEnabled());
    EXPECT_TRUE(Form->cbSelectProduct->isEnabled());
    // With Full ZIP ticked the right column shows only the size: f14's 1014 bytes read as 1 KB.
    EXPECT_EQ(Form->memFiles->RightHandText(0), QStringLiteral("1 KB")) << "the full ZIP is ticked: sizes only";
    QTest::mouseClick(Form->FBundleCheck, Qt::LeftButton, {}, QPoint(8, Form->FBundleCheck->height() / 2));
    // Unticked, it shows received over size, 0 KB / 1 KB.
    EXPECT_EQ(Form->memFiles->RightHandText(0), QStringLiteral("0 KB / 1 KB"));
    EXPECT_EQ(Form->FUpdateDate->text(), QStringLiteral("Last updated: 2026-12-01"));
    EXPECT_TRUE(Form->memInfo->toPlainText().startsWith(QStringLiteral("Fresh herbs")));
    // The header entry went with the first pick, so index 0 now holds a script.
    EXPECT_EQ(Form->cbSelectProduct->TagAt(0), ptScript) << "the header went with the first pick";
}

TEST_F(WorkflowWindowTest, DownloadRemovesEachVerifiedRowAndTheFollowUpCheckLeavesTheListEmpty)
{
    const QList<TTestFile> files{{"a.dll", Content("a", 30000)}, {"data/b.db3", Content("b", 20000)}, {"c.txt", Content("c", 10)}};
    PublishScriptsManifest({ScriptProduct(Mistwood, files)});
    StartWindow();
    Pick(Mistwood);
    ASSERT_EQ(Form->FState.Files.Count(), 3);
    ASSERT_TRUE(Form->FBundleCheck->isVisible() && Form->FBundleCheck->isChecked());
    // Full ZIP is ticked by default and this product publishes no archive, so Download only shows
    // a box and changes no rows.
    Click(Form->btnLoad);
    ASSERT_EQ(Boxes.size(), 1) << "this product has no full ZIP";
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Full ZIP is not available yet. Uncheck Full ZIP to download individual files."));
    EXPECT_EQ(Form->FState.Files.Count(), 3);
    Boxes.clear();
    PickForFiles(Mistwood);
    QList<int> rowsAtStatus;
    bool busyWhileDownloading = false;
    // Records the row count at every status, and while downloading checks the busy state:
    // everything locked except Download, which reads Stop.
    OnStatus = [&](const QString& text) {
        rowsAtStatus << Form->FState.Files.Count();
        if (text.startsWith(QLatin1String("Downloading: ")))
            busyWhileDownloading = Form->FDownloading && Form->WorkflowBusy() && !Form->cbSelectProduct->isEnabled() &&
                                   !Form->btnCheck->isEnabled() && Form->btnLoad->isEnabled() &&
                                   Form->btnLoad->text() == QStringLiteral("Stop");
    };

    Click(Form->btnLoad);
    for (const TTestFile& file : files)
        EXPECT_EQ(ReadBytes(Installed(file.Save)), file.Bytes) << file.Save.toStdString();
    EXPECT_TRUE(busyWhileDownloading);
    EXPECT_TRUE(rowsAtStatus.contains(2) && rowsAtStatus.contains(1)) << "rows leave one by one";
    const QStringList after = StatusesAfter(QStringLiteral("Download complete"));
    ASSERT_FALSE(after.isEmpty()) << Statuses.join(u'\n').toStdString();
    // After completion the follow-up check runs first and ends finding nothing.
    EXPECT_EQ(after.first(), QStringLiteral("Status: checking files"));
    EXPECT_EQ(after.last(), QStringLiteral("Status: update is not required"));
    EXPECT_EQ(Form->FState.Files.Count(), 0);
    EXPECT_FALSE(Form->FDownloading);
    EXPECT_FALSE(Form->btnLoad->isEnabled());
    EXPECT_EQ(Form->btnLoad->DownloadState(), dvsComplete);
    EXPECT_EQ(Form->btnLoad->text(), QStringLiteral("Downloaded"));
    EXPECT_TRUE(Boxes.isEmpty());
    // Read with true as default, so a missing entry would fail just as a true one would.
    EXPECT_FALSE(Form->FState.ProductUpdates.value(TrackedProductKey(Form->FState, Mistwood), true));
}

// A server's rejection pauses the downloads: the notice box without an icon, and the automatic
// check stays off; an ordinary failure lists the file in the error box and the timer comes back.
TEST_F(WorkflowWindowTest, ARejectionPausesTheDownloadsAndLeavesTheTimerOff)
{
    QList<TTestFile> files;
    for (int i = 1; i <= 10; ++i)
        files.append({QStringLiteral("f%1.dll").arg(i, 2, 10, QLatin1Char('0')), Content(QString::number(i), 2000)});
    PublishScriptsManifest({ScriptProduct(Mistwood, files)});
    StartWindow();
    ASSERT_TRUE(Form->Timer1->isActive()) << "automatic checks are on by default";
    PickForFiles(Mistwood);
    QString first;
    // At the first status after the first script request, every other file gets a 429 rule, so
    // only that first file is served.
    OnStatus = [&](const QString&) {
        const QStringList requested = RequestedBelow(QStringLiteral("/scripts/"));
        if (!first.isEmpty() || requested.isEmpty())
            return;
        first = requested.first();  // every later file is refused
        TFaultRule rejected;
        rejected.Status = 429;
        for (const TTestFile& file : files) {
            if (file.Save != first)
                Server->SetRule({}, QStringLiteral("/scripts/mistwood---herb-gathering/") + file.Save, rejected);
        }
    };
    Click(Form->btnLoad);

    // Two script requests: the served first file and one refused, after which the rest are paused.
    EXPECT_EQ(RequestedBelow(QStringLiteral("/scripts/")).size(), 2);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Kind, mkNotice);
    EXPECT_TRUE(Boxes[0].Text.startsWith(QStringLiteral("Downloads paused after server rejection")));
    EXPECT_FALSE(Form->Timer1->isActive());
    EXPECT_EQ(Form->btnLoad->DownloadState(), dvsFailed);
    // The follow-up check lists the nine files the rejection left missing.
    EXPECT_EQ(Form->FState.Files.Count(), 9) << "the follow-up check lists what is still missing";

    // Later, on another server, one file fails its checksum.
    Servers().ApplyServerChoice(2);
    Form->FState.Manifests.Clear();
    Server->ClearRules();
    // Restarted by hand, since the rejection left the timer off.
    Form->Timer1->start();
    Publish(QStringLiteral("/scripts/mistwood---herb-gathering/f05.dll"), Content("wrong", 2000));
    OnStatus = nullptr;
    Boxes.clear();
    // Check rebuilds the list and Download fetches it; f05 fails, giving an error box that begins
    // with its name, the timer back on and its row alone remaining.
    Click(Form->btnCheck);
    Click(Form->btnLoad);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Kind, mkError);
    EXPECT_TRUE(Boxes[0].Text.startsWith(QStringLiteral("f05.dll: "))) << Boxes[0].Text.toStdString();
    EXPECT_TRUE(Form->Timer1->isActive());
    EXPECT_EQ(RowNames(), QStringList{"f05.dll"});
}

TEST_F(WorkflowWindowTest, StopMarksRunningRowsStoppedAndSkipsTheFollowUpCheck)
{
    const QList<TTestFile> files{{"s1.dll", Content("1", 300000)}, {"s2.dll", Content("2", 300000)}};
    PublishScriptsManifest({ScriptProduct(Mistwood, files)});
    // 3000 bytes every 20 ms: each 300000-byte file takes about two seconds, far longer than the
    // stop needs.
    TFaultRule slow;
    slow.DripBytes = 3000;
    slow.DripIntervalMs = 20;
    for (const TTestFile& file : files)
        Server->SetRule({}, QStringLiteral("/scripts/mistwood---herb-gathering/") + file.Save, slow);
    StartWindow();
    PickForFiles(Mistwood);
    RecordProgressTexts();
    bool stopShown = false;
    // Runs on every status; once any row shows received bytes beyond 0 KB, Download is clicked
    // again from a zero-delay timer outside the callback, and FStopDownload keeps more clicks from
    // being queued after the stop began.
    OnStatus = [&](const QString& text) {
        if (text == QLatin1String("Stopping download..."))
            stopShown = Form->btnLoad->text() == QStringLiteral("Stopping...") && !Form->btnLoad->isEnabled();
        // Bytes are arriving for whichever file had the first turn (the machine decides which).
        for (const TTestFile& file : files) {
            const QString progress = LastProgress(file.Save);
            if (!Form->FStopDownload && progress.contains(QLatin1String(" / ")) && !progress.startsWith(QLatin1String("0 KB"))) {
                QTimer::singleShot(0, Form.get(), [this] { Click(Form->btnLoad); });
                break;
            }
        }
    };
    Click(Form->btnLoad);

    EXPECT_TRUE(stopShown);
    for (const TTestFile& file : files)
        EXPECT_EQ(LastProgress(file.Save), QStringLiteral("Stopped")) << file.Save.toStdString();
    EXPECT_EQ(Form->lblStatus->StatusText(), QStringLiteral("Download stopped"));
    // Stop skips the follow-up check, so the rows keep their names instead of being rebuilt.
    EXPECT_FALSE(StatusesAfter(QStringLiteral("Download stopped")).contains(QStringLiteral("Status: checking files")));
    EXPECT_EQ(RowNames(), (QStringList{"s1.dll", "s2.dll"})) << "no follow-up check rebuilt the list";
    EXPECT_EQ(Form->ProgressBar1->value(), 0);
    EXPECT_EQ(Form->ProgressBarTotal->value(), 0);
    EXPECT_TRUE(Form->lblTotal->text().isEmpty());
    EXPECT_EQ(Form->btnLoad->DownloadState(), dvsIdle);
    EXPECT_EQ(Form->btnLoad->text(), QStringLiteral("Download"));
    EXPECT_TRUE(Form->btnLoad->isEnabled());
    EXPECT_TRUE(Boxes.isEmpty());
    // The part file of the stopped s1.dll download is removed with the stop.
    EXPECT_FALSE(QFileInfo::exists(Installed(QStringLiteral("s1.dll.download-part"))));
}

// A bot file without "Size", from a server that announces no length: the thin bar stays
// indefinite while it runs, and no time left is shown.
TEST_F(WorkflowWindowTest, AJobOfUnknownSizeKeepsTheBarIndefinite)
{
    PublishBotManifest({{"maps/world.bin", Content("world", 80000), {}, "-"}});
    TFaultRule noLength;  // twenty pieces over more than a second: the window looks many times
    noLength.NoContentLength = true;
    noLength.DripBytes = 4000;
    noLength.DripIntervalMs = 60;
    Server->SetRule({}, QStringLiteral("/update/xbt/maps/world.bin"), noLength);
    StartWindow();
    Pick(BotName);
    ASSERT_EQ(RowNames(), QStringList{"world.bin"});
    EXPECT_EQ(Form->memFiles->RightHandText(0), QStringLiteral("0 KB / ?"));
    int definite = 0;
    int indefinite = 0;
    // Counts status updates while rows remain by the bar's mode, a maximum of 0 meaning
    // indefinite, and checks no time left is shown.
    OnStatus = [&](const QString& text) {
        if (!text.startsWith(QLatin1String("Downloading: ")) || Form->FState.Files.Count() == 0)
            return;
        (Form->ProgressBar1->maximum() == 0 ? indefinite : definite)++;
        EXPECT_FALSE(text.contains(QLatin1String("sec left"))) << text.toStdString();
    };
    Click(Form->btnLoad);
    // More than three looks while indefinite and none definite.
    EXPECT_GT(indefinite, 3);
    EXPECT_EQ(definite, 0);
    EXPECT_EQ(ReadBytes(Installed(QStringLiteral("maps/world.bin"))), Content("world", 80000));
    // After the job the thin bar has a maximum again.
    EXPECT_GT(Form->ProgressBar1->maximum(), 0) << "normal again afterwards";
}

// A map pack is fetched one file at a time: each request reaches the server only after the answer
// to the previous one was sent, and at least 500 ms after it.
TEST_F(WorkflowWindowTest, OneSlotProductsAreServedOneFileAtATime)
{
    const QString maps = QStringLiteral("Vyrd (North) - Map pack");
    const QList<TTestFile> files{{"n1.bin", Content("1", 60000)}, {"n2.bin", Content("2", 60000)}, {"n3.bin", Content("3", 60000)}};
    PublishScriptsManifest({ScriptProduct(maps, files)});
    TFaultRule slow;  // each answer takes well over the server's pacing gap
    slow.DripBytes = 4000;
    slow.DripIntervalMs = 90;
    for (const TTestFile& file : files)
        Server->SetRule({}, QStringLiteral("/scripts/vyrd--north----map-pack/") + file.Save, slow);
    StartWindow();
    PickForFiles(maps);
    ASSERT_EQ(Form->FState.Files.Count(), 3);
    Click(Form->btnLoad);

    // Only file requests under /scripts/, leaving out manifest fetches.
    QList<TRecordedRequest> requests;
    for (const TRecordedRequest& request : Server->Requests()) {
        if (request.Path.startsWith(QLatin1String("/scripts/")))
            requests << request;
    }
    ASSERT_EQ(requests.size(), 3);
    // Each request must arrive after the previous answer finished and at least 500 ms after the
    // previous arrival.
    for (int i = 1; i < requests.size(); ++i) {
        EXPECT_GE(requests[i].ArrivedMs, requests[i - 1].FinishedMs) << "request " << i << " overlapped the one before";
        EXPECT_GE(requests[i].ArrivedMs - requests[i - 1].ArrivedMs, 500u) << "request " << i;
    }
    // All three files arrived, so the follow-up check lists none.
    EXPECT_EQ(Form->FState.Files.Count(), 0);
}

TEST_F(WorkflowWindowTest, StartupScanMarksAnInstalledOutdatedProductAndTracksACurrentOne)
{
    const QByteArray current = Content("current", 100);
    PublishScriptsManifest({ScriptProduct(QStringLiteral("Outdated"), {{"o.dll", Content("new", 10)}}),
                            ScriptProduct(QStringLiteral("Current"), {{"c.dll", current}}),
                            ScriptProduct(QStringLiteral("Absent"), {{"a.dll", current}})});
    // Outdated has old bytes installed, Current the published ones, Absent nothing.
    Install("o.dll", Content("old", 10));
    Install("c.dll", current);
    StartWindow();

    TLocalSettings& settings = *Form->FConfig;
    // Reads TrackedProducts from the live config, false when the key is missing.
    const auto tracked = [&](const QString& name) {
        return settings.ReadBool(QStringLiteral("TrackedProducts"), TrackedProductKey(Form->FState, name), false);
    };
    // The start-up scan flags only Outdated but tracks both installed products; the absent one is
    // neither flagged nor tracked.
    EXPECT_TRUE(Form->cbSelectProduct->UpdateFlagOf(QStringLiteral("Outdated")));
    EXPECT_FALSE(Form->cbSelectProduct->UpdateFlagOf(QStringLiteral("Current")));
    EXPECT_FALSE(Form->cbSelectProduct->UpdateFlagOf(QStringLiteral("Absent")));
    EXPECT_TRUE(tracked(QStringLiteral("Outdated")));
    EXPECT_TRUE(tracked(QStringLiteral("Current")));
    EXPECT_FALSE(tracked(QStringLiteral("Absent")));

    // Unticking the only outdated file takes the mark away; ticking it again brings it back.
    Pick(QStringLiteral("Outdated"));
    // Clicks the centre of row 0's tick box, unticking the product's only outdated file.
    QTest::mouseClick(Form->memFiles->viewport(), Qt::LeftButton, {}, Form->memFiles->TickBoxRect(0).center());
    EXPECT_FALSE(Form->cbSelectProduct->UpdateFlagOf(QStringLiteral("Outdated")));
    EXPECT_FALSE(Form->btnLoad->isEnabled());
    QTest::mouseClick(Form->memFiles->viewport(), Qt::LeftButton, {}, Form->memFiles->TickBoxRect(0).center());
    EXPECT_TRUE(Form->cbSelectProduct->UpdateFlagOf(QStringLiteral("Outdated")));
    EXPECT_TRUE(Form->btnLoad->isEnabled());
}

// Unsafe paths, "|*" inside values and a manifest without "Products": nothing is hashed, listed or
// written outside the product folder, and the window stays usable.
TEST_F(WorkflowWindowTest, AHostileManifestWritesNothingOutsideTheProductFolder)
{
    const QByteArray payload = Content("payload", 500);
    PublishScriptsManifest({ScriptProduct(Mistwood, {{"../../escaped.txt", payload, "/h/1"},
                                                     {Local(QStringLiteral("absolute.txt")), payload, "/h/2"},
                                                     {"sub//doubled.txt", payload, "/h/3"},
                                                     {"we|*ird.dll", payload, "/h/we|*ird.dll"},
                                                     {"plain.dll", payload, "/h/plain.dll"}})});
    // Lists every entry under the local root except the installation folder, app data and config,
    // to compare before and after the download.
    const auto outside = [this] {
        QStringList entries;
        for (QDirIterator it(Local(QString()), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            if (!path.startsWith(InstallFolder() + u'/') && !path.contains(QLatin1String("/appdata")) &&
                !path.contains(QLatin1String("/config")))
                entries << path;
        }
        return entries;
    };
    StartWindow();
    const QStringList before = outside();
    PickForFiles(Mistwood);
    // Rows hold only the two safe files; the three unsafe paths are named in the status, and "|*"
    // inside a name stays part of it.
    EXPECT_EQ(RowNames(), (QStringList{"plain.dll", "we|*ird.dll"}));
    EXPECT_TRUE(Form->lblStatus->StatusText().contains(QStringLiteral("Unsafe archive path: ../../escaped.txt, ") +
                                                        Local(QStringLiteral("absolute.txt")) + QStringLiteral(", sub//doubled.txt")))
        << Form->lblStatus->StatusText().toStdString();
    Click(Form->btnLoad);

    EXPECT_EQ(ReadBytes(Installed(QStringLiteral("we|*ird.dll"))), payload);
    EXPECT_EQ(ReadBytes(Installed(QStringLiteral("plain.dll"))), payload);
    EXPECT_EQ(outside(), before);
    EXPECT_EQ(RowNames(), QStringList{}) << "the follow-up check finds the safe files current";
    EXPECT_TRUE(Boxes.isEmpty());

    // A manifest without Products: Check reports an error, reads Refresh again and leaves the
    // controls usable, with no box.
    Publish(QStringLiteral("/updater.xml"), "<?xml version=\"1.0\"?><Config><Updater/></Config>");
    Form->FState.Manifests.Clear();
    Click(Form->btnCheck);
    EXPECT_TRUE(Form->lblStatus->StatusText().startsWith(QStringLiteral("Status: error while checking for updates")));
    EXPECT_TRUE(Form->cbSelectProduct->isEnabled());
    EXPECT_TRUE(Form->btnCheck->isEnabled());
    EXPECT_EQ(Form->btnCheck->text(), QStringLiteral("Refresh"));
    EXPECT_TRUE(Boxes.isEmpty());
}

// The program's clock for a test that must see a worker's retry pause: it stands still while
// Hold answers true (the sleeper then really waits a millisecond) and otherwise moves on as fast
// as it is slept on. It starts at the real clock's time, so the pacing records stay valid.
class THeldClock final : public TClock {
public:
    // Starting at the real tick keeps pacing records made before the override comparable.
    THeldClock() : FNow(::TickMs()) {}
    uint64_t TickMs() override { return FNow.load(); }
    // While Hold answers true the thread really sleeps 1 ms and FNow stays put, so the worker's
    // wait cannot end; otherwise FNow jumps by the whole sleep at once.
    void SleepMs(uint32_t milliseconds) override
    {
        if (Hold && Hold()) {
            QThread::msleep(1);
            return;
        }
        FNow += milliseconds;
    }
    // A wait for a turn is a sleep to its deadline, so that the pacing moves this clock too.
    void WaitUntil(QWaitCondition&, QMutex& lock, uint64_t deadline) override
    {
        // Returns at once when the deadline has passed; otherwise releases the lock while sleeping
        // at most 1000 ms, so a deadline 2500 ms ahead moves the clock by 1000 in this call.
        const uint64_t now = FNow.load();
        if (now >= deadline)
            return;
        lock.unlock();
        SleepMs(static_cast<uint32_t>(std::min<uint64_t>(deadline - now, 1000)));
        lock.lock();
    }
    std::function<bool()> Hold;  // asked on the sleeping thread

private:
    // Atomic because the window's thread and the workers' threads read and move it.
    std::atomic<uint64_t> FNow;
};

// The pixels of the state column of a file row, as the list draws it now.
QImage StateColumn(const TFileList& list, int row)
{
    // Grabs the rightmost 26 pixels of the row's rectangle from the viewport as drawn now.
    const QRect place = list.visualRect(list.Rows().index(row));
    return list.viewport()->grab(QRect(place.right() - 25, place.top(), 26, place.height())).toImage();
}

// Whether a drawn glyph shows in the colour (text is anti-aliased: its darkest stroke pixels are
// near the colour).
bool ShowsColour(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A sum of channel differences under 40 counts as the colour: pixel (150, 180, 170)
            // against (144, 183, 173) differs by 6 + 3 + 3 = 12 and matches.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) + std::abs(pixel.blue() - colour.blue()) < 40)
                return true;
        }
    }
    return false;
}

// A user ticks "Full ZIP (all files)" and downloads: the archive is fetched once, every listed row
// goes from waiting through extracted to installed with its glyph, every file of the archive is
// on disk, the work folder is gone and the follow-up check finds nothing to do.
TEST_F(WorkflowWindowTest, FullZipTakesEveryRowFromWaitingToInstalled)
{
    const QList<TTestFile>& files = MistwoodFiles();
    PublishScriptsManifest({BundleProduct(Mistwood, files)});
    // mistwood.dll is outdated, readme.txt current and the other two absent, giving three rows.
    Install("mistwood.dll", "an older version");
    Install("readme.txt", files[3].Bytes);
    StartWindow();
    Pick(Mistwood);
    ASSERT_EQ(RowNames(), (QStringList{"mistwood.dll", "herbs.db3", "forest.txt"}));
    // Two real clicks untick and tick again, so Full ZIP ends ticked after user clicks, not by
    // default alone.
    const auto clickBox = [this] { QTest::mouseClick(Form->FBundleCheck, Qt::LeftButton, {}, QPoint(8, Form->FBundleCheck->height() / 2)); };
    clickBox();
    clickBox();
    ASSERT_TRUE(Form->FBundleCheck->isVisible() && Form->FBundleCheck->isChecked());
    EXPECT_TRUE(Form->FBundleSummary->isVisible());
    // Records every zip-state change of each row from the file model.
    TZipStateLog states;
    states.Attach(Form->FState.Files);

    bool busy = false;
    int barAtEnd = 0;  // the upper bar's last position before the follow-up check resets it
    // Keeps the last non-zero value while the maximum is 1000, and -1 if a non-zero value came
    // with any other maximum; 1000 at the end means the bar reached its full scale.
    QObject::connect(Form->ProgressBarTotal, &QProgressBar::valueChanged, Form.get(), [&](int value) {
        if (value != 0)
            barAtEnd = Form->ProgressBarTotal->maximum() == 1000 ? value : -1;
    });
    bool extractedDrawn = false;
    bool installedDrawn = false;
    OnStatus = [&](const QString& text) {
        if (text.startsWith(QLatin1String("Full ZIP | ")))
            busy = Form->FDownloading && Form->WorkflowBusy() && Form->btnLoad->text() == QStringLiteral("Stop") &&
                   Form->btnLoad->isEnabled() && Form->btnLoad->DownloadState() == dvsDownloading && !Form->cbSelectProduct->isEnabled() &&
                   !Form->btnCheck->isEnabled() && !Form->FBundleCheck->isEnabled() && !Form->Timer1->isActive();
        // Reads the glyph colours of the state column at two moments: after extraction for row 0,
        // and at completion for rows 0 and 2.
        if (text == QLatin1String("Extracting and verifying: 4 / 4 files"))
            extractedDrawn = ShowsColour(StateColumn(*Form->memFiles, 0), QColor(144, 183, 173));
        if (text == QLatin1String("Download complete"))
            installedDrawn = ShowsColour(StateColumn(*Form->memFiles, 0), QColor(92, 207, 117)) &&
                             ShowsColour(StateColumn(*Form->memFiles, 2), QColor(92, 207, 117));
    };
    Click(Form->btnLoad);

    for (const QString& row : QStringList{"mistwood.dll", "herbs.db3", "forest.txt"})
        EXPECT_EQ(states.Of(row), (QList<int>{zsWaiting, zsProcessing, zsExtracted, zsProcessing, zsInstalled})) << row.toStdString();
    for (const TTestFile& file : files)
        EXPECT_EQ(ReadBytes(Installed(file.Save)), file.Bytes) << file.Save.toStdString();
    EXPECT_TRUE(busy);
    EXPECT_TRUE(extractedDrawn) << "the list draws the extracted state";
    EXPECT_TRUE(installedDrawn) << "the list draws the installed state";
    // One archive request and no single-file requests.
    EXPECT_EQ(RequestedBelow(QStringLiteral("/zip/")), QStringList{"mistwood---herb-gathering.zip"});
    EXPECT_TRUE(RequestedBelow(QStringLiteral("/scripts/")).isEmpty());
    EXPECT_TRUE(CacheEntries().isEmpty()) << "the work folder outlived its run";
    const QStringList after = StatusesAfter(QStringLiteral("Download complete"));
    ASSERT_FALSE(after.isEmpty()) << Statuses.join(u'\n').toStdString();
    EXPECT_EQ(after.first(), QStringLiteral("Status: checking files"));
    EXPECT_EQ(after.last(), QStringLiteral("Status: update is not required"));
    EXPECT_EQ(Form->FState.Files.Count(), 0);
    EXPECT_EQ(Form->btnLoad->DownloadState(), dvsComplete);
    EXPECT_EQ(Form->btnLoad->text(), QStringLiteral("Downloaded"));
    EXPECT_FALSE(Form->FDownloading);
    EXPECT_TRUE(Form->Timer1->isActive()) << "the automatic check is back";
    EXPECT_EQ(barAtEnd, 1000);
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_FALSE(Form->cbSelectProduct->UpdateFlagOf(Mistwood));
}

// The archive's answer breaks off half-way: the worker waits to repeat ("Retrying full ZIP in
// 35 sec...", on the program's clock) and the repetition asks for the rest only.
TEST_F(WorkflowWindowTest, FullZipCutHalfWayResumesFromItsPartFile)
{
    const QList<TTestFile>& files = MistwoodFiles();
    const QString product = BundleProduct(Mistwood, files);
    PublishScriptsManifest({product});
    StartWindow();
    Pick(Mistwood);
    ASSERT_TRUE(Form->FBundleCheck->isChecked());
    const QString archivePath = BundleUrl(Mistwood);
    // Half of the zipSize attribute in the published product line.
    const int64_t half = QRegularExpression(QStringLiteral("zipSize=\"(\\d+)\"")).match(product).captured(1).toLongLong() / 2;
    ASSERT_GT(half, 100000);
    TFaultRule cut;
    // The first answer breaks off after half the bytes; Times 1 lets the repetition through whole.
    cut.CutAfter = half;
    cut.Times = 1;
    Server->SetRule({}, archivePath, cut);

    THeldClock clock;
    std::atomic<bool> retryShown{false};
    std::atomic<int> held{0};
    // Freezes the program clock from the first archive request until the retry text has shown, up
    // to 10000 one-millisecond holds, so the 35 s wait is on screen before time moves on.
    clock.Hold = [&] {
        // Held once the first answer has come, until the window showed the wait; 10 s at most.
        return !retryShown && !Server->RequestsFor(archivePath).isEmpty() && ++held < 10000;
    };
    // The program uses this clock until useClock goes out of scope.
    TScopedClockOverride useClock(clock);
    QStringList retryTexts;
    OnStatus = [&](const QString& text) {
        if (text.startsWith(QLatin1String("Retrying full ZIP in "))) {
            retryTexts << text;
            retryShown = true;
        }
    };
    Click(Form->btnLoad);

    EXPECT_EQ(retryTexts.value(0), QStringLiteral("Retrying full ZIP in 35 sec..."));
    const QList<TRecordedRequest> requests = Server->RequestsFor(archivePath);
    ASSERT_EQ(requests.size(), 2);
    // The first request asks for everything; the second asks only from byte half on, e.g.
    // "bytes=100123-" for a half of 100123.
    EXPECT_FALSE(requests[0].Headers.contains(QStringLiteral("range")));
    EXPECT_EQ(requests[1].Headers.value(QStringLiteral("range")), QStringLiteral("bytes=%1-").arg(half));
    EXPECT_EQ(requests[1].Address, requests[0].Address) << "the same server, repeated";
    for (const TTestFile& file : files)
        EXPECT_EQ(ReadBytes(Installed(file.Save)), file.Bytes) << file.Save.toStdString();
    EXPECT_TRUE(Statuses.contains(QStringLiteral("Download complete")));
    EXPECT_TRUE(CacheEntries().isEmpty());
    EXPECT_TRUE(Boxes.isEmpty());
}

// A stop while the archive downloads: nothing is installed, every row stays waiting, the status
// reads "Download stopped", no follow-up check runs, and the work folder goes with its part file,
// so the next run starts the archive afresh.
TEST_F(WorkflowWindowTest, StopDuringTheFullZipDownloadInstallsNothing)
{
    const QList<TTestFile>& files = MistwoodFiles();
    PublishScriptsManifest({BundleProduct(Mistwood, files)});
    const QString archivePath = BundleUrl(Mistwood);
    TFaultRule slow;  // about 8 s for the whole archive, far more than the stop needs
    slow.DripBytes = 500;
    slow.DripIntervalMs = 20;
    Server->SetRule({}, archivePath, slow);
    StartWindow();
    Pick(Mistwood);
    const QStringList rows = RowNames();
    ASSERT_EQ(rows.size(), 4);
    TZipStateLog states;
    states.Attach(Form->FState.Files);
    QStringList workFolders;
    OnStatus = [&](const QString& text) {
        // At the first Full ZIP status with bytes counted, records the work folders and queues the
        // stop click outside the callback.
        if (!Form->FStopDownload && text.startsWith(QLatin1String("Full ZIP | ")) && Form->ProgressBarTotal->value() > 0) {
            workFolders = CacheEntries();
            QTimer::singleShot(0, Form.get(), [this] { Click(Form->btnLoad); });  // bytes are arriving
        }
    };
    Click(Form->btnLoad);

    EXPECT_EQ(workFolders.size(), 1) << "one work folder while the archive came";
    EXPECT_EQ(Form->lblStatus->StatusText(), QStringLiteral("Download stopped"));
    EXPECT_FALSE(StatusesAfter(QStringLiteral("Download stopped")).contains(QStringLiteral("Status: checking files")));
    EXPECT_EQ(RowNames(), rows) << "no follow-up check rebuilt the list";
    for (const QString& row : rows)
        EXPECT_EQ(states.Of(row), QList<int>{zsWaiting}) << row.toStdString();
    for (const TTestFile& file : files)
        EXPECT_FALSE(QFileInfo::exists(Installed(file.Save))) << file.Save.toStdString();
    EXPECT_TRUE(CacheEntries().isEmpty()) << "the work folder and the archive's part file are gone";
    EXPECT_EQ(Form->ProgressBarTotal->value(), 0);
    EXPECT_EQ(Form->ProgressBar1->value(), 0);
    EXPECT_TRUE(Form->lblTotal->text().isEmpty());
    EXPECT_EQ(Form->btnLoad->DownloadState(), dvsIdle);
    EXPECT_EQ(Form->btnLoad->text(), QStringLiteral("Download"));
    EXPECT_TRUE(Form->btnLoad->isEnabled());
    EXPECT_TRUE(Form->Timer1->isActive());
    EXPECT_TRUE(Boxes.isEmpty());

    // A second run without rules: two archive requests in total, the second without a range
    // header.
    Server->ClearRules();
    OnStatus = nullptr;
    Click(Form->btnLoad);
    const QList<TRecordedRequest> requests = Server->RequestsFor(archivePath);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[1].Headers.contains(QStringLiteral("range"))) << "a new run has a new work folder: the archive comes whole";
    for (const TTestFile& file : files)
        EXPECT_EQ(ReadBytes(Installed(file.Save)), file.Bytes) << file.Save.toStdString();
}

// A hostile archive whose entry inflates beyond its declared size: refused while that entry is
// extracted, so its row shows the failed state, the error box names the reason, nothing is
// installed; the follow-up check lists the files again with their states kept.
TEST_F(WorkflowWindowTest, AHostileFullZipShowsTheErrorBoxAndTheFailedRow)
{
    QList<TTestFile> files{{"a.dll", Content("a", 20000)}, {"b.dll", Content("b", 9000)}};
    files[1].SizeText = QStringLiteral("8900");  // what the archive's directory claims as well
    // The archive's directory gives b.dll 8900 bytes while 9000 inflate.
    PublishScriptsManifest({BundleProduct(Mistwood, files, {}, [](TZipBytes& bytes) { bytes.SetSize(1, 8900); }),
                            ScriptProduct(QStringLiteral("Other"), {})});
    StartWindow();
    Pick(Mistwood);
    ASSERT_EQ(RowNames(), (QStringList{"a.dll", "b.dll"}));
    TZipStateLog states;
    states.Attach(Form->FState.Files);
    QString statusAtBox;
    // Captures the status while the error box is up, before any follow-up check changes it.
    BoxHookAction = [&] { statusAtBox = Form->lblStatus->StatusText(); };
    Click(Form->btnLoad);

    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Kind, mkError);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Archive entry is larger than its declared size"));
    EXPECT_EQ(statusAtBox, QStringLiteral("Status: Full ZIP download failed"));
    // a.dll was extracted before b.dll failed, yet neither is installed.
    EXPECT_EQ(states.Of(QStringLiteral("a.dll")), (QList<int>{zsWaiting, zsProcessing, zsExtracted}));
    EXPECT_EQ(states.Of(QStringLiteral("b.dll")), (QList<int>{zsWaiting, zsProcessing, zsFailed}));
    EXPECT_FALSE(QFileInfo::exists(Installed(QStringLiteral("a.dll"))));
    EXPECT_FALSE(QFileInfo::exists(Installed(QStringLiteral("b.dll"))));
    EXPECT_TRUE(CacheEntries().isEmpty());
    EXPECT_EQ(RowNames(), (QStringList{"a.dll", "b.dll"})) << "the follow-up check lists them again";
    EXPECT_EQ(Form->FState.Files.ZipState(QStringLiteral("b.dll")), zsFailed) << "the states stay until another product is picked";
    EXPECT_TRUE(ShowsColour(StateColumn(*Form->memFiles, 1), QColor(242, 92, 92))) << "the failed row is drawn with its X";
    EXPECT_EQ(Form->btnLoad->DownloadState(), dvsFailed);
    EXPECT_TRUE(Form->Timer1->isActive());

    // Picking another product drops the zip states the failed run left.
    Pick(QStringLiteral("Other"));
    EXPECT_FALSE(Form->FState.Files.HasZipStates()) << "picking another product forgets the states";
}

// News is plain text: only the http and https addresses become links, the dropped lines are gone,
// and only a left click without dragging opens a link.
TEST_F(WorkflowWindowTest, NewsIsTextWithOnlyWebAddressesLive)
{
    const QString news = QStringLiteral(
        "Read http://news.example/a. now!|Do not run javascript:alert(1) <img src=x onerror=alert(2)> <b>bold</b>|"
        "  LAST UPDATE: 2026-01-01|Mirror: https://news.example/b!!|Pellix - Smart looting is now available for Kestrovane Bot!|"
        "The last update: stays");
    // The news goes in the info attribute, escaped with Xml; each "|" starts a new line.
    PublishScriptsManifest({ScriptProduct(Mistwood, {}, QStringLiteral("en"), QStringLiteral("info=\"%1\"").arg(Xml(news)))});
    StartWindow();
    QList<QUrl> opened;
    Form->News().OnOpenUrl = [&](const QUrl& address) { opened << address; };
    Pick(Mistwood);

    QTextDocument* document = Form->memInfo->document();
    // The "LAST UPDATE" line and the fifth line are dropped, "The last update: stays" is kept, and
    // markup stays as plain text.
    EXPECT_EQ(Form->memInfo->toPlainText(),
              QStringLiteral("Read http://news.example/a. now!\nDo not run javascript:alert(1) <img src=x onerror=alert(2)> "
                             "<b>bold</b>\nMirror: https://news.example/b!!\nThe last update: stays\n\nKestrovane Bot Official - QelbixNet"));
    QStringList links;
    // Collects each anchor fragment as text=href.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().isAnchor())
                links << fragment.fragment().text() + u'=' + fragment.fragment().charFormat().anchorHref();
        }
    }
    EXPECT_EQ(links, (QStringList{"http://news.example/a=http://news.example/a", "https://news.example/b=https://news.example/b",
                                  "QelbixNet=http://www.example.net/"}));
    EXPECT_TRUE(document->allFormats().size() > 0);
    EXPECT_FALSE(Form->memInfo->toHtml().contains(QLatin1String("<img"))) << "no image element was made";

    QTextCursor at(document);
    // A point 2 px into the first link's text.
    at.setPosition(static_cast<int>(Form->memInfo->toPlainText().indexOf(QLatin1String("news.example/a"))));
    const QPoint onLink = Form->memInfo->cursorRect(at).center() + QPoint(2, 0);
    QWidget* viewport = Form->memInfo->viewport();
    QTest::mouseClick(viewport, Qt::RightButton, {}, onLink);
    EXPECT_TRUE(opened.isEmpty()) << "a right click never opens";
    // Press 40 px left of the link, move onto it, release on it: a drag, which must not open the
    // link.
    QTest::mousePress(viewport, Qt::LeftButton, {}, onLink + QPoint(-40, 0));
    QMouseEvent move(QEvent::MouseMove, onLink, viewport->mapToGlobal(onLink), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, onLink);
    EXPECT_TRUE(opened.isEmpty()) << "the end of a drag is no click";
    QTest::mouseClick(viewport, Qt::LeftButton, {}, onLink);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("http://news.example/a"))});
    // Direct calls with non-web schemes open nothing, leaving only the one link opened by the left
    // click.
    Form->News().NewsLinkClick(QStringLiteral("javascript:alert(1)"), Qt::LeftButton);
    Form->News().NewsLinkClick(QStringLiteral("file:///etc/passwd"), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1);
}

// The notice reads the connection state on the program's clock: a manifest request that runs
// 1.5 s shows the waiting text, a failure shows its text and steps for 12 s.
TEST_F(WorkflowWindowTest, TheNoticeAppearsForASlowManifestAndHidesTwelveSecondsAfterAFailure)
{
    PublishScriptsManifest({});
    StartWindow();
    TConnectionNotice& notice = *Form->Notice();
    const TNoticeForm& popup = notice.Popup();
    // Manual clock, moved only by Advance.
    ScopedManualClock clock;
    // The existing comment gives the reason: pacing records hold real-clock ticks, which the
    // manual clock's time would not match.
    ResetHostPacing();  // its records hold ticks of the real clock
    // The answer waits until the notice has been looked at, so the request is still running then
    // however the machine schedules the two.
    TFaultRule held;
    held.Held = true;
    Server->SetRule({}, QStringLiteral("/updater.xml"), held);
    Form->FState.Manifests.Clear();
    QList<bool> shownDuringRequest;
    QString waitingText;
    // FetchManifest below keeps the event loop running while it waits, so this zero-delay timer
    // runs during the held request and releases it at its end.
    QTimer::singleShot(0, Form.get(), [&] {
        // The request counts from when the fetch's thread began it; on a busy machine this may
        // run before that, so wait (bounded) until the server has it.
        const QDeadlineTimer began(30000);
        while (Server->RequestsFor(QStringLiteral("/updater.xml")).isEmpty() && !began.hasExpired())
            QThread::msleep(5);
        // At 1499 ms the notice is hidden; at 1501 ms it shows the waiting text without steps.
        clock.Clock.Advance(1499);
        notice.Poll();
        shownDuringRequest << popup.isVisible();
        clock.Clock.Advance(2);
        notice.Poll();
        shownDuringRequest << popup.isVisible();
        waitingText = popup.FText->text();
        shownDuringRequest << popup.FSteps->isVisible();
        Server->ReleaseHeld();
    });
    EXPECT_FALSE(Form->FState.Manifests.FetchManifest(Scripts, QStringLiteral("/updater.xml")).isEmpty());
    EXPECT_EQ(shownDuringRequest, (QList<bool>{false, true, false}));
    EXPECT_EQ(waitingText, QStringLiteral("Trying to connect to server, please wait..."));
    notice.Poll();
    EXPECT_FALSE(popup.isVisible()) << "the request ended";

    Server->ClearRules();
    // Stopping every address makes the next fetch fail.
    for (const QString& address : TUpdateServer::Addresses)
        Server->StopAddress(address);
    Form->FState.Manifests.Clear();
    EXPECT_TRUE(Form->FState.Manifests.FetchManifest(Scripts, QStringLiteral("/updater.xml")).isEmpty());
    notice.Poll();
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.FText->text(), QStringLiteral("Could not load the server list. Please try again later."));
    EXPECT_TRUE(popup.FSteps->isVisible());
    EXPECT_EQ(popup.FSteps->text(), QStringLiteral("1. Right-click the updater icon in the system tray.\r\n\r\n"
                                                   "2. Select Change server and choose another server."));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Placed 12 px from the bottom-right of the available area, 420 by 220.
    EXPECT_EQ(popup.geometry().bottomRight(), area.bottomRight() - QPoint(12, 12));
    EXPECT_EQ(popup.size(), QSize(420, 220));
    // Still shown at 11999 ms after the failure, hidden at 12000.
    clock.Clock.Advance(11999);
    notice.Poll();
    EXPECT_TRUE(popup.isVisible());
    clock.Clock.Advance(1);
    notice.Poll();
    EXPECT_FALSE(popup.isVisible()) << "hidden although the state stays failed";
    // The addresses are restarted for the fixture's teardown.
    for (const QString& address : TUpdateServer::Addresses)
        Server->StartAddress(address);
}

TEST_F(WorkflowWindowTest, TheFooterFollowsTheServingServer)
{
    PublishScriptsManifest({});
    StartWindow();
    TConnectionFooter& footer = *Form->Footer();
    footer.Refresh();
    // Start-up read the manifests through server 1, the choice in SetUp's settings.
    EXPECT_EQ(footer.Label()->text(), QStringLiteral("S: 1")) << "start-up read the manifests from Server 1";
    // Applying choice 3 forgets the serving server until a fetch goes through it.
    Servers().ApplyServerChoice(3);
    footer.Refresh();
    EXPECT_EQ(footer.Label()->text(), QStringLiteral("S: -")) << "a new choice forgets the server";
    Form->FState.Manifests.Clear();
    EXPECT_FALSE(Form->FState.Manifests.FetchManifest(Scripts, QStringLiteral("/updater.xml")).isEmpty());
    footer.Refresh();
    EXPECT_EQ(footer.Label()->text(), QStringLiteral("S: 3"));
}

}  // namespace
