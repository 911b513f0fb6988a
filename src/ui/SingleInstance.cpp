/*
 * Keeps one running instance per user and lets a second launch bring that instance to the front.
 * TInstanceLock holds a lock file named by the GUID in the private temporary folder. A launch that
 * cannot take it calls ActivateRunningInstance, which connects to the activation server's local
 * socket and writes "activate\n". In the running instance, TInstanceActivation accepts connections
 * only from the same user and sets FPending when a read contains "activate". Its 100 ms timer then
 * restores and raises the window once showing is allowed.
 */
#include "SingleInstance.h"

#include "platform/AppLifetime.h"
#include "platform/TempFiles.h"
#include "shell/Diagnostics.h"
#include "shell/UiLanguages.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

namespace {

// Shared by the lock file and the socket name; both sides must use the same value to find each
// other.
constexpr char Guid[] = "{6D1B5F0A-3C47-4E2B-9A61-2F8C0D4B7E95}";
constexpr QByteArrayView ActivationMessage = "activate\n";
constexpr int ActivationTimerMs = 100;
constexpr int ActivationWriteMs = 1000;

}  // namespace

QString InstanceGuid()
{
    return QString::fromLatin1(Guid);
}

TLocalSocketName ActivationServerName()
{
    QString bare = InstanceGuid();
    // The braces are stripped, so the name is the prefix followed by the bare GUID.
    bare.remove(u'{').remove(u'}');
    return PrivateLocalSocketName(QStringLiteral("Qelbix.Updater.Activation.") + bare);
}

TInstanceLock::TInstanceLock() : FPath(PrivateTempFolder() + u'/' + InstanceGuid() + QStringLiteral(".lock"))
{
}

bool TInstanceLock::TryAcquire()
{
    return FLock.TryLock(FPath);
}

void TInstanceLock::Release()
{
    FLock.Unlock();
}

TActivationResult ActivateRunningInstance(int attempts, int pauseMs)
{
    const TLocalSocketName name = ActivationServerName();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QLocalSocket socket;
        // The abstract option must match the server's, or the connection looks for a socket file
        // instead.
        if (name.Abstract)
            socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(name.Name);
        // Each failed attempt waits up to pauseMs to connect and then sleeps pauseMs more; the
        // defaults try 61 times.
        if (socket.waitForConnected(pauseMs)) {
            // Whoever took an abstract name first would otherwise get our request.
            if (!LocalPeerIsThisUser(socket.socketDescriptor()))
                return {false, QStringLiteral("the activation socket %1 belongs to another user").arg(name.Name)};
            socket.write(ActivationMessage.data(), ActivationMessage.size());
            const bool written = socket.waitForBytesWritten(ActivationWriteMs);
            // The error text is read before disconnecting, which may change it.
            const QString error = socket.errorString();
            socket.disconnectFromServer();
            if (written)
                return {true, {}};
            return {false, QStringLiteral("the running instance did not take the request: ") + error};
        }
        QThread::msleep(static_cast<unsigned long>(pauseMs));
    }
    return {false, QStringLiteral("no running instance answered at %1 within %2 attempts").arg(name.Name).arg(attempts)};
}

QString ActivationFailureText()
{
    return Translate(QStringLiteral("QelbixNet Updater is already running, but its window could not be brought to the front."));
}

void LogActivationFailure(const QString& failure)
{
    LogDiagnostics(QStringLiteral("activation of the running instance failed: ") + failure);
}

TInstanceActivation::TInstanceActivation(QWidget* form, std::function<void()> restore, QObject* parent)
    : QObject(parent), FForm(form), FRestore(std::move(restore)), FActivationServer(std::make_unique<QLocalServer>())
{
    const TLocalSocketName name = ActivationServerName();
    if (name.Abstract) {
        FActivationServer->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    } else {
        FActivationServer->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(name.Name);  // a socket file left by a process that died
    }
    // A failed listen is only logged: the instance runs on without activation, and Listening
    // reports false.
    if (!FActivationServer->listen(name.Name))
        LogDiagnostics(QStringLiteral("activation server: cannot listen at %1: %2").arg(name.Name, FActivationServer->errorString()));
    connect(FActivationServer.get(), &QLocalServer::newConnection, this, &TInstanceActivation::ActivationServerNewConnection);
    FActivationTimer.setInterval(ActivationTimerMs);
    connect(&FActivationTimer, &QTimer::timeout, this, &TInstanceActivation::ActivationTimerTimer);
    FActivationTimer.start();
}

TInstanceActivation::~TInstanceActivation() = default;

bool TInstanceActivation::Listening() const
{
    return FActivationServer->isListening();
}

void TInstanceActivation::ActivationServerNewConnection()
{
    // Drains every pending connection, since one signal may stand for several.
    while (QLocalSocket* socket = FActivationServer->nextPendingConnection()) {
        if (!LocalPeerIsThisUser(socket->socketDescriptor())) {
            LogDiagnostics(QStringLiteral("activation server: ignored a request of another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Data arriving later is handled here; data already buffered is checked right below.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains("activate"))
                FPending = true;
        });
        // Each socket deletes itself when its peer disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0 && socket->readAll().contains("activate"))
            FPending = true;
    }
}

void TInstanceActivation::ActivationTimerTimer()
{
    // While showing is not allowed the request stays pending and is retried on the next tick.
    if (!FPending || !MainWindowShowAllowed())
        return;
    FPending = false;
    if (FRestore)
        FRestore();
    // An open modal dialog is raised instead of the main window, so it stays in front; FForm is
    // the fallback.
    QWidget* front = QApplication::activeModalWidget();
    if (!front || !front->isVisible())
        front = FForm;
    if (front && front->isVisible()) {
        front->raise();
        front->activateWindow();
    }
}
