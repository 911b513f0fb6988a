/*
 * Sends one notice to the freedesktop notification service on the session bus without waiting for
 * the reply. SessionBus keeps one named connection tied to the bus address now in the environment,
 * and a watcher passes any error to onFailure once the reply arrives.
 */
#include "DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

constexpr char ConnectionName[] = "qelbix-desktop-notifications";
constexpr int ServiceTimeoutMs = 5000;

// The session bus named by the environment now; a bus address that changed (a new session)
// gets a new connection.
QDBusConnection SessionBus(QString& failure)
{
    // The address the named connection was last opened for.
    static QString connectedAddress;
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        failure = QStringLiteral("no session bus");
        // A disconnected connection; the caller sees the failure text and does not use it.
        return QDBusConnection(QString());
    }
    if (address != connectedAddress) {
        // Drops the old named connection so that connectToBus opens a new one to the new address;
        // with an unchanged address connectToBus gives back the existing connection.
        QDBusConnection::disconnectFromBus(QString::fromLatin1(ConnectionName));
        connectedAddress = address;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address, QString::fromLatin1(ConnectionName));
    if (!bus.isConnected()) {
        failure = bus.lastError().message();
        // A failed connection is dropped and its address forgotten, so the next call tries to
        // connect again.
        QDBusConnection::disconnectFromBus(QString::fromLatin1(ConnectionName));
        connectedAddress.clear();
    }
    return bus;
}

}  // namespace

void SendDesktopNotification(const QString& appName, const QString& title, const QString& text, int displayMs,
                             std::function<void(const QString& reason)> onFailure)
{
    QString failure;
    QDBusConnection bus = SessionBus(failure);
    if (!failure.isEmpty()) {
        onFailure(failure);
        return;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Notify's arguments in order: app name, replaces-id 0 for a new notice, no icon, summary,
    // body, no actions, no hints and the display time in ms.
    notify << appName << 0u << QString() << title << text << QStringList() << QVariantMap() << displayMs;
    // The watcher has no parent and deletes itself with deleteLater once the call finishes;
    // ServiceTimeoutMs limits the wait for the reply.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify, ServiceTimeoutMs));
    // Using the watcher as the context object ties the connection to its lifetime; onFailure is
    // moved into the lambda.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, onFailure = std::move(onFailure)] {
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError())
            onFailure(reply.error().message());
        watcher->deleteLater();
    });
}
