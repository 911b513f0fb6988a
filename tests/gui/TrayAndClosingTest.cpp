/*
 * Drives the main window through its closing paths, its tray menu, its notices and its timed
 * update checks on the offscreen platform, where no notification area exists. The fixture counts
 * completed closings through the form's OnClosed callback and answers the modal close dialog from
 * a handler registered before the click, storing what the dialog showed so the test can check it
 * once the click returns. Tests set form flags such as FDownloading or FSelfUpdateActive directly,
 * trigger menu actions or call the timer handler, then read back stored settings, timer intervals,
 * message boxes and the log. Notices are looked for in the log, except in the one test that starts
 * its own session bus.
 */
#include "DesktopBus.h"
#include "DesktopWindowFixture.h"
#include "TestFiles.h"
#include "UrlRecorder.h"
#include "servers/ServerTable.h"
#include "shell/SettingKeys.h"
#include "shell/StartupMode.h"
#include "shell/WorkflowLock.h"
#include "ui/AutoCheck.h"
#include "ui/MainWindowStartup.h"
#include "ui/TrayMenu.h"
#include "ui/TrayNotice.h"
#include "ui/UpdaterTitlePanel.h"
#include "ui/frmMain.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Product published by the real-download test; the completion notice it waits for ends with this
// name.
const QString Mistwood = QStringLiteral("Mistwood - Herb gathering");
// Log prefix written when a notice cannot reach a session bus; tests search the log for this
// prefix followed by the notice text.
const QString NoBusNotice = QStringLiteral("notice not shown (no session bus): ");

// The window offscreen, where the desktop has no notification area: it minimises where it would
// hide, and its notices go to the session bus or, without one, to the log.
class TrayAndClosingTest : public DesktopWindowFixture {
protected:
    // Starts the window as the fixture does, then hooks OnClosed so each completed close adds one
    // to Closed; the count runs for the whole test unless a test sets it back to zero.
    void StartWindowCounted(const QStringList& arguments = {})
    {
        StartWindow(arguments);
        Form->OnClosed = [this] { ++Closed; };
    }
    // Presses the button a user would press, so the window's own close handling chooses between
    // asking, hiding and closing.
    void CloseFromTitleBar() { Form->FTitleBar->findChild<QToolButton*>(QStringLiteral("TitleClose"))->click(); }
    // The close dialog's state, then the answer: "CloseCompletely", "HideInTray", or "" for its
    // title bar's close button; with Remember ticked first when asked.
    void AnswerCloseDialog(const QString& answer, bool remember = false)
    {
        // Cleared first, so a close that shows no dialog leaves DialogSeen false even after an
        // earlier answered one.
        DialogSeen = false;
        // Must be registered before the click that opens the dialog: the dialog runs modally and
        // the click does not return until this handler has answered it. The lambda captures answer
        // and remember by value.
        WhenModal([this, answer, remember](QWidget* dialog) {
            // Records whether the modal that appeared is the close dialog, so the tests can tell
            // it from any other box.
            DialogSeen = dialog->objectName() == QLatin1String("CloseDialog");
            Explanation = dialog->findChild<QLabel*>(QStringLiteral("CloseDialogExplanation"))->text();
            // Read before answering; the tests expect close-completely to be disabled whenever an
            // operation runs.
            CloseEnabled = dialog->findChild<QWidget*>(QStringLiteral("CloseCompletely"))->isEnabled();
            // Ticked before any button is clicked, so the click that stores the choice already
            // sees Remember set.
            if (remember)
                dialog->findChild<QCheckBox*>(QStringLiteral("RememberChoice"))->setChecked(true);
            // An empty answer dismisses through the dialog's own title-bar close, which the tests
            // treat as no answer: nothing is stored and the window neither closes nor minimises.
            if (answer.isEmpty())
                dialog->findChild<QToolButton*>(QStringLiteral("TitleClose"))->click();
            else
                dialog->findChild<QPushButton*>(answer)->click();
        });
    }
    // Reads the file on disk through a fresh TLocalSettings instead of Form->FConfig, so the check
    // sees what was written to the settings file.
    int StoredCloseAction() const { return TLocalSettings(SettingsFile()).Read(SettingKeys::CloseAction); }
    // Flattens a menu into its texts, with "-" for each separator, so a whole menu can be compared
    // against one list.
    QStringList MenuTexts(const QMenu* menu) const
    {
        QStringList texts;
        for (const QAction* item : menu->actions())
            texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return texts;
    }
    // Returns the first action whose text matches exactly, or nullptr; actions inside submenus are
    // not searched.
    QAction* MenuItem(const QMenu* menu, const QString& text) const
    {
        for (QAction* item : menu->actions()) {
            if (item->text() == text)
                return item;
        }
        return nullptr;
    }

