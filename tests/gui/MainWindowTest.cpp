/*
 * Tests the main window built through its real start-up steps. The fixture writes an empty
 * catalogue into a temporary folder and serves it from a local update server. It points the server
 * table at that server's port, sends the settings variables to the scratch folder and waits for
 * the window to report that loading finished. Each test then adds products to the selector, picks
 * them through its popup, and checks geometry, pixel colours, translated texts, stored settings
 * and the busy rules that enable Refresh and the folder button. The tests in the second namespace
 * check the scaling and dialog helpers on bare widgets, without the fixture.
 */
#include "check/FileRows.h"
#include "shell/SettingKeys.h"
#include "shell/UiLanguages.h"
#include "ui/ConnectionFooter.h"
#include "ui/ErrorStatus.h"
#include "ui/MainWindowStartup.h"
#include "ui/ProductLogos.h"
#include "ui/frmMain.h"
#include "EventPumping.h"
#include "ScopedEnvironment.h"
#include "ScopedLanguage.h"
#include "ScopedServerTable.h"
#include "TestFiles.h"
#include "UpdateServer.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The real window, created through its start-up steps in a scratch folder, with a fixed server
// so that start-up probes nothing. A loopback server offers an empty catalogue.
class MainWindowTest : public TempFolderTest {
protected:
    // Order matters: the catalogue and server must exist before the server table names their port,
    // and the environment and settings file must be in place before the form is created and
    // started.
    void SetUp() override
    {
        // The base set-up runs first because Folder() and PathOf() below refer to its scratch
        // folder.
        TempFolderTest::SetUp();
        ASSERT_TRUE(FContent.isValid());
        // The root catalogue has an empty Products list, so start-up finds no products and the
        // selector keeps only its placeholder row.
        WriteBytes(FContent.filePath(QStringLiteral("updater.xml")), "<?xml version=\"1.0\"?><Config><Products/></Config>");
        QDir().mkpath(FContent.filePath(QStringLiteral("update/xbt")));
        // A second catalogue under update/xbt, also empty, so a request for it is answered rather
        // than failing.
        WriteBytes(FContent.filePath(QStringLiteral("update/xbt/updater.xml")), "<?xml version=\"1.0\"?><PROJECTS/>");
        FServer = std::make_unique<TUpdateServer>(FContent.path());
        QString error;
        // Port 0 lets the server take any free port; Port() reads the chosen one back. A failed
        // start ends set-up with the server's error text.
        ASSERT_TRUE(FServer->Start(0, &error)) << error.toStdString();
        // All four hosts are loopback addresses on the same port, so whichever server the window
        // uses, its requests reach this one.
        FTable = std::make_unique<ScopedServerTable>(
            TServerHosts{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")},
            FServer->Port());
        // Saved so TearDown can restore the working directory the window's start-up may change.
        FSavedCurrent = QDir::currentPath();
        // Both variables point at the scratch folder, so the settings file written below is the
        // one the window reads and writes.
        FLocalAppData.Set(Folder().toUtf8());
        FConfigHome.Set(Folder().toUtf8());
        QDir().mkpath(PathOf("Settings"));
        // Presets manual server selection and a stored language value of 9, which the start-up
        // test expects to come out as English.
        WriteBytes(PathOf("Settings/updaterConfig.xml"),
                   "<config><preferences><setting section=\"ServerSelection\" name=\"ManualServer\" value=\"1\"/>"
                   "<setting section=\"Interface\" name=\"Language\" value=\"9\"/></preferences></config>");
        Form = std::make_unique<TmainForm>();
        Startup = new TMainWindowStartup(*Form, {}, PathOf("QelbixNet Updater"));
        // The decode counter is process-wide, so the difference isolates what FormCreate and the
        // splash decode in this test.
        const int decodedBefore = DecodedLogoCount();
        Startup->FormCreate();
        Startup->ShowStartupSplash();
        LogosDecodedByStart = DecodedLogoCount() - decodedBefore;
        // Runs the event loop until start-up sets FStartupLoaded; set-up fails if PumpEventsUntil
        // returns false.
        ASSERT_TRUE(PumpEventsUntil([this] { return Form->FStartupLoaded; }));
    }
    // Undoes set-up in reverse: the form first, then the server table, then the server.
    void TearDown() override
    {
        Form.reset();
        FTable.reset();
        // A failed ASSERT in SetUp returns early, so the server may never have been created.
        if (FServer)
            FServer->Stop();
        QDir::setCurrent(FSavedCurrent);
    }
    // Adds one bot and two scripts. While the placeholder row is still first, they sit at indices
    // 1 to 3; after the first pick removes the placeholder, they move to 0 to 2. The folder button
    // is refreshed because the list changed.
    void AddProducts()
    {
        Form->cbSelectProduct->AddProduct(QStringLiteral("Kestrovan(en)"), ptBot);
        Form->cbSelectProduct->AddProduct(QStringLiteral("Mistwood - Herb gathering"), ptScript);
        Form->cbSelectProduct->AddProduct(QStringLiteral("Vyrd (East)"), ptScript);
        Form->UpdateFolderButton();
    }
    // Goes through the popup the way a user would, rather than only setting the index. This is the
    // path that fires the window's pick handling; reopening and closing on the current row fires
    // nothing.
    void Pick(int index)
    {
        Form->cbSelectProduct->showPopup();
        Form->cbSelectProduct->setCurrentIndex(index);
        Form->cbSelectProduct->hidePopup();
    }
    // Geometry is in the parent's coordinates, here the form's, so y values include the title bar.
    static QRect Place(const QWidget* widget) { return widget->geometry(); }

    std::unique_ptr<TmainForm> Form;
    // A plain pointer, never deleted in this fixture.
    TMainWindowStartup* Startup = nullptr;
    // Logos decoded during FormCreate and the splash, measured in SetUp.
    int LogosDecodedByStart = 0;

private:
    // Holds the catalogue the server serves; separate from the base class's scratch folder that
    // holds the settings.
    QTemporaryDir FContent;
    std::unique_ptr<TUpdateServer> FServer;
    std::unique_ptr<ScopedServerTable> FTable;
    QString FSavedCurrent;
    // These members are built before SetUp runs and destroyed after TearDown, so every test starts
    // in English and the environment variables are restored when the test ends.
    ScopedLanguage FLanguage{ulEnglish};
    ScopedEnvironment FLocalAppData{"LOCALAPPDATA"};
    ScopedEnvironment FConfigHome{"XDG_CONFIG_HOME"};
};

TEST_F(MainWindowTest, ControlsSitWhereTheLayoutPutsThemBelowTheTitleBar)
{
    // 680 by 616 overall; the title bar takes the top 36 pixels, so every y below includes it.
    EXPECT_EQ(Form->size(), QSize(680, 616));
    ASSERT_NE(Form->FTitleBar, nullptr);
    EXPECT_EQ(Place(Form->FTitleBar), QRect(0, 0, 680, 36));
    const struct {
        const QWidget* Control;
        QRect Expected;
    } cases[] = {
        {Form->cbSelectProduct, {18, 134, 644, 34}}, {Form->btnCheck, {318, 174, 168, 32}},
        {Form->btnLoad, {496, 174, 138, 32}},        {Form->FOpenFolder, {634, 174, 30, 32}},
        {Form->btnInfo, {318, 216, 346, 32}},        {Form->btnResource, {318, 258, 168, 32}},
        {Form->btnContacts, {496, 258, 168, 32}},    {Form->btnBotKeys, {318, 300, 346, 32}},
        {Form->btnLanguage, {604, 46, 58, 28}},      {Form->memFiles, {18, 198, 284, 322}},
        {Form->memInfo, {318, 356, 344, 164}},       {Form->lblStatus, {18, 542, 580, 32}},
        {Form->Footer()->Label(), {619, 542, 40, 32}},
        {Form->FHeaderTitle, {76, 47, 530, 36}},     {Form->FTopRule, {18, 122, 644, 1}},
        {Form->FBottomRule, {18, 533, 644, 1}},      {Form->ProgressBarTotal, {18, 581, 644, 10}},
    };
    // The object name in the failure message tells which control is misplaced.
    for (const auto& c : cases)
        EXPECT_EQ(Place(c.Control), c.Expected) << c.Control->objectName().toStdString();
}

TEST_F(MainWindowTest, StartsInEnglishWithRefreshForAnEmptyProductList)
{
    EXPECT_EQ(CurrentLanguage(), ulEnglish) << "a stored language of 9 becomes English";
    // With an empty catalogue the only row is the placeholder, whose tag is -1.
    EXPECT_EQ(Form->cbSelectProduct->count(), 1);
    EXPECT_EQ(Form->cbSelectProduct->TagAt(0), -1);
    // An empty product list turns the check button into Refresh, kept enabled so the list can be
    // fetched again.
    EXPECT_EQ(Form->btnCheck->text(), QStringLiteral("Refresh"));
    EXPECT_TRUE(Form->btnCheck->isEnabled());
    EXPECT_FALSE(Form->btnLoad->isEnabled());
    EXPECT_FALSE(Form->FOpenFolder->isEnabled());
    EXPECT_EQ(Form->lblStatus->StatusText(), QStringLiteral("Status: select product / script"));
    // By the time loading has finished, the splash is gone and the window is shown.
    EXPECT_EQ(Form->StartupSplash(), nullptr);
    EXPECT_TRUE(Form->isVisible());
}

// The product logos are decoded when a row or the header first shows them, not before the window
// maps: the start decodes at most the main logo (none when an earlier test in this process did).
TEST_F(MainWindowTest, StartDecodesOnlyTheLogoItShows)
{
    // At most one, because the main logo may already be in the process-wide cache from an earlier
    // test.
    EXPECT_LE(LogosDecodedByStart, 1);
    AddProducts();
    // Index 2 is the second added product, since the placeholder is still first; its row logo is
    // decoded only now.
    Pick(2);
    EXPECT_EQ(SelectorRowLogo(QStringLiteral("Mistwood - Herb gathering"), ptScript),
              LoadLogoPng(QStringLiteral("MISTWOOD_LOGO")));
}

TEST_F(MainWindowTest, PickingAProductSetsTheHeaderBundleBoxAndButtons)
{
    AddProducts();
    EXPECT_EQ(Form->btnCheck->text(), QStringLiteral("Check"));
    QStringList picked;
    // Records each pick's text, so the test can check both order and count.
    Form->OnProductPicked = [&](const QString& text, TProductTag) { picked << text; };

    Pick(2);
    // For a script, the header splits the list text at " - " into title and subtitle.
    EXPECT_EQ(Form->FHeaderTitle->text(), QStringLiteral("Mistwood"));
    EXPECT_EQ(Form->FHeaderSubtitle->text(), QStringLiteral("Herb gathering"));
    EXPECT_TRUE(Form->FBundleCheck->isVisible());
    EXPECT_TRUE(Form->FOpenFolder->isEnabled());
    // The first pick removes the placeholder, so row 0 now holds the first added product.
    EXPECT_EQ(Form->cbSelectProduct->TagAt(0), 1) << "the placeholder is gone";
    // The folder key is the lower-cased part of the name before the dash.
    EXPECT_EQ(Form->ProductFolderKey(), QStringLiteral("mistwood"));

    Pick(0);
    // The bot's header texts come from elsewhere than its list text, which has no dash to split.
    EXPECT_EQ(Form->FHeaderTitle->text(), QStringLiteral("Kestrovane Bot"));
    EXPECT_EQ(Form->FHeaderSubtitle->text(), QStringLiteral("Main files and English database"));
    EXPECT_FALSE(Form->FBundleCheck->isVisible()) << "the bot has no full ZIP";

    // With the placeholder gone, index 2 is now the third added product; a name without a dash
    // splits at the space.
    Pick(2);
    EXPECT_EQ(Form->FHeaderTitle->text(), QStringLiteral("Vyrd"));
    EXPECT_EQ(Form->FHeaderSubtitle->text(), QStringLiteral("(East)"));
    EXPECT_EQ(picked, (QStringList{"Mistwood - Herb gathering", "Kestrovan(en)", "Vyrd (East)"}));

    const QString before = Form->cbSelectProduct->currentText();
    // Reopening and closing the popup on the current row must neither fire the hook nor change the
    // text.
    Pick(Form->cbSelectProduct->currentIndex());
    EXPECT_EQ(picked.size(), 3) << "closing on the same product starts nothing";
    EXPECT_EQ(Form->cbSelectProduct->currentText(), before);
}

TEST_F(MainWindowTest, BundlePreferenceIsStoredPerProductButNotWhenLoading)
{
    AddProducts();
    Pick(2);
    const QString file = PathOf("Settings/updaterConfig.xml");
    // Picking sets the bundle box from the stored preference without writing it back.
    EXPECT_FALSE(ReadBytes(file).contains("FullZipProducts")) << "loading the box writes nothing";
    // Clicks near the left edge, on the box's indicator, to untick it as a user would.
    QTest::mouseClick(Form->FBundleCheck, Qt::LeftButton, {}, QPoint(8, Form->FBundleCheck->height() / 2));
    EXPECT_FALSE(Form->FBundleCheck->isChecked());
    // Read with a default of true, so false proves the value was written under the picked
    // product's folder key.
    EXPECT_FALSE(Form->FConfig->ReadBool("FullZipProducts", "mistwood", true));
}

TEST_F(MainWindowTest, ErrorStatusIsRedWithAdviceUntilTheTextChanges)
{
    // An error without details gets the server advice appended, turns the text red and puts the
    // advice in the hint.
    ShowErrorStatus(*Form, QStringLiteral("Status: error while checking for updates (Server 1: HTTP 404)"), QString());
    EXPECT_TRUE(Form->lblStatus->StatusText().endsWith(QStringLiteral(" Try another server: tray > Change server.")));
    EXPECT_EQ(Form->lblStatus->TextColor(), QColor(255, 85, 85));
    EXPECT_TRUE(Form->lblStatus->Hint().contains(QStringLiteral("\r\n\r\nRight-click the updater tray icon, open Change server")));
    // An error marks the product list for refreshing, which turns the check button into Refresh.
    EXPECT_TRUE(Form->FProductRefreshNeeded);
    EXPECT_EQ(Form->btnCheck->text(), QStringLiteral("Refresh"));

    // The prefix check ignores case, and given details, the hint is the text, a blank line, then
    // the details.
    ShowErrorStatus(*Form, QStringLiteral("status: disk full"), QStringLiteral("details"));
    EXPECT_EQ(Form->lblStatus->StatusText(), QStringLiteral("status: disk full")) << "no second prefix";
    EXPECT_EQ(Form->lblStatus->Hint(), QStringLiteral("status: disk full\r\n\r\ndetails"));
    // A message without the prefix gets the current language's prefix added.
    ShowErrorStatus(*Form, QStringLiteral("Disk full"), QString());
    EXPECT_EQ(Form->lblStatus->StatusText(), QStringLiteral("Status: Disk full"));
    {
        // The prefix is the language's own, and a message that brings it gets no second one.
        ScopedLanguage greek(ulGreek);
        ShowErrorStatus(*Form, QStringLiteral("Disk full"), QString());
        EXPECT_EQ(Form->lblStatus->StatusText(), QStringLiteral("Κατάσταση: Disk full"));
        // Nested scopes end in reverse order, so English is back for the code after the block.
        ScopedLanguage chinese(ulChinese);
        // Translated in the current language, the message already carries that language's prefix,
        // so nothing is added.
        ShowErrorStatus(*Form, Translate(QStringLiteral("Status: error while checking for updates")), QStringLiteral("details"));
        EXPECT_EQ(Form->lblStatus->StatusText(), QStringLiteral("状态：检查更新时出错"));
    }

    // Products are added so that, once the error is cleared, the button can go back to Check.
    AddProducts();
    // Any new status text drops the error look: normal colour, empty hint, no pending refresh.
    Form->lblStatus->SetStatusText(QStringLiteral("Status: update is available"));
    EXPECT_EQ(Form->lblStatus->TextColor(), QColor(180, 187, 198));
    EXPECT_TRUE(Form->lblStatus->Hint().isEmpty());
    EXPECT_FALSE(Form->FProductRefreshNeeded);
    EXPECT_EQ(Form->btnCheck->text(), QStringLiteral("Check"));
}

TEST_F(MainWindowTest, DrawsTheDarkWindowWithItsRulesAndLogo)
{
    // Renders the whole form off screen, so pixels are read without showing anything on the
    // desktop.
    const QImage shot = Form->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(300, 100)), QColor(36, 36, 36)) << "window background";
    // y 122 and 533 are the top and bottom rules placed by the layout test above.
    EXPECT_EQ(QColor(shot.pixel(300, 122)), QColor(231, 116, 24)) << "the orange rule under the header";
    EXPECT_EQ(QColor(shot.pixel(300, 533)), QColor(56, 59, 66)) << "the rule above the status line";
    EXPECT_EQ(QColor(shot.pixel(100, 400)), QColor(26, 26, 26)) << "the file list";
    const QRect logo = Form->FHeaderLogo->geometry();
    // Counts pixels in the logo rectangle that differ from the window background.
    int opaque = 0;
    for (int y = logo.top(); y <= logo.bottom(); ++y)
        for (int x = logo.left(); x <= logo.right(); ++x)
            opaque += QColor(shot.pixel(x, y)) != QColor(36, 36, 36) ? 1 : 0;
    // More than a fifth of the rectangle must differ, so an empty or missing logo fails.
    EXPECT_GT(opaque, logo.width() * logo.height() / 5) << "the header logo is drawn";
}

