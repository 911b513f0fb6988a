#include "shell/LocalSettingsUnit.h"
#include "shell/UiLanguages.h"
#include "ui/MainWindowStartup.h"
#include "ui/StartupSplashWindow.h"
#include "ui/frmMain.h"
#include "EventPumping.h"
#include "ScopedEnvironment.h"
#include "ScopedLanguage.h"
#include "ScopedServerTable.h"
#include "TestFiles.h"
#include "UpdateServer.h"

#include <QDir>
#include <QProgressBar>
#include <QPointer>
#include <QTemporaryDir>

namespace {

int DifferingPixels(const QImage& a, const QImage& b, const QRect& skipped)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!skipped.contains(x, y) && a.pixel(x, y) != b.pixel(x, y))
                ++differing;
        }
    }
    return differing;
}

class TPaintCounter final : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        Paints += event->type() == QEvent::Paint;
        return false;
    }
};

// The splash window of a start that shows the window, against the real main window built after
// it in a scratch folder, with a loopback server that offers an empty catalogue.
class StartupSplashWindowTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_TRUE(FContent.isValid());
        WriteBytes(FContent.filePath(QStringLiteral("updater.xml")), "<?xml version=\"1.0\"?><Config><Products/></Config>");
        QDir().mkpath(FContent.filePath(QStringLiteral("update/xbt")));
        WriteBytes(FContent.filePath(QStringLiteral("update/xbt/updater.xml")), "<?xml version=\"1.0\"?><PROJECTS/>");
        FServer = std::make_unique<TUpdateServer>(FContent.path());
        QString error;
        ASSERT_TRUE(FServer->Start(0, &error)) << error.toStdString();
        FTable = std::make_unique<ScopedServerTable>(
            TServerHosts{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")},
            FServer->Port());
        FSavedCurrent = QDir::currentPath();
        FLocalAppData.Set(Folder().toUtf8());
        FConfigHome.Set(Folder().toUtf8());
        QDir().mkpath(PathOf("Settings"));
        // Spanish: the splash speaks the language of the settings before the main window exists.
        WriteBytes(PathOf("Settings/updaterConfig.xml"),
                   "<config><preferences><setting section=\"ServerSelection\" name=\"ManualServer\" value=\"1\"/>"
                   "<setting section=\"Interface\" name=\"Language\" value=\"2\"/></preferences></config>");
    }
    void TearDown() override
    {
        Form.reset();
        FTable.reset();
        if (FServer)
            FServer->Stop();
        QDir::setCurrent(FSavedCurrent);
    }

    std::unique_ptr<TmainForm> Form;

private:
    QTemporaryDir FContent;
    std::unique_ptr<TUpdateServer> FServer;
    std::unique_ptr<ScopedServerTable> FTable;
    QString FSavedCurrent;
    ScopedLanguage FLanguage{ulEnglish};
    ScopedEnvironment FLocalAppData{"LOCALAPPDATA"};
    ScopedEnvironment FConfigHome{"XDG_CONFIG_HOME"};
};

TEST_F(StartupSplashWindowTest, IsPaintedBeforeShowingReturns)
{
    TStartupSplashWindow window({TmainForm::ClientWidth, 616});
    TPaintCounter counter;
    window.installEventFilter(&counter);
    window.ShowPainted();
    EXPECT_TRUE(window.isVisible());
    EXPECT_GE(counter.Paints, 1) << "the main window is built next, on this thread: an unpainted splash would stay blank";
}

// The main window takes the splash window's place and looks the same until its start-up ends;
// the splash window goes once the main window is on the screen.
TEST_F(StartupSplashWindowTest, TheMainWindowTakesItsPlaceWithTheSamePicture)
{
    std::unique_ptr<TLocalSettings> settings = LoadUpdaterSettings(Folder());
    EXPECT_EQ(CurrentLanguage(), ulSpanish);
    std::unique_ptr<TStartupSplashWindow> firstFrame = ShowSplashWindow();
    QPointer<QWidget> splash = firstFrame.get();
    const QImage splashPicture = splash->grab().toImage();
    const QRect splashPlace = splash->geometry();

    Form = std::make_unique<TmainForm>();
    auto* startup = new TMainWindowStartup(*Form, {}, PathOf("QelbixNet Updater"));
    startup->FormCreate(std::move(settings));
    startup->ShowStartupSplash(std::move(firstFrame));
    ASSERT_NE(Form->StartupSplash(), nullptr);
    const QImage formPicture = Form->grab().toImage();

    EXPECT_EQ(Form->geometry(), splashPlace);
    ASSERT_EQ(formPicture.size(), splashPicture.size());
    // The running marquee is the one part that moves.
    const auto* bar = Form->StartupSplash()->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    const QRect marquee(bar->mapTo(Form.get(), QPoint(0, 0)), bar->size());
    EXPECT_EQ(DifferingPixels(formPicture, splashPicture, marquee), 0);

    EXPECT_TRUE(PumpEventsUntil([&] { return splash.isNull(); })) << "the splash window stayed after the main window showed";
    EXPECT_TRUE(Form->isVisible());
}

}  // namespace
