/*
 * Drives the link dialogs, the main window's buttons that open them, and the download-folder popup
 * through Qt Test, checking sizes, fonts, opened pages, placement and folder choice. The
 * dialog-only tests build TResourcesForm, TContactsForm and TBotKeysForm from the link table that
 * TestDeployment returns. The window tests start the main form through DesktopWindowFixture and
 * select Mistwood before they touch the popup. Expected pixel sizes depend on which of two known
 * screens the run uses, so ScreenOfThisRun picks the matching row of each table. A modal dialog is
 * handled by a callback that is registered with WhenModal before the click that opens it.
 */
#include "DesktopWindowFixture.h"
#include "TestFiles.h"
#include "UrlRecorder.h"
#include "shell/DeploymentConfig.h"
#include "shell/SettingKeys.h"
#include "ui/DownloadFolderPopup.h"
#include "ui/LinkDialogs.h"
#include "ui/UpdaterButton.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Product name the popup tests publish in the scripts manifest; PickMistwood finds it with
// IndexOf, so it must match the published name exactly.
const QString Mistwood = QStringLiteral("Mistwood - Herb gathering");

// The two screens these tests know: Qt's standard offscreen screen (800 x 800 at 96 DPI), and the
// narrow screen at 120 DPI of tests/data/narrow-screen-120dpi.json (400 x 700, ratio 1.25) that a
// second run of these tests uses.
enum TTestScreen { tsStandard, tsNarrow120, tsOther };

// Tells the two known screens apart by primary-screen size and device pixel ratio alone. Any other
// pair, such as 800 x 800 at ratio 1.25, gives tsOther, and the size tests then stop rather than
// guess their expectations.
TTestScreen ScreenOfThisRun()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen->geometry().size() == QSize(800, 800) && screen->devicePixelRatio() == 1.0)
        return tsStandard;
    if (screen->geometry().size() == QSize(400, 700) && screen->devicePixelRatio() == 1.25)
        return tsNarrow120;
    return tsOther;
}

TDeploymentConfig TestDeployment()
{
    TDeploymentConfig deployment;
    deployment.Links.insert(QStringLiteral("website"), QStringLiteral("http://site.test"));
    deployment.Links.insert(QStringLiteral("scripts-and-plugins"), QStringLiteral("http://store.test/plugins"));
    for (const char* role : {"discord", "teams", "telegram", "license-a", "license-b", "license-c", "license-d", "license-e"})
        deployment.Links.insert(QString::fromLatin1(role), QStringLiteral("https://pages.test/") + QLatin1String(role));
    return deployment;
}

// The dialogs' size in the screen's own pixels: at 96 DPI as laid out, at 120 DPI scaled by 1.25,
// the title bar's 36 pixels included.
TEST(LinkDialogTest, SizesFollowTheScreensDpi)
{
    const TDeploymentConfig deployment = TestDeployment();
    TResourcesForm resources(nullptr, deployment);
    TContactsForm contacts(nullptr, deployment);
    TBotKeysForm licenses(nullptr, deployment);
    // One row per known screen. At ratio 1.25, 460 x 318 becomes 575 x 398 (460 * 1.25 = 575, 318
    // * 1.25 = 397.5 rounded up) and the 36-pixel title bar becomes 45. Five buttons give 434 *
    // 1.25 = 542.5, rounded up to 543.
    const struct {
        TTestScreen Screen;
        QSize ThreeButtons;
        QSize FiveButtons;
    } rows[] = {
        {tsStandard, {460, 318 + 36}, {460, 434 + 36}},
        {tsNarrow120, {575, 398 + 45}, {575, 543 + 45}},
    };
    // The screen stays the same for the whole process, so the loop checks only the matching row
    // and skips the other one.
    const TTestScreen screen = ScreenOfThisRun();
    ASSERT_NE(screen, tsOther) << "run on the standard offscreen screen or on tests/data/narrow-screen-120dpi.json";
    for (const auto& row : rows) {
        if (row.Screen != screen)
            continue;
        EXPECT_EQ(resources.grab().size(), row.ThreeButtons);
        EXPECT_EQ(contacts.grab().size(), row.ThreeButtons);
        EXPECT_EQ(licenses.grab().size(), row.FiveButtons);
    }
    // In the layout's own pixels every button sits 58 apart below the title bar.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(licenses.Button(i)->geometry(), QRect(24, 36 + 122 + 58 * i, 412, 46)) << "button " << i;
    // The title label runs from x 82 to 436 (82 + 354), the same right edge as the buttons (24 +
    // 412), and it sits 18 below the title bar.
    EXPECT_EQ(licenses.findChild<QLabel*>(QStringLiteral("LinkDialogTitle"))->geometry(), QRect(82, 36 + 18, 354, 36));
}