TEST_F(MainWindowTest, LanguageSwitchTranslatesAndIsStored)
{
    AddProducts();
    Pick(2);
    // Picking a product first puts its texts on screen, so a switch must retranslate those as
    // well.
    Form->ChooseLanguage(ulKorean);
    // The stored language value for Korean is 4.
    EXPECT_EQ(Form->FConfig->ReadInteger("Interface", "Language", 0), 4);
    EXPECT_EQ(Form->btnInfo->text(), TranslateTo(ulKorean, QStringLiteral("Get scripts and plugins")));
    EXPECT_EQ(Form->FBundleCheck->text(), QStringLiteral("전체 ZIP (모든 파일)"));
    EXPECT_EQ(Form->lblStatus->StatusText(), QStringLiteral("상태: 제품 / 스크립트 선택"));
    // The language button's tool tip names the chosen language.
    EXPECT_EQ(Form->btnLanguage->toolTip(), QStringLiteral("Korean (KR)"));
    EXPECT_EQ(Form->btnCheck->text(), QStringLiteral("확인"));
}

TEST_F(MainWindowTest, DateLineWrapsAndPushesTheFileListDown)
{
    // A date of only spaces counts as none: the line hides and the file list stays at its layout
    // position of 198.
    Form->SetProductUpdateDate(QStringLiteral("   "));
    EXPECT_FALSE(Form->FUpdateDate->isVisible());
    EXPECT_EQ(Form->memFiles->y(), 198);
    Form->SetProductUpdateDate(QStringLiteral("2026-12-01 10:00"));
    const int oneLine = Form->memFiles->y();
    // One date line pushes the list to 5 pixels below it.
    EXPECT_EQ(oneLine, Form->FUpdateDate->y() + Form->FUpdateDate->height() + 5);
    Form->SetProductUpdateDate(QString(30, u'x') + QStringLiteral(" and a long text that needs several lines to fit"));
    EXPECT_GT(Form->memFiles->y(), oneLine);
    // 198 plus 322 is 520, the same bottom as in the layout, so a longer date shrinks the list
    // from the top instead of moving its bottom.
    EXPECT_EQ(Form->memFiles->geometry().bottom() + 1, 484 + 36);
}