    // Completed closes reported through OnClosed since StartWindowCounted or the last reset.
    int Closed = 0;
    // Filled by the close-dialog handler: whether the close dialog showed, its explanation text
    // and whether close-completely was enabled.
    bool DialogSeen = false;
    QString Explanation;
    bool CloseEnabled = false;
};

// Explanation the close dialog shows when nothing runs; the busy one below replaces it while a
// download is flagged.
const QString IdleExplanation = QStringLiteral("Keep the updater ready in your tray, or exit completely.");
const QString BusyExplanation = QStringLiteral("An operation is running. Hide in tray to keep it going, or finish / stop it before exiting.");

// The stored close action and a running download decide between closing, hiding and asking.
TEST_F(TrayAndClosingTest, CloseActionsWithAndWithoutARunningDownload)
{
    StartWindowCounted();
    // One row per close attempt: Action is the stored close action written before the click (the
    // names pair 0 with asking, 6 with closing completely, 7 with hiding), Answer is the button
    // the handler presses, and the last fields are the expected outcome and dialog text.
    const struct {
        const char* Name;
        int Action;
        bool Downloading;
        const char* Answer;  // nullptr: no dialog is expected
        bool Closes;
        bool Minimised;
        const QString& Explanation;
    } cases[] = {
        {"ask, close completely", 0, false, "CloseCompletely", true, false, IdleExplanation},
        {"ask, hide", 0, false, "HideInTray", false, true, IdleExplanation},
        {"ask while downloading, hide", 0, true, "HideInTray", false, true, BusyExplanation},
        {"ask, title-bar close", 0, false, "", false, false, IdleExplanation},
        {"close completely", 6, false, nullptr, true, false, IdleExplanation},
        {"close completely while downloading asks", 6, true, "", false, false, BusyExplanation},
        {"hide", 7, false, nullptr, false, true, IdleExplanation},
        {"hide while downloading", 7, true, nullptr, false, true, IdleExplanation},
    };
    // Worked row: "close completely while downloading asks" stores 6 with a download flagged, yet
    // the dialog still comes with the busy text and a disabled close-completely; the empty answer
    // dismisses it, so Closed stays 0 and the window is neither minimised nor hidden.
    for (const auto& c : cases) {
        // The same form serves every row; showNormal brings back a window an earlier row minimised
        // or closed.
        Form->showNormal();
        // Written to the live config so the close handling reads it; the last expectation checks
        // it unchanged, since no row ticks Remember.
        Form->FConfig->Write(SettingKeys::CloseAction, c.Action);
        // Set directly instead of running a download, and cleared right after the click so the
        // flag cannot leak into the next row.
        Form->FDownloading = c.Downloading;
        Closed = 0;
        DialogSeen = false;
        // Only rows that expect a dialog register an answer for it.
        if (c.Answer)
            AnswerCloseDialog(QString::fromLatin1(c.Answer));
        CloseFromTitleBar();
        Form->FDownloading = false;
        EXPECT_EQ(DialogSeen, c.Answer != nullptr) << c.Name;
        if (c.Answer) {
            EXPECT_EQ(Explanation, c.Explanation) << c.Name;
            EXPECT_EQ(CloseEnabled, !c.Downloading) << c.Name << ": \"Close completely\" only when nothing runs";
        }
        EXPECT_EQ(Closed, c.Closes ? 1 : 0) << c.Name;
        // For action 7 with a download the window hides without asking; offscreen that hiding is a
        // minimise, so Minimised is true while isVisible stays true.
        EXPECT_EQ(Form->isMinimized(), c.Minimised) << c.Name << ": without a tray the window minimises instead of hiding";
        EXPECT_EQ(Form->isVisible(), !c.Closes) << c.Name;
        EXPECT_EQ(StoredCloseAction(), c.Action) << c.Name << ": nothing remembered";
    }
}

