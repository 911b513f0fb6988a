// The program entry: one instance per user, the executable's expected name, the main window.
#include "platform/AppLifetime.h"
#include "platform/Exceptions.h"
#include "servers/ServerTable.h"
#include "shell/DeploymentConfig.h"
#include "shell/ExecutableName.h"
#include "shell/MainWindowStartup.h"
#include "shell/SingleInstance.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>

namespace {

constexpr char Caption[] = "QelbixNet Updater";

void ShowFatalError(const QString& text)
{
    QMessageBox::critical(nullptr, QString::fromLatin1(Caption), text);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(logos);
    const QStringList arguments = application.arguments().mid(1);

    TInstanceLock instance;
    if (!instance.TryAcquire()) {
        ActivateRunningInstance();
        return 0;
    }
    try {
        const auto start = [](const QString& program, const QStringList& programArguments) {
            return QProcess::startDetached(program, programArguments);
        };
        if (EnsureExecutableName(QCoreApplication::applicationFilePath(), arguments, [&instance] { instance.Release(); }, start))
            return 0;
    } catch (const Exception& error) {
        ShowFatalError(QStringLiteral("Could not rename the updater: ") + error.Message());
        return 1;
    }

    try {
        const TDeploymentConfig deployment = LoadDeploymentConfig(DeploymentFilePath());
        Servers().Configure(deployment.Hosts, deployment.Port);
    } catch (const Exception& error) {
        ShowFatalError(error.Message());
        return 1;
    }

    QApplication::setApplicationName(QString::fromLatin1(Caption));
    QApplication::setApplicationDisplayName(QStringLiteral("QelbixNet Updater \u2014 made by the Qelbix team"));
    QApplication::setQuitOnLastWindowClosed(true);

    TmainForm form;
    TMainWindowStartup startup(form, arguments, QCoreApplication::applicationFilePath());
    try {
        startup.FormCreate();
    } catch (const Exception& error) {
        ShowFatalError(error.Message());
        return 1;
    }
    QObject::connect(form.miClose, &QAction::triggered, &application, [&] {
        startup.BeginShutdown();
        QApplication::quit();
    });
    QObject::connect(&application, &QApplication::aboutToQuit, &form, [&] { startup.BeginShutdown(); });
    TInstanceActivation activation(&form, [&form] {
        SetMainWindowShowAllowed(true);
        form.show();
        form.raise();
        form.activateWindow();
    });
    startup.ShowStartupSplash();
    return application.exec();
}