TEST_F(MainWindowTest, FileRowsSortByKindThenNameAndKeepTheirSizesAndSelection)
{
    // The rows model is shared with memFiles, so sorting must move sizes, ticks and the list's
    // selection together.
    TFileRowsModel& rows = Form->FState.Files;
    QList<TFileRow> added;
    for (const char* name : {"b.txt", "A.dll", "c.bin", "a.db3", "B.TXT"})
        added.append({QString::fromLatin1(name), QString(), QString::fromLatin1(name) != QLatin1String("a.db3"), 3, 0});
    rows.AppendRows(added);
    // Sizes 1 to 5 follow the added order. After sorting, c.bin takes 3, A.dll 2, a.db3 4, b.txt 1
    // and B.TXT 5.
    rows.SetFileSizes(QStringList{"1", "2", "3", "4", "5"});
    Form->memFiles->setCurrentRow(1);
    rows.SortFileRows();
    QStringList names;
    for (int i = 0; i < Form->memFiles->count(); ++i)
        names << rows.Name(i);
    // Sorted by extension rank first, then by name. The two names equal but for case keep their
    // added order.
    EXPECT_EQ(names, (QStringList{"c.bin", "A.dll", "a.db3", "b.txt", "B.TXT"}));
    EXPECT_EQ(rows.FileSizes(), (QStringList{"3", "2", "4", "1", "5"}));
    // A.dll was row 1 before the sort and is row 1 after it, so the selection is tracked.
    EXPECT_EQ(Form->memFiles->currentRow(), 1) << "A.dll stays selected";
    // Row 2 is now a.db3, and its untick moved with it.
    EXPECT_FALSE(rows.Ticked(2));

    rows.Clear();
    rows.AppendRows({{QStringLiteral("z.txt"), QString(), true, 3, 0}, {QStringLiteral("a.txt"), QString(), true, 3, 0}});
    // One size for two rows: the sort leaves a size list that does not match the row count as it
    // is.
    rows.SetFileSizes(QStringList{"9"});
    Form->memFiles->setCurrentRow(-1);
    rows.SortFileRows();
    EXPECT_EQ(rows.Name(0), QStringLiteral("a.txt"));
    EXPECT_EQ(rows.FileSizes(), QStringList{"9"}) << "a shorter size list stays untouched";
    EXPECT_EQ(Form->memFiles->currentRow(), -1) << "no selection, none afterwards";
    EXPECT_EQ(ExtensionRank(QStringLiteral("X.BIN")), 0);
    // Only the last path part counts. readme has no extension and gets rank 3, though a folder
    // name contains a dot.
    EXPECT_EQ(ExtensionRank(QStringLiteral("dir.dll/readme")), 3);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, HeaderBandDragsTheWindowButNotTheLanguageButton)
{
    // The band from y 36 up to 121 drags. The title bar above it and the rule at 122 do not.
    EXPECT_FALSE(Form->IsHeaderDragPoint({300, 20})) << "the title bar is its own";
    EXPECT_TRUE(Form->IsHeaderDragPoint({300, 36}));
    EXPECT_TRUE(Form->IsHeaderDragPoint({300, 121}));
    EXPECT_FALSE(Form->IsHeaderDragPoint({300, 122}));
    // A control inside the band, such as the language button, keeps its own clicks.
    EXPECT_FALSE(Form->IsHeaderDragPoint(Form->btnLanguage->geometry().center()));
    Form->SetControlsEnabled(false);
    Form->setEnabled(false);
    // A disabled window cannot be dragged.
    EXPECT_FALSE(Form->IsHeaderDragPoint({300, 60}));
}