// The title drops from 18 to 14 points once it is longer than 24 characters.
TEST(LinkDialogTest, LongTitlesGetTheSmallerFont)
{
    // Lengths on both sides of the limit: 24 characters keep 18 points and 25 switch to 14. A
    // short 5-character title shows nothing changes below the limit.
    const struct {
        int Length;
        int Points;
    } cases[] = {{24, 18}, {25, 14}, {5, 18}};
    for (const auto& c : cases) {
        // A fresh dialog for each case, so one title's font cannot carry over into the next case.
        QDialog dialog;
        BuildLinkDialog(&dialog, QString(c.Length, u'K'), QStringLiteral("subtitle"), 0, {new TUpdaterButton});
        const QLabel* title = dialog.findChild<QLabel*>(QStringLiteral("LinkDialogTitle"));
        EXPECT_EQ(title->font().pointSize(), c.Points) << c.Length << " characters";
        EXPECT_TRUE(title->font().bold());
        // The 202 + 36 for one button fits the sizes of the other test: each further button adds
        // 58, so three buttons give 202 + 2 * 58 = 318 and five give 202 + 4 * 58 = 434.
        EXPECT_EQ(dialog.size(), QSize(460, 202 + 36));
    }
}

// Every button opens its own page of the deployment; the close box opens nothing.
TEST(LinkDialogTest, EachButtonOpensItsOwnTarget)
{
    const TDeploymentConfig deployment = TestDeployment();
    // Declared before any click; its Opened list is compared below, in click order, with the pages
    // the buttons should reach.
    const TUrlRecorder browser;
    TResourcesForm resources(nullptr, deployment);
    TContactsForm contacts(nullptr, deployment);
    TBotKeysForm licenses(nullptr, deployment);
    EXPECT_EQ(resources.windowTitle(), QStringLiteral("Websites"));
    EXPECT_EQ(contacts.windowTitle(), QStringLiteral("Contacts"));
    EXPECT_EQ(licenses.windowTitle(), QStringLiteral("Kestrovane Bot Licenses"));
    // Clicks every button of resources, then contacts, then licenses. That order fixes the order
    // of the expected list, where the resource dialog's three buttons come first: the site root,
    // its installation-instructions page and its scripts page.
    for (TLinkDialog* dialog : std::initializer_list<TLinkDialog*>{&resources, &contacts, &licenses}) {
        for (int i = 0; i < dialog->ButtonCount(); ++i)
            QTest::mouseClick(dialog->Button(i), Qt::LeftButton);
    }
    // Shown first, so that isVisible returning false proves the close box hid it. The list
    // compared below also shows the close box added no page.
    resources.show();
    resources.findChild<QToolButton*>(QStringLiteral("TitleClose"))->click();
    EXPECT_FALSE(resources.isVisible());
    EXPECT_EQ(browser.Opened,
              (QStringList{"http://site.test", "http://site.test/bot/installation-instructions/", "http://site.test/scripts",
                           "https://pages.test/discord", "https://pages.test/teams", "https://pages.test/telegram",
                           "https://pages.test/license-a", "https://pages.test/license-b", "https://pages.test/license-c",
                           "https://pages.test/license-d", "https://pages.test/license-e"}));
    EXPECT_EQ(licenses.Button(4)->text(), QStringLiteral("Kestrovane Bot License E"));
    EXPECT_EQ(contacts.Button(2)->text(), QStringLiteral("Telegram"));
    // Out-of-range indices give empty strings: 3 for ContactLink, one past the three contact
    // buttons, and -1 for PaymentLink.
    EXPECT_TRUE(ContactLink(deployment, 3).isEmpty());
    EXPECT_TRUE(PaymentLink(deployment, -1).isEmpty());
}

// Fixture for the tests that open dialogs or the folder popup from a started main window.
class WindowDialogsTest : public DesktopWindowFixture {
protected:
    // Selects the product through the combo box's popup, as a user would: the popup is shown, the
    // index is set and the popup is hidden. If Mistwood is missing, the ASSERT fails the test and
    // returns from this helper before the combo box is touched.
    void PickMistwood()
    {
        const int index = Form->FState.Products.IndexOf(Mistwood);
        ASSERT_GE(index, 0);
        Form->cbSelectProduct->showPopup();
        Form->cbSelectProduct->setCurrentIndex(index);
        Form->cbSelectProduct->hidePopup();
    }
    // Looked up on each call rather than stored; the tests check it for nullptr before use.
    QWidget* Popup() const { return Form->FolderPopup().Popup(); }
};