// "Remember my choice" stores an answer, never the dialog's own close button.
TEST_F(TrayAndClosingTest, RememberMyChoiceStoresOnlyAnAnswer)
{
    StartWindowCounted();
    // Remember is ticked but the dialog is dismissed by its title-bar close, so nothing is stored
    // and the action stays 0.
    AnswerCloseDialog(QString(), true);
    CloseFromTitleBar();
    EXPECT_TRUE(DialogSeen);
    EXPECT_EQ(StoredCloseAction(), 0);
    EXPECT_TRUE(Form->isVisible() && !Form->isMinimized());

    // Remember with hide stores 7, the same value the close table uses for hiding, and the window
    // minimises.
    AnswerCloseDialog(QStringLiteral("HideInTray"), true);
    CloseFromTitleBar();
    EXPECT_EQ(StoredCloseAction(), 7);
    EXPECT_TRUE(Form->isMinimized());

    Form->showNormal();
    CloseFromTitleBar();  // no dialog now: the stored choice hides at once
    EXPECT_TRUE(Form->isMinimized());
    // Puts the stored action back to 0 and announces it as a notice, which lands in the log
    // because no bus is set.
    ResetCloseAction(*Form);
    EXPECT_EQ(StoredCloseAction(), 0);
    ASSERT_TRUE(PumpUntil([this] { return Log().contains(NoBusNotice + "The updater will ask what to do next time you close it."); }));
    Form->showNormal();
    // With the choice reset the dialog appears again; Remember with close completely stores 6 and
    // the window closes once.
    AnswerCloseDialog(QStringLiteral("CloseCompletely"), true);
    CloseFromTitleBar();
    EXPECT_EQ(StoredCloseAction(), 6);
    EXPECT_EQ(Closed, 1);
}

// While the splash shows, start-up runs and closing does nothing.
TEST_F(TrayAndClosingTest, TheSplashBlocksClosing)
{
    // Builds the form and its start-up by hand instead of StartWindowCounted, so the test can act
    // while the splash is still up and start-up has not finished.
    Form = std::make_unique<TmainForm>();
    Form->OnClosed = [this] { ++Closed; };
    Startup = new TMainWindowStartup(*Form, {}, InstalledExecutable());
    Startup->FormCreate();
    Startup->ShowStartupSplash();
    ASSERT_NE(Form->StartupSplash(), nullptr);
    // Both the title-bar close and the tray's Close are tried while the splash shows; neither
    // closes nor hides the window.
    CloseFromTitleBar();
    miCloseClick(*Form);
    EXPECT_EQ(Closed, 0);
    EXPECT_TRUE(Form->isVisible());
    // Waits up to 60 s for start-up to finish; only then may the tray's Close exit.
    ASSERT_TRUE(PumpUntil([this] { return Form->FStartupLoaded; }, 60000));
    miCloseClick(*Form);
    EXPECT_EQ(Closed, 1) << "once started, the tray's Close exits";
}

// The tray's Close bypasses the stored choice, but not a running operation, and cancels a
// self-update instead of closing.
TEST_F(TrayAndClosingTest, TheTraysCloseExitsUnlessSomethingRuns)
{
    StartWindowCounted();
    // The stored choice is hide, which the tray's Close is expected to ignore once nothing runs.
    Form->FConfig->Write(SettingKeys::CloseAction, 7);
    Form->showMinimized();
    // With a download flagged the tray's Close refuses: the minimised window is restored and a
    // notice explains why, here found in the log.
    Form->FDownloading = true;
    miCloseClick(*Form);
    Form->FDownloading = false;
    EXPECT_EQ(Closed, 0);
    EXPECT_TRUE(Form->isVisible() && !Form->isMinimized()) << "the window comes up";
    ASSERT_TRUE(PumpUntil([this] { return Log().contains(NoBusNotice + "Finish or stop the current operation before closing the updater."); }));

    // During a self-update both the tray's Close and the title-bar close cancel it instead of
    // closing, leaving FSelfUpdateCancelled set and FSelfUpdateChoice at 2.
    Form->FSelfUpdateActive = true;
    miCloseClick(*Form);
    CloseFromTitleBar();
    Form->FSelfUpdateActive = false;
    EXPECT_EQ(Closed, 0);
    EXPECT_TRUE(Form->FSelfUpdateCancelled);
    EXPECT_EQ(Form->FSelfUpdateChoice, 2);

    // With no operation left, the tray's Close exits at once despite the stored hide choice, and
    // FExitRequested stays false.
    miCloseClick(*Form);
    EXPECT_EQ(Closed, 1);
    EXPECT_FALSE(Form->FExitRequested);
}

