// The window and the headless program on one installation: one workflow at a time between them,
// and one settings file whose changes each sees.
#include "HeadlessRun.h"
#include "ScopedEnvironment.h"
#include "ScopedLanguage.h"
#include "TestFiles.h"
#include "WorkflowFixture.h"
#include "shell/LocalSettingsUnit.h"
#include "ui/MainWindowStartup.h"
#include "ui/MessageBoxes.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {

// Used by every test here, both as the window's list entry and as the argument passed to the
// headless program.
const QString Mistwood = QStringLiteral("Mistwood - Herb gathering");
// The exact words both sides use when another updater holds the installation. The tests compare
// the window's message box, its status line and the program's standard error with them.
const QString Busy = QStringLiteral("Another updater is working on this installation.");

class HeadlessWindowTest : public WorkflowFixture {
protected:
    // Points XDG_CONFIG_HOME at a folder inside the test, writes a settings file that selects a
    // manual server, installs the headless program against the test server and publishes a
    // three-file product. The working directory is saved so TearDown can restore it.
    void SetUp() override
    {
        WorkflowFixture::SetUp();
        FSavedCurrent = QDir::currentPath();
        FConfigHome.Set(Local(QStringLiteral("config")).toUtf8());
        WriteBytes(SettingsFile(), "<config><products/><preferences>"
                                   "<setting section=\"ServerSelection\" name=\"ManualServer\" value=\"1\"/>"
                                   "</preferences></config>");
        ASSERT_NO_FATAL_FAILURE(InstallHeadlessProgram(InstallFolder(), Server->Port()));
        // Three outdated files of a product without a full ZIP, so that Download fetches files.
        PublishBotManifest({});
        PublishScriptsManifest({ScriptProduct(Mistwood, {{"a.dll", Content("a", 200000)}, {"b.db3", Content("b", 2000)},
                                                         {"c.txt", Content("c", 2000)}})});
        // Written after the file exists, into the same settings file that both the window and the
        // program read.
        TLocalSettings(SettingsFile()).WriteBool("FullZipProducts", "mistwood", false);
    }
    void TearDown() override
    {
        // The window is destroyed before the working directory is restored and before the base
        // fixture tears down.
        Form.reset();
        QDir::setCurrent(FSavedCurrent);
        WorkflowFixture::TearDown();
    }

    // Runs startup in order, FormCreate and then the splash, and pumps events for up to 30 s until
    // loading has finished. It then wraps the status label's callback: the window's own handler
    // runs first, then OnStatus if a test has set one, so a test can react to each status text
    // without replacing the window's handling.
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
        const std::function<void(const QString&)> window = Form->lblStatus->OnTextChanged;
        Form->lblStatus->OnTextChanged = [this, window](const QString& text) {
            window(text);
            if (OnStatus)
                OnStatus(text);
        };
    }
    void Pick(const QString& text)
    {
        const int index = Form->FState.Products.IndexOf(text);
        ASSERT_GE(index, 0) << text.toStdString();
        Form->cbSelectProduct->showPopup();
        Form->cbSelectProduct->setCurrentIndex(index);
        Form->cbSelectProduct->hidePopup();
    }
    void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Clicks the centre of the row's tick box inside the file list's viewport, as a user would to
    // untick it.
    void ClickTick(int row)
    {
        QTest::mouseClick(Form->memFiles->viewport(), Qt::LeftButton, {}, Form->memFiles->TickBoxRect(row).center());
    }
    // Names of the ticked rows, in list order.
    QStringList TickedRows() const
    {
        QStringList names;
        for (int row = 0; row < Form->FState.Files.Count(); ++row) {
            if (Form->FState.Files.Ticked(row))
                names << Form->FState.Files.Name(row);
        }
        return names;
    }
    THeadlessRun Run(const QStringList& arguments) const { return RunHeadless(InstallFolder(), arguments); }

    std::unique_ptr<TmainForm> Form;
    TMainWindowStartup* Startup = nullptr;
    std::function<void(const QString&)> OnStatus;
    QList<TMessageBoxRequest> Boxes;
    // Records every message box instead of showing it and answers mrOk, so tests never block and
    // can count the boxes.
    TScopedMessageBoxHook BoxHook{[this](const TMessageBoxRequest& request) {
        Boxes << request;
        return mrOk;
    }};

private:
    QString FSavedCurrent;
    ScopedLanguage FLanguage{ulEnglish};
    ScopedEnvironment FConfigHome{"XDG_CONFIG_HOME"};
};

