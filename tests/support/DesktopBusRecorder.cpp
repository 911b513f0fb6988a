// Plays the desktop on a private session bus for the tests: the notification service, and with
// --tray also the host of tray icons (a status-notifier watcher). It records what programs on the
// bus ask of it and, told so on its standard input, acts as the user on a registered tray icon.
//
//   desktop_bus_recorder --record FILE [--tray] [--address-file FILE]
//
// Lines in the record, tab-separated, each written and flushed as it happens:
//   notify <app name> <summary> <body> <expire timeout ms>   a notification was asked for
//   item <service>                                            a tray icon registered
// Commands on standard input, one per line, each answered on standard output with "ok ..." or
// "error ...":
//   activate                  a click on the last registered tray icon
//   menu <label>              opens the icon's menu and clicks the item with that label
//   labels                    the labels of the icon's menu, "|"-separated
//   click-notification        a click on the last notification
// The recorder ends when its standard input ends. It writes the bus address to the address file
// once every name is registered.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

// The well-known names and paths that programs use to find the notification service and the tray
// host; main puts objects at the paths and claims the names on the bus.
constexpr char NotificationsService[] = "org.freedesktop.Notifications";
constexpr char NotificationsPath[] = "/org/freedesktop/Notifications";
constexpr char WatcherService[] = "org.kde.StatusNotifierWatcher";
constexpr char WatcherPath[] = "/StatusNotifierWatcher";

// Opened for appending in main before any object is registered, so every Record call has an open
// file.
QFile recordFile;

void Record(const QStringList& fields)
{
    // Tabs in a field become spaces and newlines become a literal backslash-n, so each record
    // stays on one line with exactly as many fields as were given; a body "a<tab>b<newline>c" is
    // written as "a b\nc".
    QStringList clean;
    for (QString field : fields)
        clean << field.replace(u'\t', u' ').replace(u'\n', QStringLiteral("\\n"));
    recordFile.write((clean.join(u'\t') + u'\n').toUtf8());
    // The flush after every line lets the test read the file while the recorder keeps running.
    recordFile.flush();
}