// The window's buttons open the dialogs modally, centred on the window, and "Get scripts and
// plugins" its page.
TEST_F(WindowDialogsTest, TheWindowsButtonsOpenTheDialogsCentredOnIt)
{
    StartWindow();
    // Replaced after startup, so the window's buttons are checked against the test links; the
    // single plugins page expected below comes from this table.
    Form->FState.Deployment = TestDeployment();
    Form->move(40, 30);
    const TUrlRecorder browser;
    QTest::mouseClick(Form->btnInfo, Qt::LeftButton);
    EXPECT_EQ(browser.Opened, QStringList{"http://store.test/plugins"});

    const struct {
        TUpdaterButton* Button;
        const char* Dialog;
    } cases[] = {{Form->btnResource, "ResourcesForm"}, {Form->btnContacts, "ContactsForm"}, {Form->btnBotKeys, "BotKeysForm"}};
    for (const auto& c : cases) {
        QString shown;
        QPoint offset;
        // Registered before the click, because the click blocks in the dialog's modal loop. The
        // callback records the dialog's name and the offset of its centre from the window's
        // centre, then closes the dialog with its own close box so the click can return.
        WhenModal([&](QWidget* dialog) {
            shown = dialog->objectName();
            offset = dialog->frameGeometry().center() - Form->frameGeometry().center();
            EXPECT_EQ(dialog->parentWidget(), nullptr) << "a dialog without owner";
            dialog->findChild<QToolButton*>(QStringLiteral("TitleClose"))->click();
        });
        QTest::mouseClick(c.Button, Qt::LeftButton);
        EXPECT_EQ(shown, QString::fromLatin1(c.Dialog));
        // A combined x and y offset of at most 2 pixels counts as centred.
        EXPECT_LE(offset.manhattanLength(), 2) << c.Dialog << " is centred on the main window";
    }
    // Only btnInfo's plugins page is in the list; opening and closing the three dialogs added
    // nothing.
    EXPECT_EQ(browser.Opened.size(), 1) << "closing the dialogs opened nothing";
}

// Where the popup goes, in screen pixels.
TEST(DownloadFolderPopupPlacementTest, UnderTheArrowInsideTheWorkArea)
{
    // Each case gives the work area, the arrow's bottom-right corner, the arrow's top and the
    // popup height. In the first case the popup is 420 wide and its right edge meets the arrow's,
    // so x = 664 - 420 = 244, and its top is the arrow's bottom, 210.
    const struct {
        const char* Name;
        QRect WorkArea;
        QPoint ArrowBottomRight;
        int ArrowTop;
        int Height;
        QRect Expected;
    } cases[] = {
        {"under the arrow, right edges aligned", {0, 0, 800, 800}, {664, 210}, 178, 150, {244, 210, 420, 150}},
        {"a narrow screen gives its width", {0, 0, 400, 700}, {380, 210}, 178, 150, {0, 210, 400, 150}},
        {"kept inside on the right", {0, 0, 800, 800}, {900, 100}, 68, 150, {380, 100, 420, 150}},
        {"near the bottom it opens upward", {0, 0, 800, 600}, {664, 560}, 528, 150, {244, 378, 420, 150}},
        {"exactly fitting stays below", {0, 0, 800, 600}, {664, 450}, 418, 150, {244, 450, 420, 150}},
        {"never above the work area", {0, 100, 800, 200}, {664, 280}, 250, 190, {244, 100, 420, 190}},
        {"a second monitor", {1000, 0, 800, 800}, {1300, 50}, 18, 150, {1000, 50, 420, 150}},
    };
    // Near the bottom, 560 + 150 > 600, so the popup ends at the arrow's top: 528 - 150 = 378. At
    // 450, 450 + 150 = 600 fits exactly, so the popup stays below. In the short area (100 to 300),
    // 250 - 190 = 60 is raised to 100. The 400-wide area narrows the popup to 400 at x = -20,
    // clamped to 0. At 900 the popup is kept inside at 800 - 420 = 380, and on the second monitor
    // 1300 - 420 = 880 is clamped to 1000.
    for (const auto& c : cases)
        EXPECT_EQ(PlaceDownloadFolderPopup(c.WorkArea, c.ArrowBottomRight, c.ArrowTop, c.Height), c.Expected) << c.Name;
}