TEST_F(MainWindowTest, TickingRowsKeepsTheIgnoreListAndTheDownloadButton)
{
    AddProducts();
    Pick(2);
    // Two ticked rows added after the pick, so the ignore list belongs to the picked product.
    Form->FState.Files.AppendRows({{QStringLiteral("a.dll"), QStringLiteral("10"), true, 3, 0},
                                   {QStringLiteral("b.dll"), QStringLiteral("20"), true, 3, 0}});
    // Clicks the centre of a row's tick box in the viewport, the way a user toggles it.
    const auto clickTick = [&](int row) {
        QTest::mouseClick(Form->memFiles->viewport(), Qt::LeftButton, {}, Form->memFiles->TickBoxRect(row).center());
    };
    clickTick(0);
    EXPECT_FALSE(Form->FState.Files.Ticked(0));
    QStringList ignored;
    // The ignore list is stored per language and product text, and holds the unticked files.
    Form->FConfig->FilesToIgnore("en", "Mistwood - Herb gathering", ignored);
    EXPECT_EQ(ignored, QStringList{"a.dll"});
    EXPECT_TRUE(Form->btnLoad->isEnabled());
    clickTick(1);
    // With every row unticked, there is nothing to download.
    EXPECT_FALSE(Form->btnLoad->isEnabled());
    clickTick(0);
    Form->FConfig->FilesToIgnore("en", "Mistwood - Herb gathering", ignored);
    // Re-ticking a.dll takes it off the list, leaving only b.dll.
    EXPECT_EQ(ignored, QStringList{"b.dll"});
    EXPECT_TRUE(Form->btnLoad->isEnabled());
}