void Answer(const QString& line)
{
    // Each answer is flushed at once because the test waits for that line before going on.
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Serves the notification interface at its path by handling raw messages. LastId counts the ids
// handed out, starting at 1 for the first Notify, and click-notification uses it.
class TNotifications final : public QDBusVirtualObject {
public:
    uint LastId = 0;

    QString introspect(const QString&) const override
    {
        // The declared signatures are what clients see when they introspect the path;
        // handleMessage does the work.
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Notifications\">"
            "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
            "<arg type=\"u\" direction=\"out\"/></method>"
            "<method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>"
            "<method name=\"GetServerInformation\"><arg type=\"s\" direction=\"out\"/><arg type=\"s\" direction=\"out\"/>"
            "<arg type=\"s\" direction=\"out\"/><arg type=\"s\" direction=\"out\"/></method>"
            "<method name=\"CloseNotification\"><arg type=\"u\" direction=\"in\"/></method>"
            "<signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal>"
            "<signal name=\"NotificationClosed\"><arg type=\"u\"/><arg type=\"u\"/></signal>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Calls on any other interface are not handled here.
        if (message.interface() != QLatin1String(NotificationsService))
            return false;
        const QList<QVariant> arguments = message.arguments();
        // Notify has eight arguments: app name, replaces id, icon, summary, body, actions, hints
        // and timeout. Only indexes 0, 3, 4 and 7 are recorded, in the order of a "notify" line.
        // The reply is ++LastId whatever the replaces id, so the first notification gets 1 and the
        // next 2.
        if (message.member() == QLatin1String("Notify") && arguments.size() == 8) {
            Record({QStringLiteral("notify"), arguments[0].toString(), arguments[3].toString(), arguments[4].toString(),
                    QString::number(arguments[7].toInt())});
            connection.send(message.createReply(QVariant::fromValue(++LastId)));
            return true;
        }
        if (message.member() == QLatin1String("GetCapabilities")) {
            // Listing "actions" tells clients that a click can come back as ActionInvoked, which
            // click-notification sends.
            connection.send(message.createReply(QVariant(QStringList{QStringLiteral("body"), QStringLiteral("actions")})));
            return true;
        }
        if (message.member() == QLatin1String("GetServerInformation")) {
            // Server name, vendor, version and specification version, in that order.
            connection.send(message.createReply(
                QList<QVariant>{QStringLiteral("recorder"), QStringLiteral("tests"), QStringLiteral("1"), QStringLiteral("1.2")}));
            return true;
        }
        if (message.member() == QLatin1String("CloseNotification")) {
            // Closing is only acknowledged: nothing is recorded and no NotificationClosed signal
            // is sent.
            connection.send(message.createReply());
            return true;
        }
        // Any other member, or a Notify with another argument count, gets no reply from here.
        return false;
    }
};

// The tray host's watcher. Items keeps every registered service in order, repeats included, and
// TUser acts on the last one.
class TWatcher final : public QDBusVirtualObject {
public:
    QStringList Items;

    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierHostRegistered\"/>"
            "</interface>");
    }

    QVariant Property(const QString& name) const
    {
        // A host is reported as always registered, because this process is the host, so items that
        // check for one go on to register.
        if (name == QLatin1String("IsStatusNotifierHostRegistered"))
            return true;
        if (name == QLatin1String("ProtocolVersion"))
            return 0;
        if (name == QLatin1String("RegisteredStatusNotifierItems"))
            return Items;
        return {};
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QList<QVariant> arguments = message.arguments();
        // Property calls are answered here because the virtual object receives every message sent
        // to its path. Get wraps the value in QDBusVariant, since a Get reply must be a variant.
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            if (message.member() == QLatin1String("Get") && arguments.size() == 2) {
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(Property(arguments[1].toString())))));
                return true;
            }
            if (message.member() == QLatin1String("GetAll")) {
                QVariantMap all;
                // GetAll always answers with the same three properties, whatever interface name it
                // was asked for.
                for (const char* name : {"IsStatusNotifierHostRegistered", "ProtocolVersion", "RegisteredStatusNotifierItems"})
                    all.insert(QString::fromLatin1(name), Property(QString::fromLatin1(name)));
                connection.send(message.createReply(QVariant(all)));
                return true;
            }
            // Set and other property members are not handled.
            return false;
        }
        if (message.interface() != QLatin1String(WatcherService))
            return false;
        if (message.member() == QLatin1String("RegisterStatusNotifierItem") && arguments.size() == 1) {
            // An item names its service, or only its object path on the caller's connection.
            QString service = arguments[0].toString();
            // A leading slash marks an object path, so the caller's unique bus name is stored
            // instead. An argument "/StatusNotifierItem" from ":1.7" is stored as ":1.7", and
            // TUser later calls that name at the fixed path /StatusNotifierItem.
            if (service.startsWith(u'/'))
                service = message.service();
            Items << service;
            // The record line is written before the reply, so when the registering program hears
            // back, its "item" line is already in the file.
            Record({QStringLiteral("item"), service});
            connection.send(message.createReply());
            // After the reply, the registration is announced to the bus as a signal from the
            // watcher's path.
            QDBusMessage registered = QDBusMessage::createSignal(QString::fromLatin1(WatcherPath), QString::fromLatin1(WatcherService),
                                                                 QStringLiteral("StatusNotifierItemRegistered"));
            registered << service;
            connection.send(registered);
            return true;
        }
        if (message.member() == QLatin1String("RegisterStatusNotifierHost")) {
            // Host registrations are acknowledged and not recorded.
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
};

