/*
 * Sets up and drives the real main window inside a test. SetUp points the config and cache homes
 * into the fixture folder and clears the session bus and self-update choice variables. It then
 * writes settings with a manual server and installs a message-box hook that records each box and
 * answers through OnBox, or with mrOk. StartWindow builds the form and runs start-up until
 * FStartupLoaded holds, while WhenModal and PumpUntil let a test act as the event loop runs.
 * TearDown destroys the form before the hook and restores the working folder.
 */
#include "DesktopWindowFixture.h"

#include "TestFiles.h"
#include "platform/AppLifetime.h"
#include "ui/MainWindowStartup.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

void DesktopWindowFixture::SetUp()
{
    WorkflowFixture::SetUp();
    FSavedCurrent = QDir::currentPath();
    FConfigHome.Set(Local(QStringLiteral("config")).toUtf8());
    FCacheHome.Set(CacheFolder().toUtf8());
    FTestChoice.Unset();
    SessionBus.Unset();
    WriteSettings({});
    // With no OnBox set, every box is answered mrOk, so a test that does not care about boxes
    // still runs through them.
    BoxHook = std::make_unique<TScopedMessageBoxHook>([this](const TMessageBoxRequest& request) {
        Boxes << request;
        return OnBox ? OnBox(request) : mrOk;
    });
}

void DesktopWindowFixture::TearDown()
{
    // The form goes before the hook, so any box raised while the window is destroyed still reaches
    // the hook.
    Form.reset();
    BoxHook.reset();
    SetApplicationTerminating(false);
    SetMainWindowShowAllowed(false);
    QDir::setCurrent(FSavedCurrent);
    WorkflowFixture::TearDown();
}

void DesktopWindowFixture::WriteSettings(const QByteArray& preferences, int manualServer)
{
    WriteBytes(SettingsFile(), "<config><products/><preferences><setting section=\"ServerSelection\" name=\"ManualServer\" value=\"" +
                                   QByteArray::number(manualServer) + "\"/>" + preferences + "</preferences></config>");
}

void DesktopWindowFixture::StartWindow(const QStringList& arguments)
{
    Form = std::make_unique<TmainForm>();
    Startup = new TMainWindowStartup(*Form, arguments, InstalledExecutable());
    Startup->FormCreate();
    Startup->ShowStartupSplash();
    // FStartupLoaded is only set once start-up has run to its end; a minute without it fails the
    // test here.
    ASSERT_TRUE(PumpUntil([this] { return Form->FStartupLoaded; }, 60000));
}

void DesktopWindowFixture::WhenModal(std::function<void(QWidget* dialog)> fn)
{
    // The timer is parented to the form, so it goes with the window. It polls every 10 ms and
    // stops at the first modal dialog, or after 30 s without calling fn.
    auto* poll = new QTimer(Form.get());
    auto deadline = std::make_shared<QDeadlineTimer>(30000);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, fn] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog && !deadline->hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (dialog)
            fn(dialog);
    });
    poll->start(10);
}

bool DesktopWindowFixture::PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer bound(timeoutMs);
    while (!done()) {
        if (bound.hasExpired())
            return false;
        // A nested loop runs for 10 ms between checks, so timers and queued calls keep running
        // while done() is false; past timeoutMs the answer is false even if done() would hold a
        // moment later.
        QEventLoop pause;
        QTimer::singleShot(10, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return true;
}

QString DesktopWindowFixture::Log() const
{
    return QString::fromUtf8(ReadBytes(Local(QStringLiteral("appdata/QelbixUpdater/diagnostics.log"))));
}
