// Plays a process of another user at an abstract local socket in the single-instance tests (run
// through setpriv with another user id):
//   local_socket_peer listen NAME   listens on NAME, prints "listening", then prints "received: "
//                                   and what each connection sends; runs until it is killed
//   local_socket_peer send NAME     connects to NAME, sends "activate" and prints "sent" (unless
//                                   the server drops the connection first)
// Either ends by itself after 60 s at the latest.
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    ::alarm(60);
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    const QByteArray mode = argv[1];
    const QString name = QString::fromLocal8Bit(argv[2]);
    if (mode == "send") {
        QLocalSocket socket;
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(name);
        if (!socket.waitForConnected(10000))
            return 1;
        socket.write("activate\n");
        if (!socket.waitForBytesWritten(10000))
            return 1;
        Say("sent");
        socket.waitForDisconnected(10000);
        return 0;
    }
    if (mode != "listen")
        return 2;
    QLocalServer server;
    server.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server.listen(name))
        return 1;
    QObject::connect(&server, &QLocalServer::newConnection, [&server] {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, [socket] { Say("received: " + socket->readAll().trimmed()); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    Say("listening");
    return application.exec();
}