// The menu's items as (id, label), read from a dbusmenu layout.
void ReadLayout(const QDBusArgument& argument, QList<QPair<int, QString>>& items)
{
    int id = 0;
    QVariantMap properties;
    // A layout node is a structure of id, properties map and array of child variants. Each begin
    // call must pair with its end call in the same nesting, or the following reads get the wrong
    // fields.
    argument.beginStructure();
    argument >> id >> properties;
    QString label = properties.value(QStringLiteral("label")).toString();
    // Every underscore is dropped, since underscores mark access keys: "_Quit" is listed as
    // "Quit". Nodes without a label, such as the root or separators, are not listed, but their
    // children are still read.
    label.remove(u'_');
    if (!label.isEmpty())
        items.append({id, label});
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // Each child is a variant holding another layout structure, read depth first into the same
        // list, so parents come before their children.
        ReadLayout(child.variant().value<QDBusArgument>(), items);
    }
    argument.endArray();
    argument.endStructure();
}

// Carries out the standard-input commands as a user would. It uses the connection that serves the
// watcher and notifications and reads their state: the last registered item and the last
// notification id.
class TUser final {
public:
    TUser(QDBusConnection connection, TWatcher& watcher, TNotifications& notifications)
        : FConnection(std::move(connection)), FWatcher(watcher), FNotifications(notifications)
    {
    }

    QString Run(const QString& command)
    {
        if (command == QLatin1String("click-notification")) {
            // click-notification needs no tray icon. It emits ActionInvoked from the notification
            // path with LastId and the action key "default"; before any Notify the id is 0.
            QDBusMessage clicked = QDBusMessage::createSignal(QString::fromLatin1(NotificationsPath),
                                                              QString::fromLatin1(NotificationsService), QStringLiteral("ActionInvoked"));
            clicked << FNotifications.LastId << QStringLiteral("default");
            return FConnection.send(clicked) ? QStringLiteral("ok") : QStringLiteral("error cannot send");
        }
        // Every other command needs a registered tray icon, and the most recent registration is
        // the one used.
        if (FWatcher.Items.isEmpty())
            return QStringLiteral("error no tray icon");
        const QString item = FWatcher.Items.last();
        if (command == QLatin1String("activate")) {
            // Activate is called at the item's fixed path with position 0,0 and is not waited for
            // (see Send).
            QDBusMessage call = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                               QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
            call << 0 << 0;
            return Send(call);
        }
        QList<QPair<int, QString>> items;
        const QString menuPath = MenuPath(item);
        QDBusMessage show = QDBusMessage::createMethodCall(item, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("AboutToShow"));
        // AboutToShow on the root id 0 gives the program a chance to update the menu before it is
        // read. Its answer, an error included, is ignored.
        show << 0;
        // BlockWithGui keeps handling events while it waits, so this process still answers calls
        // that the program makes on the bus meanwhile.
        FConnection.call(show, QDBus::BlockWithGui, 20000);
        QDBusMessage layout = QDBusMessage::createMethodCall(item, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                             QStringLiteral("GetLayout"));
        // GetLayout takes parent id 0, depth -1 for every level and an empty property list for all
        // properties; its reply is the revision and then the layout, which is argument 1.
        layout << 0 << -1 << QStringList();
        const QDBusMessage answer = FConnection.call(layout, QDBus::BlockWithGui, 20000);
        // An error or short reply gives "error " followed by the bus error message, which can be
        // empty.
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() < 2)
            return QStringLiteral("error ") + answer.errorMessage();
        ReadLayout(answer.arguments()[1].value<QDBusArgument>(), items);
        if (command == QLatin1String("labels")) {
            QStringList labels;
            for (const auto& [id, label] : items)
                labels << label;
            // Items "Open" and "Quit" give "ok Open|Quit".
            return QStringLiteral("ok ") + labels.join(u'|');
        }
        if (!command.startsWith(QLatin1String("menu ")))
            return QStringLiteral("error unknown command");
        // mid(5) skips "menu ", so "menu Check now" looks for the label "Check now". Labels are
        // compared after underscores are removed, and when labels repeat the first one in layout
        // order wins.
        const QString wanted = command.mid(5);
        for (const auto& [id, label] : items) {
            if (label != wanted)
                continue;
            QDBusMessage event = QDBusMessage::createMethodCall(item, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                                QStringLiteral("Event"));
            // The event carries the item id, the "clicked" kind, a variant 0 as data and an
            // unsigned 0 as timestamp.
            event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
            return Send(event);
        }
        return QStringLiteral("error no item ") + wanted;
    }