// The program's ignore list is the window's and the other way round: a file the program ignores
// comes unticked in the window's next check, a row the window unticks is ignored by the program,
// and neither change wipes out the other.
TEST_F(HeadlessWindowTest, WindowAndProgramShareTheIgnoreList)
{
    StartWindow();
    // The program ignores a.dll before the window checks anything; exit code 0 means success, and
    // stderr is printed on failure.
    const THeadlessRun ignore = Run({"ignore", Mistwood, "a.dll"});
    ASSERT_EQ(ignore.ExitCode, 0) << ignore.Err.constData();

    Pick(Mistwood);
    EXPECT_EQ(Form->FState.Files.Count(), 3);
    EXPECT_EQ(TickedRows(), (QStringList{"b.db3", "c.txt"})) << "a.dll is ignored";

    ClickTick(Form->FState.Files.IndexOf(QStringLiteral("c.txt")));
    EXPECT_EQ(TickedRows(), QStringList{"b.db3"});
    // Exit code 10 goes with an available update; the last test pairs it with the result
    // update-available.
    const THeadlessRun check = Run({"check", Mistwood, "--json"});
    EXPECT_EQ(check.ExitCode, 10);
    QStringList ignored;
    for (const QJsonValue& file : check.Summary().value(QStringLiteral("files")).toArray()) {
        if (file.toObject().value(QStringLiteral("ignored")).toBool())
            ignored << file.toObject().value(QStringLiteral("name")).toString();
    }
    ignored.sort();
    EXPECT_EQ(ignored, (QStringList{"a.dll", "c.txt"}));

    EXPECT_EQ(Run({"ignore", Mistwood, "--remove", "a.dll"}).ExitCode, 0);
    Click(Form->btnCheck);
    // a.dll is ticked again after the program's removal, while c.txt stays unticked from the
    // window's click, so neither side's change wiped out the other.
    EXPECT_EQ(TickedRows(), (QStringList{"a.dll", "b.db3"})) << "the window read the settings again before its check";
}

// While the program works on the installation the window starts no check: it says why and shows no
// rows of the product; once the program has ended, the Check button checks.
TEST_F(HeadlessWindowTest, WindowRefusesWhileTheProgramWorks)
{
    // The server sends a.dll 1000 bytes every 200 ms, so the 200000-byte file takes about 200 *
    // 200 ms = 40 s, which keeps the download running while the test acts.
    TFaultRule drip;
    drip.DripBytes = 1000;
    drip.DripIntervalMs = 200;
    Server->SetRule({}, QStringLiteral("/scripts/mistwood---herb-gathering/a.dll"), drip);
    StartWindow();
    THeadlessProcess program;
    program.Start(InstallFolder(), {"update", Mistwood, "--json"});
    // Waits until the program reports bytes received, so it is into its download before the window
    // tries.
    ASSERT_TRUE(program.WaitForEvent([](const QJsonObject& event) {
        return event.value(QStringLiteral("event")) == QLatin1String("progress") &&
               event.value(QStringLiteral("bytes")).toInteger() > 0;
    }));

    Pick(Mistwood);
    // Exactly one error box with the shared words, no rows, Load disabled and Check still enabled.
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Text, Busy);
    EXPECT_EQ(Boxes[0].Kind, mkError);
    EXPECT_EQ(Form->lblStatus->StatusText(), QStringLiteral("Status: ") + Busy);
    EXPECT_EQ(Form->FState.Files.Count(), 0);
    EXPECT_FALSE(Form->btnLoad->isEnabled());
    EXPECT_TRUE(Form->btnCheck->isEnabled());

    // SIGINT stops the program; the test expects exit code 130 for that.
    program.Signal(SIGINT);
    EXPECT_EQ(program.Finish().ExitCode, 130);
    Click(Form->btnCheck);
    // Still one box: the check after the program has ended raised no new one.
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(TickedRows().contains(QStringLiteral("a.dll"))) << "the file the program was fetching when stopped";
}

// While the window downloads, the program refuses at once with the same words, or waits with
// --wait and then works.
TEST_F(HeadlessWindowTest, ProgramRefusesWhileTheWindowDownloads)
{
    TFaultRule drip;
    drip.DripBytes = 1000;
    drip.DripIntervalMs = 200;
    Server->SetRule({}, QStringLiteral("/scripts/mistwood---herb-gathering/a.dll"), drip);
    StartWindow();
    Pick(Mistwood);
    ASSERT_EQ(TickedRows().size(), 3);
    THeadlessRun refused;
    THeadlessProcess waiting;
    bool asked = false;
    // Acts once, at the first Downloading status after a.dll shows progress. It runs a check that
    // must be refused, starts a second check with --wait 120 and, once that reports waiting,
    // queues a click on Load that stops the download.
    OnStatus = [&](const QString& text) {
        if (asked || !text.startsWith(QLatin1String("Downloading: ")) || !Form->FState.Files.ProgressText(QStringLiteral("a.dll")))
            return;
        asked = true;
        refused = Run({"check", Mistwood});
        waiting.Start(InstallFolder(), {"check", Mistwood, "--wait", "120", "--json"});
        if (waiting.WaitForEvent([](const QJsonObject& event) { return event.value(QStringLiteral("event")) == QLatin1String("waiting"); }))
            QTimer::singleShot(0, Form.get(), [this] { Click(Form->btnLoad); });  // Stop
    };
    Click(Form->btnLoad);
    // The callback must have run before the click returned.
    ASSERT_TRUE(asked);
    // Without --wait the program fails at once with exit code 1, and the shared words appear as
    // one line of its stderr.
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(refused.Err).split(u'\n').contains(Busy)) << refused.Err.constData();
    EXPECT_EQ(Form->lblStatus->StatusText(), QStringLiteral("Download stopped"));
    // The waiting run goes ahead once the window has stopped, and it ends with an available
    // update.
    const THeadlessRun waited = waiting.Finish();
    EXPECT_EQ(waited.ExitCode, 10) << waited.Out.constData() << waited.Err.constData();
    EXPECT_EQ(waited.Summary().value(QStringLiteral("result")), QStringLiteral("update-available"));
}

}  // namespace