// A real download runs while the user closes: the dialog offers only hiding, the window stays and
// the download finishes; its completion is told as a notice.
TEST_F(TrayAndClosingTest, ClosingDuringARealDownloadKeepsItGoing)
{
    const QList<TTestFile> files{{"big.dll", Content("big", 200000)}};
    PublishScriptsManifest({ScriptProduct(Mistwood, files)});
    TFaultRule slow;  // ten pieces over nearly two seconds: the close surely comes while it runs
    slow.DripBytes = 20000;
    slow.DripIntervalMs = 200;
    // Only the product's single file is slowed; the manifest fetches are answered at normal speed.
    Server->SetRule({}, QStringLiteral("/scripts/mistwood---herb-gathering/big.dll"), slow);
    StartWindowCounted();
    const int index = Form->FState.Products.IndexOf(Mistwood);
    ASSERT_GE(index, 0);
    // Opening the popup, setting the index and hiding the popup mirrors a user's pick, so the
    // window reacts as to a real selection.
    Form->cbSelectProduct->showPopup();
    Form->cbSelectProduct->setCurrentIndex(index);
    Form->cbSelectProduct->hidePopup();
    // Clicks 8 px from the left, on the check box's indicator, to untick Full ZIP so the file is
    // fetched on its own.
    QTest::mouseClick(Form->FBundleCheck, Qt::LeftButton, {}, QPoint(8, Form->FBundleCheck->height() / 2));
    ASSERT_FALSE(Form->FBundleCheck->isChecked());

    bool closedWhileDownloading = false;
    // Polls every 5 ms from the event loop, which keeps running while the download does; the first
    // tick that sees FDownloading set closes once and answers hide, and closedWhileDownloading
    // blocks any repeat.
    auto* watch = new QTimer(Form.get());
    QObject::connect(watch, &QTimer::timeout, Form.get(), [&] {
        if (!Form->FDownloading || closedWhileDownloading)
            return;
        closedWhileDownloading = true;
        AnswerCloseDialog(QStringLiteral("HideInTray"));
        CloseFromTitleBar();
    });
    watch->start(5);
    // The expectations right after this click read the finished download, so the click returns
    // only after it completed.
    QTest::mouseClick(Form->btnLoad, Qt::LeftButton);
    watch->stop();

    EXPECT_TRUE(closedWhileDownloading);
    EXPECT_TRUE(DialogSeen);
    EXPECT_EQ(Explanation, BusyExplanation);
    EXPECT_FALSE(CloseEnabled);
    EXPECT_EQ(Closed, 0);
    // The file arrived whole although the close came in the middle of it.
    EXPECT_EQ(ReadBytes(Installed(QStringLiteral("big.dll"))), files[0].Bytes);
    // Hide answered during the download minimises the window, as no tray exists.
    EXPECT_TRUE(Form->isMinimized());
    ASSERT_TRUE(PumpUntil([this] { return Log().contains(NoBusNotice + "Download complete: " + Mistwood); }));
}

// Every reminder while the bot stays outdated comes an hour later than the one before, up to a
// day; a failed check changes nothing; an up-to-date bot and the menu item reset the rhythm.
TEST_F(TrayAndClosingTest, RemindersBackOffHourByHourUpToADay)
{
    const QList<TTestFile> botFiles{{"bot.dll", Content("bot", 3000)}};
    PublishBotManifest(botFiles);
    StartWindowCounted();
    // Automatic checking starts ticked with the normal interval, which the reset cases below
    // expect to return to.
    ASSERT_TRUE(Form->miAutoCheck->isChecked());
    ASSERT_EQ(Form->Timer1->interval(), AutoCheckIntervalMs);

    // Each round finds the bot still outdated and lengthens the interval by one hour: the third
    // round leaves 3 * ReminderHourMs.
    for (int reminder = 1; reminder <= 5; ++reminder) {
        Timer1Timer(*Form);
        EXPECT_EQ(Form->Timer1->interval(), reminder * ReminderHourMs) << "reminder " << reminder;
        EXPECT_TRUE(Form->Timer1->isActive());
    }
    EXPECT_EQ(Form->FState.Products.SelectedText(), QStringLiteral("Kestrovan(en)"));
    ASSERT_TRUE(PumpUntil([this] {
        return Log().contains(NoBusNotice + "Status: update is available: Kestrovane Bot - Main files and English database");
    }));

    // Jumps the counter to 23 so the cap is reached quickly: the next round makes the interval 24
    // hours, and the round after keeps 24 and the counter at 24.
    Form->FBotReminderHours = 23;
    Timer1Timer(*Form);
    EXPECT_EQ(Form->Timer1->interval(), 24 * ReminderHourMs);
    Timer1Timer(*Form);
    EXPECT_EQ(Form->Timer1->interval(), 24 * ReminderHourMs) << "at most one reminder a day";
    EXPECT_EQ(Form->FBotReminderHours, 24);

    TFaultRule missing;
    missing.Status = 404;
    // A 404 for the bot manifest makes the check fail; with the manifest cache cleared the round
    // has to fetch it and meets the rule.
    Server->SetRule({}, QStringLiteral("/update/xbt/updater.xml"), missing);
    Form->FState.Manifests.Clear();
    // Counter and interval set to 3 hours by hand, to show that a failed round leaves both as they
    // were.
    Form->FBotReminderHours = 3;
    Form->Timer1->setInterval(3 * ReminderHourMs);
    Timer1Timer(*Form);
    EXPECT_FALSE(Form->FState.BotCheckSucceeded);
    EXPECT_EQ(Form->FBotReminderHours, 3) << "a failed check keeps the counter";
    EXPECT_EQ(Form->Timer1->interval(), 3 * ReminderHourMs) << "and the interval";
    EXPECT_TRUE(Form->Timer1->isActive());

    Server->ClearRules();
    Form->FState.Manifests.Clear();
    // With rules gone and the published bytes installed the round sees an up-to-date bot, which
    // resets the counter and the normal interval.
    Install(QStringLiteral("bot.dll"), botFiles[0].Bytes);
    Timer1Timer(*Form);
    EXPECT_EQ(Form->FBotReminderHours, 0) << "an up-to-date bot resets the reminders";
    EXPECT_EQ(Form->Timer1->interval(), AutoCheckIntervalMs);

    // Unticking automatic check stops the timer and stores false; ticking it again restarts at the
    // normal interval and drops the counter set to 4 here.
    Form->FBotReminderHours = 4;
    Form->Timer1->setInterval(4 * ReminderHourMs);
    Form->miAutoCheck->trigger();
    EXPECT_FALSE(Form->Timer1->isActive());
    EXPECT_FALSE(TLocalSettings(SettingsFile()).Read(SettingKeys::AutoCheck));
    Form->miAutoCheck->trigger();
    EXPECT_TRUE(Form->Timer1->isActive());
    EXPECT_EQ(Form->Timer1->interval(), AutoCheckIntervalMs);
    EXPECT_EQ(Form->FBotReminderHours, 0);
    EXPECT_TRUE(TLocalSettings(SettingsFile()).Read(SettingKeys::AutoCheck));
}