TEST_F(MainWindowTest, BusyWorkflowsDisableRefreshAndTheFolderButton)
{
    AddProducts();
    Pick(2);
    // Forced on, so the button reads Refresh in every case and only its enabled state varies.
    Form->FProductRefreshNeeded = true;
    const struct {
        const char* Name;
        // A pointer to one of the form's flags, so each case can switch its own workflow on.
        bool TmainForm::*Flag;
        bool Busy;
        bool Refresh;
        bool Folder;
    } cases[] = {
        {"nothing runs", nullptr, false, true, true},
        {"downloading", &TmainForm::FDownloading, true, false, false},
        {"self-update", &TmainForm::FSelfUpdateActive, true, false, false},
        {"shutting down", &TmainForm::FShuttingDown, false, false, true},
    };
    // Each case sets its flag and clears it again, so the cases run alone. Shutting down is not
    // busy, yet it still disables Refresh.
    for (const auto& c : cases) {
        if (c.Flag)
            Form.get()->*c.Flag = true;
        Form->UpdateFolderButton();
        EXPECT_EQ(Form->WorkflowBusy(), c.Busy) << c.Name;
        EXPECT_EQ(Form->btnCheck->text(), QStringLiteral("Refresh")) << c.Name;
        EXPECT_EQ(Form->btnCheck->isEnabled(), c.Refresh) << c.Name;
        EXPECT_EQ(Form->FOpenFolder->isEnabled(), c.Folder) << c.Name;
        if (c.Flag)
            Form.get()->*c.Flag = false;
    }
}

