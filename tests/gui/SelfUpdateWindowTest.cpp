/*
 * Runs the main window against a manifest that publishes a newer updater build, with or without a
 * helper, and drives the self-update panel this brings up. WhenPanel polls for the panel on a
 * timer while CheckForSelfUpdate runs, so the callback can inspect or answer the panel before that
 * call returns. Offers counts the log lines that record an offer. WorkFolder names the per-process
 * folder an update works in, which must be gone after a cancel or a failure. Message boxes are
 * collected by the fixture instead of being shown.
 */
#include "DesktopWindowFixture.h"
#include "TestFiles.h"
#include "selfupdate/SelfUpdateFolder.h"
#include "ui/SelfUpdatePanel.h"
#include "ui/TrayMenu.h"
#include "ui/UpdaterButton.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace {

// The window with a newer updater published: the panel, its answers and the switches that keep
// it away. Downloading in this process would end the test's own process once the helper starts,
// so consent is tested only where it fails; the whole update runs in SelfUpdateProcessTest.
class SelfUpdateWindowTest : public DesktopWindowFixture {
protected:
    void SetUp() override
    {
        DesktopWindowFixture::SetUp();
        // The installed build differs in content and size from the one PublishNewerUpdater
        // publishes, so the manifest lists a different updater.
        Install(QStringLiteral("QelbixNet Updater"), Content("running build", 60000));
    }
    // Publish returns the hash written into each entry. Without the helper entry, no offer is
    // made.
    void PublishNewerUpdater(bool withHelper = true)
    {
        const QByteArray build = Content("newer build", 80000);
        const QByteArray helper = Content("helper", 20000);
        QString entries = QStringLiteral("<File url=\"/updater/QelbixNet Updater\" size=\"%1\" hash=\"%2\"/>")
                              .arg(build.size())
                              .arg(Publish(QStringLiteral("/updater/QelbixNet Updater"), build));
        if (withHelper)
            entries += QStringLiteral("<File url=\"/updater/updater\" size=\"%1\" hash=\"%2\"/>")
                           .arg(helper.size())
                           .arg(Publish(QStringLiteral("/updater/updater"), helper));
        Publish(QStringLiteral("/updater.xml"), QStringLiteral("<?xml version=\"1.0\"?><Config><Updater>%1</Updater><Products/></Config>")
                                                    .arg(entries)
                                                    .toUtf8());
    }
    // Runs fn once the panel is up (bounded), with it.
    void WhenPanel(std::function<void(TSelfUpdatePanel* panel)> fn)
    {
        // Parented to the form, so it goes away with the form if the test ends first.
        auto* poll = new QTimer(Form.get());
        // Shared, because the lambda's captured copies cannot be changed, and the count must carry
        // from one poll to the next.
        auto tries = std::make_shared<int>(3000);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, tries, fn] {
            QWidget* panel = Form ? Form->findChild<QWidget*>(QStringLiteral("SelfUpdatePanel")) : nullptr;
            // Keeps polling while the panel is missing or hidden, until the tries run out.
            if ((!panel || !panel->isVisible()) && --*tries > 0)
                return;
            poll->stop();
            // Deleted later, because this code is still running inside the timer's own slot.
            poll->deleteLater();
            if (panel)
                fn(static_cast<TSelfUpdatePanel*>(panel));
        });
        poll->start(10);
    }
    // Lists the form's visible direct children by name and address. Comparing two lists then
    // proves the same widgets are back, not just widgets with the same names.
    QStringList VisibleControls() const
    {
        QStringList names;
        for (const QWidget* child : Form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isVisible())
                names << child->objectName() + u':' + QString::number(reinterpret_cast<quintptr>(child));
        }
        return names;
    }
    int Offers() const { return static_cast<int>(Log().count(QStringLiteral("self-update offered"))); }
    QString WorkFolder() const
    {
        // The folder name depends on this process's id, so each test process has its own.
        return CacheFolder() + QStringLiteral("/QelbixUpdater/") + TSelfUpdateFolder::Name(QCoreApplication::applicationPid());
    }
};