// A list without the bot is reloaded once; still without it nothing is checked and the timer goes
// on; once the bot is published the reload finds it. The tray's check shows the status as a notice.
TEST_F(TrayAndClosingTest, AMissingBotIsLookedForOnceAndTheTraysCheckTellsTheStatus)
{
    PublishScriptsManifest({ScriptProduct(Mistwood, {})});
    StartWindowCounted();
    // Only the scripts manifest is published, so the bot is not in the product list.
    ASSERT_LT(Form->FState.Products.IndexOf(QStringLiteral("Kestrovan(en)")), 0);
    // A round without the bot reloads the list, still finds no bot, keeps the normal interval and
    // counts no reminder.
    Timer1Timer(*Form);
    EXPECT_TRUE(Form->Timer1->isActive());
    EXPECT_EQ(Form->Timer1->interval(), AutoCheckIntervalMs);
    EXPECT_EQ(Form->FBotReminderHours, 0);

    PublishBotManifest({{"bot.dll", Content("bot", 100)}});
    // With the bot published and the cache cleared the reload finds it; the round selects it and
    // counts the first reminder.
    Form->FState.Manifests.Clear();
    Timer1Timer(*Form);
    EXPECT_EQ(Form->FState.Products.SelectedText(), QStringLiteral("Kestrovan(en)"));
    EXPECT_EQ(Form->FBotReminderHours, 1);

    // The tray's check reports the status as a notice of its own, so the log holds it at least
    // twice with the timer's one.
    Form->miCheckForUpdates->trigger();
    EXPECT_EQ(Form->FBotReminderHours, 1) << "the tray's check leaves the reminders alone";
    EXPECT_TRUE(Form->Timer1->isActive());
    ASSERT_TRUE(PumpUntil([this] { return Log().count(NoBusNotice + "Status: update is available") >= 2; }));
}

// While another updater works on the installation the automatic check waits for its next round
// without a word, and the tray's check says why it cannot run.
TEST_F(TrayAndClosingTest, ChecksWaitWhileAnotherUpdaterWorksOnTheInstallation)
{
    PublishBotManifest({{"bot.dll", Content("bot", 100)}});
    StartWindowCounted();
    // A second lock on the same installation folder plays another updater; TryAcquire succeeds
    // only because the window holds no lock at this moment.
    TWorkflowLock other(InstallFolder());
    ASSERT_TRUE(other.TryAcquire());
    // A round under the other lock is skipped with only a log line: no box, no reminder counted,
    // the interval unchanged and the timer still running.
    Timer1Timer(*Form);
    EXPECT_EQ(Form->FBotReminderHours, 0);
    EXPECT_EQ(Form->Timer1->interval(), AutoCheckIntervalMs);
    EXPECT_TRUE(Form->Timer1->isActive());
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_TRUE(Log().contains(QStringLiteral("automatic check skipped: ") + WorkflowBusyText()));

    // The tray's check under the same lock shows the busy text in a message box instead of
    // skipping silently.
    Form->miCheckForUpdates->trigger();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Text, WorkflowBusyText());
    EXPECT_TRUE(Form->Timer1->isActive());

    // After the lock is released the next round runs the check and counts one reminder.
    other.Release();
    Timer1Timer(*Form);
    EXPECT_EQ(Form->FBotReminderHours, 1) << "the next round checks";
}