private:
    // Reads the item's Menu property. "/MenuBar" is used when the call fails, returns no argument,
    // or gives an empty path.
    QString MenuPath(const QString& item)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        const QDBusMessage answer = FConnection.call(get, QDBus::BlockWithGui, 20000);
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
            // The Get reply is a variant that wraps an object path, so it is unwrapped twice.
            const QVariant value = answer.arguments()[0].value<QDBusVariant>().variant();
            const QString path = value.value<QDBusObjectPath>().path();
            if (!path.isEmpty())
                return path;
        }
        return QStringLiteral("/MenuBar");
    }

    // A click does not wait for what it starts: the program may open a modal dialog in answer.
    QString Send(const QDBusMessage& call)
    {
        // send only queues the message, so "ok" means sent, not handled.
        return FConnection.send(call) ? QStringLiteral("ok") : QStringLiteral("error cannot send");
    }

    QDBusConnection FConnection;
    // These refer to the objects in main, which live as long as the event loop.
    TWatcher& FWatcher;
    TNotifications& FNotifications;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QString record;
    QString addressFile;
    bool tray = false;
    const QStringList arguments = application.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // Unknown arguments and a flag without its value are skipped; a repeated flag keeps its
        // last value.
        if (arguments[i] == QLatin1String("--record") && i + 1 < arguments.size())
            record = arguments[++i];
        else if (arguments[i] == QLatin1String("--address-file") && i + 1 < arguments.size())
            addressFile = arguments[++i];
        else if (arguments[i] == QLatin1String("--tray"))
            tray = true;
    }
    recordFile.setFileName(record);
    // Append keeps lines already in the file. Exit code 2 means a usage problem and 3 means a bus
    // or file problem.
    if (record.isEmpty() || !recordFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "usage: desktop_bus_recorder --record FILE [--tray] [--address-file FILE]\n");
        return 2;
    }
    // The connection goes to the bus named by DBUS_SESSION_BUS_ADDRESS, which dbus-run-session
    // sets to its private bus.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "desktop_bus_recorder: no session bus\n");
        return 3;
    }
    TNotifications notifications;
    TWatcher watcher;
    // Each object is registered before its name is claimed, so a call that comes as soon as the
    // name appears finds the object.
    if (!bus.registerVirtualObject(QString::fromLatin1(NotificationsPath), &notifications) ||
        !bus.registerService(QString::fromLatin1(NotificationsService))) {
        std::fprintf(stderr, "desktop_bus_recorder: cannot register the notification service\n");
        return 3;
    }
    // The watcher always exists but is only put on the bus with --tray. Without it Items stays
    // empty and tray commands answer "error no tray icon".
    if (tray && (!bus.registerVirtualObject(QString::fromLatin1(WatcherPath), &watcher) ||
                 !bus.registerService(QString::fromLatin1(WatcherService)))) {
        std::fprintf(stderr, "desktop_bus_recorder: cannot register the tray host\n");
        return 3;
    }
    // The address file is written only after every name is registered, so once it appears the
    // services are there.
    if (!addressFile.isEmpty()) {
        QFile address(addressFile);
        if (!address.open(QIODevice::WriteOnly))
            return 3;
        address.write(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    }

    TUser user(bus, watcher, notifications);
    // Standard input is read through the event loop, so bus calls keep being served between
    // commands.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[512];
        // Up to 512 bytes are read at a time. End of input (0) or a read error stops reading and
        // quits the loop, which is how a test ends the recorder.
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, got);
        // Commands can arrive split across reads or several in one read; pending keeps the
        // unfinished tail. "activate\nmen" runs activate and keeps "men" for the next read. Blank
        // lines are skipped.
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString command = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (!command.isEmpty())
                Answer(user.Run(command));
        }
    });
    return application.exec();
}