// The real popup: the folder under the arrow, the arrow toggles it, Escape closes it.
TEST_F(WindowDialogsTest, ThePopupShowsTheFolderAndTheArrowToggles)
{
    PublishScriptsManifest({ScriptProduct(Mistwood, {})});
    StartWindow();
    EXPECT_FALSE(Form->FOpenFolder->isEnabled()) << "no product selected";
    PickMistwood();
    // Records whether the automatic-check timer ran before the popup opened, so that closing the
    // popup can be checked to restore that state rather than a fixed one.
    const bool timerRan = Form->Timer1->isActive();
    QTest::mouseClick(Form->FOpenFolder, Qt::LeftButton);
    ASSERT_NE(Popup(), nullptr);
    EXPECT_TRUE(Popup()->isVisible());
    EXPECT_FALSE(Form->Timer1->isActive()) << "no automatic check while the popup is open";
    // The arrow's tag property is 1 while the popup is open and 0 after it closes, as the later
    // check shows.
    EXPECT_EQ(Form->FOpenFolder->property("tag").toInt(), 1);
    const TTestScreen screen = ScreenOfThisRun();
    ASSERT_NE(screen, tsOther);
    // 420 on the standard screen; on the narrow screen it is the 400-pixel width, as in the
    // placement table's narrow case.
    EXPECT_EQ(Popup()->width(), screen == tsStandard ? 420 : 400);
    // The path label shows the installation folder with a trailing slash.
    EXPECT_EQ(Popup()->findChild<QLabel*>(QStringLiteral("CurrentFolderPath"))->text(), InstallFolder() + u'/');
    EXPECT_EQ(Popup()->findChild<QLabel*>(QStringLiteral("CurrentFolderHeading"))->text(), QStringLiteral("Current download folder:"));

    QTest::mouseClick(Form->FOpenFolder, Qt::LeftButton);
    EXPECT_FALSE(Popup()->isVisible()) << "the arrow closes what it opened";
    EXPECT_EQ(Form->FOpenFolder->property("tag").toInt(), 0);
    EXPECT_EQ(Form->Timer1->isActive(), timerRan);

    QTest::mouseClick(Form->FOpenFolder, Qt::LeftButton);
    ASSERT_TRUE(Popup()->isVisible());
    QTest::keyClick(Popup(), Qt::Key_Escape);
    EXPECT_FALSE(Popup()->isVisible());

    // With the download flag set, the click must not open the popup; the flag is set only for the
    // duration of the click.
    Form->FDownloading = true;
    QTest::mouseClick(Form->FOpenFolder, Qt::LeftButton);
    Form->FDownloading = false;
    EXPECT_FALSE(Popup()->isVisible()) << "nothing opens while a download runs";
}

// Near the bottom of the screen the popup opens above the arrow.
TEST_F(WindowDialogsTest, ThePopupOpensUpwardNearTheBottom)
{
    PublishScriptsManifest({ScriptProduct(Mistwood, {})});
    StartWindow();
    PickMistwood();
    // The arrow's bottom 60 pixels above the bottom of the work area: too little room below.
    const QRect workArea = Form->screen()->availableGeometry();
    // The arrow's bottom edge in window coordinates, used to place the window so that this edge
    // lands 60 pixels above the work area's end.
    const int arrowBottom = Form->FOpenFolder->mapTo(Form.get(), QPoint(0, Form->FOpenFolder->height())).y();
    // bottom() is the last row, so bottom() + 1 is the first row outside the area. Subtracting 60
    // and the arrow's offset leaves 60 pixels below the arrow.
    Form->move(workArea.left(), workArea.bottom() + 1 - 60 - arrowBottom);
    QTest::mouseClick(Form->FOpenFolder, Qt::LeftButton);
    ASSERT_TRUE(Popup() && Popup()->isVisible());
    const QPoint arrowTop = Form->FOpenFolder->mapToGlobal(QPoint(0, 0));
    // Opening upward puts the popup's last row directly above the arrow: bottom() + 1 equals the
    // arrow's top y.
    EXPECT_EQ(Popup()->geometry().bottom() + 1, arrowTop.y());
}

