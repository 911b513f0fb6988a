// The program entry: one instance per user, the executable's expected name, the main window.
#include "platform/AppLifetime.h"
#include "platform/Environment.h"
#include "platform/Exceptions.h"
#include "platform/ExecutablePath.h"
#include "servers/ServerTable.h"
#include "shell/DeploymentConfig.h"
#include "shell/ExecutableName.h"
#include "shell/StartupMode.h"
#include "ui/ApplicationTitle.h"
#include "ui/MainWindowStartup.h"
#include "ui/MessageBoxes.h"
#include "ui/SingleInstance.h"
#include "ui/StartupSplashWindow.h"
#include "ui/TrayMenu.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <memory>

namespace {

// Fatal start errors need a window system only for their message box.
int ShowFatalError(int& argc, char** argv, const QString& text)
{
    if (!QApplication::instance())
        new QApplication(argc, argv);
    ApplyApplicationTitle();
    ShowMessageBox({nullptr, QString::fromLatin1(UpdaterCaption), text, mkError});
    return 1;
}

// A second launch that could not reach the running instance says so: on standard error in any
// case, and in a message box when there is a display to show it on.
int ReportActivationFailure(int& argc, char** argv, const QString& failure)
{
    LogActivationFailure(failure);
    const QString text = ActivationFailureText();
    std::fputs((text + u'\n' + failure + u'\n').toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    if (DesktopDisplayAvailable())
        return ShowFatalError(argc, argv, text);
    return 1;
}

QStringList Arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

}  // namespace

int main(int argc, char** argv)
{
    const QStringList arguments = Arguments(argc, argv);
    const QString executable = RunningExecutablePath();

    // A second launch hands over to the running instance before it needs a window system.
    std::unique_ptr<TInstanceLock> instance;
    try {
        instance = std::make_unique<TInstanceLock>();
    } catch (const Exception& error) {
        return ShowFatalError(argc, argv, error.Message());
    }
    if (!instance->TryAcquire()) {
        const TActivationResult activation = ActivateRunningInstance();
        return activation.Delivered ? 0 : ReportActivationFailure(argc, argv, activation.Failure);
    }
    try {
        const auto start = [](const QString& program, const QStringList& programArguments) {
            return QProcess::startDetached(program, programArguments);
        };
        if (EnsureExecutableName(executable, arguments, [&instance] { instance->Release(); }, start))
            return 0;
    } catch (const Exception& error) {
        return ShowFatalError(argc, argv, QStringLiteral("Could not rename the updater: ") + error.Message());
    }

    QApplication application(argc, argv);
    // The updater lives on in the tray after its last window closed; it ends when the main window
    // agrees to close.
    QApplication::setQuitOnLastWindowClosed(false);
    Q_INIT_RESOURCE(logos);
    ApplyApplicationTitle();
    TDeploymentConfig deployment;
    try {
        deployment = LoadDeploymentConfig(DeploymentFilePath());
        Servers().Configure(deployment.Hosts, deployment.Port);
    } catch (const Exception& error) {
        return ShowFatalError(argc, argv, error.Message());
    }

    // The splash window maps before the main window is built: building it takes longer than
    // everything before.
    std::unique_ptr<TLocalSettings> settings;
    try {
        settings = LoadUpdaterSettings(QFileInfo(executable).absolutePath());
    } catch (const Exception& error) {
        return ShowFatalError(argc, argv, error.Message());
    }
    std::unique_ptr<TStartupSplashWindow> firstFrame;
    if (!IsStartupLaunch(arguments))
        firstFrame = ShowSplashWindow();

    TmainForm form;
    form.FState.Deployment = deployment;
    TMainWindowStartup startup(form, arguments, executable);
    try {
        startup.FormCreate(std::move(settings));
    } catch (const Exception& error) {
        firstFrame.reset();
        return ShowFatalError(argc, argv, error.Message());
    }
    QObject::connect(&application, &QApplication::aboutToQuit, &form, [&] { startup.BeginShutdown(); });
    form.OnClosed = [] { QCoreApplication::quit(); };
    TInstanceActivation activation(&form, [&form] { RestoreFromTray(form); });
    startup.ShowStartupSplash(std::move(firstFrame));
    return application.exec();
}