// The panel covers the client area with its parts where the layout puts them; Cancel gives back
// every control as it was, the automatic check that ran, and leaves no files.
TEST_F(SelfUpdateWindowTest, CancelGivesEveryControlBack)
{
    PublishNewerUpdater();
    // The skip switch keeps start-up from offering, so the only offer is the explicit check below.
    StartWindow({QStringLiteral("--skip-self-update")});
    EXPECT_EQ(Offers(), 0);
    ASSERT_TRUE(Form->Timer1->isActive());
    const QStringList before = VisibleControls();
    bool seen = false;
    WhenPanel([&](TSelfUpdatePanel* panel) {
        seen = true;
        EXPECT_TRUE(Form->FSelfUpdateActive);
        // The automatic check timer is stopped while the panel is up, and restarted after it
        // closes.
        EXPECT_FALSE(Form->Timer1->isActive());
        // The panel fills everything below the 36-pixel title bar: 616 - 36 = 580.
        EXPECT_EQ(panel->geometry(), QRect(0, 36, 680, 580));
        EXPECT_EQ(panel->Logo->geometry(), QRect(250, 60, 180, 180));
        EXPECT_EQ(panel->Title->geometry(), QRect(32, 255, 616, 42));
        EXPECT_EQ(panel->Message->geometry(), QRect(32, 305, 616, 48));
        EXPECT_EQ(panel->Status->geometry(), QRect(32, 442, 616, 30));
        EXPECT_EQ(panel->Progress->geometry(), QRect(48, 480, 584, 14));
        EXPECT_EQ(panel->Detail->geometry(), QRect(32, 504, 616, 46));
        EXPECT_EQ(panel->DownloadButton->geometry(), QRect(164, 365, 168, 42));
        EXPECT_EQ(panel->CancelButton->geometry(), QRect(348, 365, 168, 42));
        EXPECT_EQ(panel->Title->text(), QStringLiteral("Update available"));
        EXPECT_EQ(panel->Title->font().pointSize(), 22);
        EXPECT_TRUE(panel->Title->font().bold());
        EXPECT_EQ(panel->Message->text(), QStringLiteral("A new version of Qelbix updater is available. Want to update?"));
        EXPECT_FALSE(panel->Progress->isVisible());
        EXPECT_EQ(panel->Progress->maximum(), 1000);
        EXPECT_EQ(panel->CancelButton->shortcut(), QKeySequence(Qt::Key_Escape));
        EXPECT_TRUE(Form->FTitleBar->isVisible());
        EXPECT_EQ(VisibleControls().size(), 2) << "only the title bar and the panel";
        const QImage shot = Form->grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(20, 100)), QColor(36, 36, 36));
        panel->CancelButton->click();
    });
    // Returns only after the panel is gone, which is why the checks below see the restored window.
    CheckForSelfUpdate(*Form);
    EXPECT_TRUE(seen);
    EXPECT_EQ(VisibleControls(), before);
    EXPECT_FALSE(Form->FSelfUpdateActive);
    EXPECT_TRUE(Form->Timer1->isActive());
    EXPECT_EQ(Form->findChild<QWidget*>(QStringLiteral("SelfUpdatePanel")), nullptr);
    EXPECT_FALSE(QFileInfo::exists(WorkFolder()));
    // No request for the helper, so cancelling before downloading fetched nothing.
    EXPECT_TRUE(Server->RequestsFor(QStringLiteral("/updater/updater")).isEmpty());
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(Offers(), 1);
}

// Closing the window while the panel is up is a cancel, not a close; a download that fails ends
// in "Update failed" and the window comes back.
TEST_F(SelfUpdateWindowTest, ClosingCancelsAndAFailedDownloadIsShown)
{
    PublishNewerUpdater();
    StartWindow({QStringLiteral("--skip-self-update")});
    int closed = 0;
    Form->OnClosed = [&] { ++closed; };
    // Closing while the panel is up goes to the panel as a cancel, so OnClosed never runs.
    WhenPanel([&](TSelfUpdatePanel*) { Form->close(); });
    CheckForSelfUpdate(*Form);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->FSelfUpdateActive);

    const QStringList before = VisibleControls();
    TFaultRule missing;
    missing.Status = 404;
    // A 404 on both the primary and the mirror path, so the helper download fails whichever one is
    // tried.
    Server->SetRule({}, QStringLiteral("/updater/updater"), missing);
    Server->SetRule({}, QStringLiteral("/mirror/updater/updater"), missing);
    QString statusDuringDownload;
    WhenPanel([&](TSelfUpdatePanel* panel) {
        panel->DownloadButton->click();
        // Set right after the click. The failure box arrives later, and the handler reads the
        // panel title as it stands during the download.
        OnBox = [&, panel](const TMessageBoxRequest&) {
            statusDuringDownload = panel->Title->text();
            return mrOk;
        };
    });
    CheckForSelfUpdate(*Form);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("Update failed"));
    EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("HTTP 404"))) << Boxes[0].Text.toStdString();
    EXPECT_EQ(statusDuringDownload, QStringLiteral("Updating QelbixNet Updater"));
    // After the failure the window's controls are back, and the work folder is removed.
    EXPECT_EQ(VisibleControls(), before);
    EXPECT_FALSE(QFileInfo::exists(WorkFolder()));
}

// Nothing is offered when the manifest has no helper, and never at a start with the readiness or
// the skip switch; a tray start offers once, when the window is first opened.
TEST_F(SelfUpdateWindowTest, OnlyANormalStartOrTheFirstOpeningAfterATrayStartOffers)
{
    // Any offer is answered with cancel through the environment, so no case stops to wait for a
    // choice.
    ScopedEnvironment answer("QELBIX_TEST_SELF_UPDATE_CHOICE", "cancel");
    const struct {
        const char* Name;
        QStringList Arguments;
        bool Helper;
        int Offers;
    } cases[] = {
        {"a normal start", {}, true, 1},
        {"no helper in the manifest", {}, false, 0},
        {"the readiness switch", {QStringLiteral("--update-ready=Local\\Qelbix-Ready-{00000000-0000-0000-0000-000000000001}")}, true, 0},
        {"the skip switch", {QStringLiteral("--skip-self-update")}, true, 0},
        {"a tray start", {QStringLiteral("--startup")}, true, 0},
    };
    int offers = 0;
    // Each case publishes again and starts a fresh window. The change in the offer count is
    // compared with what is expected, and then the window is destroyed.
    for (const auto& c : cases) {
        PublishNewerUpdater(c.Helper);
        StartWindow(c.Arguments);
        EXPECT_EQ(Offers() - offers, c.Offers) << c.Name;
        EXPECT_TRUE(Boxes.isEmpty()) << c.Name;
        offers = Offers();
        if (c.Arguments == QStringList{QStringLiteral("--startup")}) {
            EXPECT_TRUE(Form->FPendingSelfUpdate);
            // A tray start keeps the offer pending. The first opening makes it, and later openings
            // do not.
            RestoreFromTray(*Form);
            EXPECT_EQ(Offers() - offers, 1) << "the first opening checks";
            RestoreFromTray(*Form);
            EXPECT_EQ(Offers() - offers, 1) << "only once";
            EXPECT_FALSE(Form->FPendingSelfUpdate);
        }
        offers = Offers();
        Form.reset();
    }
}

}  // namespace