// Copying the path shows the notice for 2000 ms, counted anew by a second click.
TEST_F(WindowDialogsTest, CopyingThePathRestartsTheNotice)
{
    PublishScriptsManifest({ScriptProduct(Mistwood, {})});
    StartWindow();
    PickMistwood();
    QTest::mouseClick(Form->FOpenFolder, Qt::LeftButton);
    ASSERT_TRUE(Popup() && Popup()->isVisible());
    auto* path = Popup()->findChild<QLabel*>(QStringLiteral("CurrentFolderPath"));
    auto* notice = Popup()->findChild<QLabel*>(QStringLiteral("CopyPathNotice"));
    auto* timer = Popup()->findChild<QTimer*>(QStringLiteral("CopyPathTimer"));
    ASSERT_TRUE(path && notice && timer);
    EXPECT_FALSE(notice->isVisible());

    QTest::mouseClick(path, Qt::LeftButton);
    // Clicking the path copies the same text the label shows: the installation folder plus a
    // slash.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), InstallFolder() + u'/');
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Copied to clipboard"));
    EXPECT_EQ(timer->interval(), CopyPathNoticeMs);
    // Half of the time has gone by the timer's own count; the second click starts it again.
    ASSERT_TRUE(PumpUntil([timer] { return timer->remainingTime() <= CopyPathNoticeMs / 2; }, 30000));
    EXPECT_TRUE(notice->isVisible());
    QTest::mouseClick(path, Qt::LeftButton);
    // After the second click more than half the interval remains again, which only a restart of
    // the timer gives.
    EXPECT_GT(timer->remainingTime(), CopyPathNoticeMs / 2);
    EXPECT_TRUE(notice->isVisible());
    // Waits up to 30 s for the notice to hide on its own; by then the timer must have stopped too.
    ASSERT_TRUE(PumpUntil([notice] { return !notice->isVisible(); }, 30000));
    EXPECT_FALSE(timer->isActive());
}

// The popup's button: a folder chosen in the picker is stored for the product and the product is
// checked in its new place; a cancelled picker changes nothing.
TEST_F(WindowDialogsTest, ChoosingAFolderStoresItAndChecksTheProductThere)
{
    // One 500-byte file is installed with the published bytes, so the updater's own folder is up
    // to date and the check lists no rows.
    const QList<TTestFile> files{{"herbs.db3", Content("herbs", 500)}};
    PublishScriptsManifest({ScriptProduct(Mistwood, files)});
    Install(QStringLiteral("herbs.db3"), files[0].Bytes);
    StartWindow();
    PickMistwood();
    ASSERT_EQ(Form->FState.Files.Count(), 0) << "up to date in the updater's folder";
    // A second, empty folder. The product's file is missing there, so checking the product in it
    // gives one row.
    const QString other = Local(QStringLiteral("games/mistwood"));
    ASSERT_TRUE(QDir().mkpath(other));

    QTest::mouseClick(Form->FOpenFolder, Qt::LeftButton);
    // The first picker is closed without a choice, so no folder is stored for mistwood.
    WhenModal([](QWidget* dialog) { dialog->close(); });
    Form->FolderPopup().ChooseDownloadFolder();
    EXPECT_TRUE(Form->FConfig->ReadString(QString::fromLatin1(SettingKeys::DownloadFoldersSection), QStringLiteral("mistwood"), {}).isEmpty());

    QTest::mouseClick(Form->FOpenFolder, Qt::LeftButton);
    QString title;
    // The picker callback fills the name field with the new folder and accepts, as a typed path
    // would, and records the title for the check below.
    WhenModal([&](QWidget* dialog) {
        auto* picker = static_cast<QFileDialog*>(dialog);
        title = picker->windowTitle();
        // The user types the folder's path into the picker's name field and accepts.
        picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(other);
        static_cast<QDialog*>(picker)->accept();
    });
    Form->FolderPopup().ChooseDownloadFolder();
    EXPECT_EQ(title, QStringLiteral("Specify download folder"));
    // Choosing a folder closes the popup.
    EXPECT_FALSE(Popup()->isVisible());
    EXPECT_EQ(QDir::cleanPath(Form->FConfig->ReadString(QString::fromLatin1(SettingKeys::DownloadFoldersSection), QStringLiteral("mistwood"), {})),
              QDir::cleanPath(other));
    // The new folder lacks herbs.db3, so the check run after the choice lists one row and reports
    // an update.
    EXPECT_EQ(Form->FState.Files.Count(), 1) << "checked again in the new folder, where the file is missing";
    EXPECT_EQ(Form->lblStatus->StatusText(), QStringLiteral("Status: update is available"));
}

}  // namespace
