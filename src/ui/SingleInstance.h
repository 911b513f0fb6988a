#pragma once

#include "platform/PrivateLocalSocket.h"
#include "platform/RunLock.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QLocalServer;
class QWidget;

// The fixed GUID of the product in registry form; it names the instance lock and the activation
// server.
QString InstanceGuid();
// The activation server's socket: "Qelbix.Updater.Activation." and the bare GUID, in the user's
// private temporary folder, or an abstract name with the user id when that path is too long.
TLocalSocketName ActivationServerName();

// The instance lock in the user's runtime folder; the system lets it go when its process ends,
// however it ends.
class TInstanceLock final {
public:
    TInstanceLock();
    // False when another instance of this user holds it.
    bool TryAcquire();
    void Release();

private:
    QString FPath;
    TRunLock FLock;
};

// What became of a second launch's request; Failure says why it was not delivered.
struct TActivationResult {
    bool Delivered = false;
    QString Failure;
};

// The second launch's side: up to 61 attempts 50 ms apart to reach the running instance and ask
// it to come to the front. A server that runs as another user is never told anything.
TActivationResult ActivateRunningInstance(int attempts = 61, int pauseMs = 50);

// What a second launch whose request was not delivered tells the user, and logs with the reason.
QString ActivationFailureText();
void LogActivationFailure(const QString& failure);

// The running instance's side: records activation requests of this user and carries them out on
// a 100 ms timer once the main window may be shown.
class TInstanceActivation final : public QObject {
public:
    TInstanceActivation(QWidget* form, std::function<void()> restore, QObject* parent = nullptr);
    ~TInstanceActivation() override;
    bool Listening() const;
    bool Pending() const { return FPending; }

private:
    void ActivationServerNewConnection();
    void ActivationTimerTimer();

    QWidget* FForm;
    std::function<void()> FRestore;
    bool FPending = false;
    std::unique_ptr<QLocalServer> FActivationServer;
    QTimer FActivationTimer;
};