// Notices come 300 ms after they are asked for, the last one winning, cut to the balloon's
// limits, through the desktop's notification service when there is no tray.
TEST_F(TrayAndClosingTest, NoticesReachTheDesktopsNotificationServiceLastTextWinning)
{
    if (!TDesktopBus::Available())
        GTEST_SKIP() << "needs dbus-run-session (Debian package dbus-daemon; scripts/install-deps.sh installs it)";
    // Starts a private session bus for this test; its records show what the program sent.
    const TDesktopBus bus(Local(QString()), false);
    ASSERT_FALSE(bus.Address().isEmpty()) << "the session bus did not come up";
    // Points the program at this bus.
    SessionBus.Set(bus.Address().toUtf8());
    StartWindowCounted();

    // Two notices in a row: only the second is sent, and Pending stays true until the delay has
    // passed.
    ShowTrayNotice(*Form, QStringLiteral("first"));
    ShowTrayNotice(*Form, QStringLiteral("second"));
    EXPECT_TRUE(Form->TrayNotice().Pending());
    // Waits up to 30 s for the first record of kind notify.
    ASSERT_TRUE(bus.WaitForRecord(QStringLiteral("notify"), 0, 30000));
    EXPECT_FALSE(Form->TrayNotice().Pending()) << "no other notice is on its way";
    QList<QStringList> notices = bus.Notifications();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0], (QStringList{"notify", "QelbixNet Updater", "QelbixNet Updater", "second", "10000"}));

    // A 70-character title and a 300-character body arrive cut to 63 and 255 characters.
    Form->setWindowTitle(QString(70, u'T'));
    ShowTrayNotice(*Form, QString(300, u'x'));
    ASSERT_TRUE(bus.WaitForRecord(QStringLiteral("notify"), 1, 30000));
    notices = bus.Notifications();
    EXPECT_EQ(notices[1].value(2), QString(63, u'T'));
    EXPECT_EQ(notices[1].value(3), QString(255, u'x'));
    // Every notice went to the bus, so none was logged as not shown.
    EXPECT_FALSE(Log().contains(QStringLiteral("notice not shown")));
}

// A bus without a notification service: the notice goes to the log.
TEST_F(TrayAndClosingTest, ANoticeNobodyTakesGoesToTheLog)
{
    StartWindowCounted();
    // With the fixture's default environment the notice finds no bus and is logged with the no-bus
    // prefix.
    ShowTrayNotice(*Form, QStringLiteral("nobody listens"));
    ASSERT_TRUE(PumpUntil([this] { return Log().contains(NoBusNotice + "nobody listens"); }));
    // An address with nothing listening; the second notice is matched only by its ": " suffix,
    // since its log prefix may differ from the no-bus one.
    SessionBus.Set("unix:path=" + QFile::encodeName(Local(QStringLiteral("no-bus-here"))));
    ShowTrayNotice(*Form, QStringLiteral("still nobody"));
    ASSERT_TRUE(PumpUntil([this] { return Log().contains(QStringLiteral(": still nobody")); }));
}

