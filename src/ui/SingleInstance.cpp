#include "SingleInstance.h"

#include "platform/AppLifetime.h"
#include "platform/TempFiles.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

namespace {

constexpr char Guid[] = "{6D1B5F0A-3C47-4E2B-9A61-2F8C0D4B7E95}";
constexpr QByteArrayView ActivationMessage = "activate\n";
constexpr int ActivationTimerMs = 100;

}  // namespace

QString InstanceGuid()
{
    return QString::fromLatin1(Guid);
}

QString ActivationServerName()
{
    QString bare = InstanceGuid();
    bare.remove(u'{').remove(u'}');
    return QStringLiteral("Qelbix.Updater.Activation.") + bare;
}

TInstanceLock::TInstanceLock() : FLock(PrivateTempFolder() + u'/' + InstanceGuid() + QStringLiteral(".lock"))
{
    FLock.setStaleLockTime(0);  // only a lock whose process is gone is stale
}

bool TInstanceLock::TryAcquire()
{
    return FLock.tryLock(0);
}

void TInstanceLock::Release()
{
    FLock.unlock();
}

bool ActivateRunningInstance(int attempts, int pauseMs)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(ActivationServerName());
        if (socket.waitForConnected(pauseMs)) {
            socket.write(ActivationMessage.data(), ActivationMessage.size());
            const bool written = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return written;
        }
        QThread::msleep(static_cast<unsigned long>(pauseMs));
    }
    return false;
}

TInstanceActivation::TInstanceActivation(QWidget* form, std::function<void()> restore, QObject* parent)
    : QObject(parent), FForm(form), FRestore(std::move(restore)), FActivationServer(std::make_unique<QLocalServer>())
{
    FActivationServer->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(ActivationServerName());  // a socket file left by a process that died
    FActivationServer->listen(ActivationServerName());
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
    while (QLocalSocket* socket = FActivationServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains("activate"))
                FPending = true;
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0 && socket->readAll().contains("activate"))
            FPending = true;
    }
}

void TInstanceActivation::ActivationTimerTimer()
{
    if (!FPending || !MainWindowShowAllowed())
        return;
    FPending = false;
    if (FRestore)
        FRestore();
    QWidget* front = QApplication::activeModalWidget();
    if (!front || !front->isVisible())
        front = FForm;
    if (front && front->isVisible()) {
        front->raise();
        front->activateWindow();
    }
}