// The window's one manifest fetcher: its guard is the window's busy state while it waits, and its
// failures reach the status line.
TEST_F(MainWindowTest, AManifestFetchIsABusyWorkflowAndItsFailureIsShown)
{
    const QByteArray manifest = "<?xml version=\"1.0\"?><Config><Products/></Config>";
    QTemporaryDir content;
    ASSERT_TRUE(content.isValid());
    WriteBytes(content.filePath(QStringLiteral("updater.xml")), manifest);
    // A second server on its own port. The table below points every host at it for this test, and
    // its scope restores the fixture's table at the end.
    TUpdateServer server(content.path());
    QString error;
    ASSERT_TRUE(server.Start(0, &error)) << error.toStdString();
    const QString host = QStringLiteral("127.0.0.1");
    ScopedServerTable table({host, QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")},
                            server.Port());
    AddProducts();
    Pick(2);
    Form->FState.Manifests.Clear();  // the pick's check read the fixture's catalogue
    TFaultRule held;
    held.Held = true;  // the answer waits for the event below, so that event runs during the fetch
    server.SetRule({}, QStringLiteral("/updater.xml"), held);

    bool ranDuringFetch = false;
    // A zero-delay timer fires only once the event loop runs. It firing inside the fetch shows
    // that FetchManifest turns the loop while it waits.
    QTimer::singleShot(0, Form.get(), [&] {
        ranDuringFetch = true;
        EXPECT_TRUE(Form->FetchingManifest());
        EXPECT_TRUE(Form->WorkflowBusy());
        Form->UpdateFolderButton();
        EXPECT_FALSE(Form->FOpenFolder->isEnabled());
        // A second fetch during the first returns an empty string at once.
        EXPECT_EQ(Form->FState.Manifests.FetchManifest(host, QStringLiteral("/updater.xml")), QString()) << "one fetch at a time";
        // Lets the held answer go, so the outer fetch can finish.
        server.ReleaseHeld();
    });
    EXPECT_EQ(Form->FState.Manifests.FetchManifest(host, QStringLiteral("/updater.xml")), QString::fromUtf8(manifest));
    EXPECT_TRUE(ranDuringFetch);
    // Once the fetch has returned, the window is no longer busy and the folder button comes back.
    EXPECT_FALSE(Form->WorkflowBusy());
    Form->UpdateFolderButton();
    EXPECT_TRUE(Form->FOpenFolder->isEnabled());

    // A missing file gets a 404. The fetch returns empty and the error status names the first
    // server, with the advice and the red colour.
    EXPECT_EQ(Form->FState.Manifests.FetchManifest(host, QStringLiteral("/missing.xml")), QString());
    EXPECT_EQ(Form->lblStatus->StatusText(),
              QStringLiteral("Status: error while checking for updates (Server 1: HTTP 404) Try another server: tray > Change server."));
    EXPECT_EQ(Form->lblStatus->TextColor(), QColor(255, 85, 85));
}

TEST(ScaleChildrenTest, MultipliesThenDivides)
{
    QWidget form;
    QWidget child(&form);
    child.setGeometry(18, 86, 644, 1);
    // At 96 the factor is 1, so nothing moves.
    ScaleChildren(&form, 96);
    EXPECT_EQ(child.geometry(), QRect(18, 86, 644, 1));
    ScaleChildren(&form, 144);
    // Each value is multiplied by 144, then divided by 96: 18 gives 27, 86 gives 129, 644 gives
    // 966. The height 1 gives 144/96, which integer division turns back into 1.
    EXPECT_EQ(child.geometry(), QRect(27, 129, 966, 1));
}

TEST(FinishDialogTest, BorderedDialogGetsTheTitleBarAndPopupsDoNot)
{
    QWidget dialog(nullptr, Qt::Dialog);
    dialog.resize(300, 200);
    QWidget content(&dialog);
    content.setGeometry(10, 10, 50, 20);
    // A bordered dialog grows by the 36-pixel title bar, and its content moves down by the same
    // amount.
    FinishDialog(&dialog);
    EXPECT_EQ(dialog.size(), QSize(300, 236));
    EXPECT_EQ(content.geometry(), QRect(10, 46, 50, 20));

    QWidget popup(nullptr, Qt::Popup);
    popup.resize(100, 50);
    // A popup gets no title bar, so its size stays.
    FinishDialog(&popup);
    EXPECT_EQ(popup.size(), QSize(100, 50));
}

}  // namespace