// The tray menu as built, its pages from the deployment, and the language it speaks.
TEST_F(TrayAndClosingTest, TheTrayMenuListsItsItemsAndOpensTheDeploymentsPages)
{
    // The settings store Server 2 as the manual choice, checked below as the ticked server item.
    WriteSettings({}, 2);
    StartWindowCounted();
    RefreshTrayMenu(*Form);  // as the menu opens
    EXPECT_EQ(MenuTexts(Form->PopupMenu1),
              (QStringList{"Hide", "Check for updates", "Automatic check for updates", "-", "Kestrovane Bot Website",
                           "Kestrovane Bot Scripts", "Bot setup guide", "Need help? Contact us", "Purchase", "Order custom script", "-",
                           "Change server", "Start updater with Windows", "Ask again when closing", "-", "Close"}));
    // Contacts and Purchase are submenus reached through their actions.
    const QMenu* contacts = MenuItem(Form->PopupMenu1, QStringLiteral("Need help? Contact us"))->menu();
    const QMenu* purchase = MenuItem(Form->PopupMenu1, QStringLiteral("Purchase"))->menu();
    EXPECT_EQ(MenuTexts(contacts), (QStringList{"Discord", "Teams", "Telegram"}));
    EXPECT_EQ(MenuTexts(purchase), (QStringList{"License A", "License B", "License C", "License D", "License E"}));
    EXPECT_EQ(MenuTexts(Form->FServerMenu), (QStringList{"Automatic", "Server 1", "Server 2", "Server 3"}));
    EXPECT_TRUE(MenuItem(Form->FServerMenu, QStringLiteral("Server 2"))->isChecked()) << "the stored server";

    // Links are added to the deployment after start-up; the expected URLs show the items read them
    // when triggered, without a restart.
    TDeploymentConfig& deployment = Form->FState.Deployment;
    deployment.Links.insert(QStringLiteral("website"), QStringLiteral("http://site.test/"));
    for (const char* role : {"discord", "teams", "telegram", "license-a", "license-b", "license-c", "license-d", "license-e"})
        deployment.Links.insert(QString::fromLatin1(role), QStringLiteral("https://pages.test/") + QLatin1String(role));
    // Collects the URLs the program opens while it lives, checked against the expected list below.
    const TUrlRecorder browser;
    for (const char* item : {"Kestrovane Bot Website", "Kestrovane Bot Scripts", "Bot setup guide", "Order custom script"})
        MenuItem(Form->PopupMenu1, QString::fromLatin1(item))->trigger();
    for (QAction* item : contacts->actions())
        item->trigger();
    // Only the first and last purchase entries are triggered, giving license-a and license-e.
    purchase->actions().first()->trigger();
    purchase->actions().last()->trigger();
    EXPECT_EQ(browser.Opened,
              (QStringList{"http://site.test/", "http://site.test/scripts", "http://site.test/bot/installation-instructions/",
                           "http://site.test/pages/script-order/", "https://pages.test/discord", "https://pages.test/teams",
                           "https://pages.test/telegram", "https://pages.test/license-a", "https://pages.test/license-e"}));

    // After switching language the menu is rebuilt with translated texts; the server submenu's
    // action is found under its translated name.
    Form->ChooseLanguage(ulSpanish);
    RefreshTrayMenu(*Form);
    EXPECT_EQ(MenuItem(Form->PopupMenu1, TranslateTo(ulSpanish, QStringLiteral("Change server"))), Form->FServerMenu->menuAction());
    EXPECT_NE(MenuItem(purchase, TranslateTo(ulSpanish, QStringLiteral("License")) + QStringLiteral(" C")), nullptr);
    EXPECT_NE(MenuItem(Form->FServerMenu, TranslateTo(ulSpanish, QStringLiteral("Server 3"))), nullptr);
    EXPECT_NE(MenuItem(Form->PopupMenu1, TranslateTo(ulSpanish, QStringLiteral("Ask again when closing"))), nullptr);
}

// "Change server" stores and applies the choice and forgets the cached manifests; it is refused
// while a workflow runs.
TEST_F(TrayAndClosingTest, ChangeServerAppliesTheChoiceUnlessAWorkflowRuns)
{
    PublishScriptsManifest({ScriptProduct(Mistwood, {})});
    StartWindowCounted();
    // Manifest requests so far, so that exactly one new fetch after the change can be counted.
    const int requestsBefore = static_cast<int>(Server->RequestsFor(QStringLiteral("/updater.xml")).size());
    // Choosing Server 2 stores it, applies it to the server table, marks the product list for
    // refresh, so Check reads Refresh, and empties the manifest cache, which makes the next fetch
    // reach the server.
    MenuItem(Form->FServerMenu, QStringLiteral("Server 2"))->trigger();
    EXPECT_EQ(TLocalSettings(SettingsFile()).Read(SettingKeys::ManualServer), 2);
    EXPECT_EQ(Servers().ServerChoice(), 2);
    EXPECT_TRUE(Form->FProductRefreshNeeded);
    EXPECT_EQ(Form->btnCheck->text(), QStringLiteral("Refresh"));
    EXPECT_FALSE(Form->FState.Manifests.FetchManifest(Servers().GroupHost(sgScripts), QStringLiteral("/updater.xml")).isEmpty());
    EXPECT_EQ(Server->RequestsFor(QStringLiteral("/updater.xml")).size(), requestsBefore + 1) << "the cache was emptied";

    // While a download is flagged the refreshed menu disables the server submenu, and triggering
    // Server 3 anyway changes neither the stored nor the applied choice.
    Form->FDownloading = true;
    RefreshTrayMenu(*Form);
    EXPECT_FALSE(Form->FServerMenu->menuAction()->isEnabled());
    MenuItem(Form->FServerMenu, QStringLiteral("Server 3"))->trigger();
    Form->FDownloading = false;
    EXPECT_EQ(TLocalSettings(SettingsFile()).Read(SettingKeys::ManualServer), 2);
    EXPECT_EQ(Servers().ServerChoice(), 2);
    EXPECT_TRUE(MenuItem(Form->FServerMenu, QStringLiteral("Server 2"))->isChecked());
    EXPECT_FALSE(MenuItem(Form->FServerMenu, QStringLiteral("Server 3"))->isChecked());
}

