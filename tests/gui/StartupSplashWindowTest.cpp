#include "shell/LocalSettingsUnit.h"
#include "shell/UiLanguages.h"
#include "ui/MainWindowStartup.h"
#include "ui/StartupSplashWindow.h"
#include "ui/frmMain.h"
#include "DesktopWindowFixture.h"

#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>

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
// it in the fixture's installation, with the interface in Spanish.
class StartupSplashWindowTest : public DesktopWindowFixture {
protected:
    void SetUp() override
    {
        DesktopWindowFixture::SetUp();
        WriteSettings("<setting section=\"Interface\" name=\"Language\" value=\"2\"/>");
    }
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
    std::unique_ptr<TLocalSettings> settings = LoadUpdaterSettings(QFileInfo(InstalledExecutable()).absolutePath());
    EXPECT_EQ(CurrentLanguage(), ulSpanish) << "the splash speaks the language of the settings before the main window exists";
    std::unique_ptr<TStartupSplashWindow> firstFrame = ShowSplashWindow();
    QPointer<QWidget> splash = firstFrame.get();
    const QImage splashPicture = splash->grab().toImage();
    const QRect splashPlace = splash->geometry();

    Form = std::make_unique<TmainForm>();
    Startup = new TMainWindowStartup(*Form, {}, InstalledExecutable());
    Startup->FormCreate(std::move(settings));
    Startup->ShowStartupSplash(std::move(firstFrame));
    ASSERT_NE(Form->StartupSplash(), nullptr);
    const QImage formPicture = Form->grab().toImage();

    EXPECT_EQ(Form->geometry(), splashPlace);
    ASSERT_EQ(formPicture.size(), splashPicture.size());
    // The running marquee is the one part that moves.
    const auto* bar = Form->StartupSplash()->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    const QRect marquee(bar->mapTo(Form.get(), QPoint(0, 0)), bar->size());
    EXPECT_EQ(DifferingPixels(formPicture, splashPicture, marquee), 0);

    EXPECT_TRUE(PumpUntil([&] { return splash.isNull(); })) << "the splash window stayed after the main window showed";
    EXPECT_TRUE(Form->isVisible());
}

}  // namespace