// The autostart entry of another copy is not this updater's: unticked, and choosing the item
// writes this executable's command; choosing it again removes the entry.
TEST_F(TrayAndClosingTest, StartWithTheSessionFollowsTheAutostartEntry)
{
    // An autostart entry for a copy at another path; the item must not count it as this updater's.
    QDir().mkpath(QFileInfo(AutostartFile()).absolutePath());
    WriteBytes(AutostartFile(), "[Desktop Entry]\nType=Application\nExec=\"/opt/other/QelbixNet Updater\" --startup\n");
    StartWindowCounted();
    RefreshTrayMenu(*Form);
    EXPECT_FALSE(Form->FWindowsStartup->isChecked());

    // Ticking replaces the entry with this executable's start-up command, and a menu refresh keeps
    // the tick.
    Form->FWindowsStartup->trigger();
    EXPECT_TRUE(Form->FWindowsStartup->isChecked());
    EXPECT_EQ(ReadAutostartCommand(), StartupCommand(InstalledExecutable()));
    RefreshTrayMenu(*Form);
    EXPECT_TRUE(Form->FWindowsStartup->isChecked());

    // Unticking deletes the entry file without showing a box.
    Form->FWindowsStartup->trigger();
    EXPECT_FALSE(Form->FWindowsStartup->isChecked());
    EXPECT_FALSE(QFileInfo::exists(AutostartFile()));
    EXPECT_TRUE(Boxes.isEmpty());

    // A file put where the autostart folder belongs makes the write fail: one error box, and the
    // item stays unticked.
    QDir(QFileInfo(AutostartFile()).absolutePath()).removeRecursively();
    WriteBytes(QFileInfo(AutostartFile()).absolutePath(), "a file where the folder belongs");
    Form->FWindowsStartup->trigger();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Cannot change Windows startup settings."));
    EXPECT_FALSE(Form->FWindowsStartup->isChecked());
}

// Without a notification area the title bar's logo opens the tray menu, and "Hide" minimises.
TEST_F(TrayAndClosingTest, WithoutATrayTheLogoOpensTheMenuAndHideMinimises)
{
    // The offscreen platform has no notification area; every minimise expected in this file
    // depends on that.
    ASSERT_FALSE(TrayAvailable()) << "the offscreen desktop has no notification area";
    StartWindowCounted();
    // Clicks the centre of the logo rectangle computed for the title bar's current height.
    QTest::mouseClick(Form->FTitleBar, Qt::LeftButton, {}, TUpdaterTitlePanel::LogoRect(Form->FTitleBar->height()).center());
    EXPECT_TRUE(Form->PopupMenu1->isVisible());
    EXPECT_EQ(Form->miShow->text(), QStringLiteral("Hide"));
    Form->PopupMenu1->hide();

    // Hide minimises without hiding; after a menu refresh the same item reads Show, and triggering
    // it restores the window.
    Form->miShow->trigger();
    EXPECT_TRUE(Form->isMinimized());
    EXPECT_TRUE(Form->isVisible()) << "minimised, not hidden";
    RefreshTrayMenu(*Form);
    EXPECT_EQ(Form->miShow->text(), QStringLiteral("Show"));
    Form->miShow->trigger();
    EXPECT_FALSE(Form->isMinimized());
    EXPECT_TRUE(Form->isVisible());
}

// A start from the session's autostart shows no splash: the window waits minimised.
TEST_F(TrayAndClosingTest, AStartupLaunchWaitsMinimisedWithoutATray)
{
    // The --startup argument sets FStartInTray and leaves the window minimised; RestoreFromTray
    // clears the flag and shows the window normally.
    StartWindowCounted({QStringLiteral("--startup")});
    EXPECT_TRUE(Form->FStartInTray);
    EXPECT_TRUE(Form->isMinimized());
    RestoreFromTray(*Form);
    EXPECT_FALSE(Form->FStartInTray);
    EXPECT_FALSE(Form->isMinimized());
    EXPECT_TRUE(Form->isVisible());
}

}  // namespace
