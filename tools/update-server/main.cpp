// Serves a content folder as the three update servers on 127.0.0.1-127.0.0.4 until stopped.
// Usage: update-server --root FOLDER [--port N]
#include "UpdateServer.h"

#include <QCoreApplication>
#include <QString>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
// Written by the signal handler and polled by main; sig_atomic_t is the type a handler may write.
volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int)
{
    stopRequested = 1;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QString root;
    uint16_t port = 0;
    const QStringList arguments = application.arguments();
    // Each flag needs a value after it, so a flag given last is ignored, and unknown words are
    // skipped.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--root"))
            root = arguments[++i];
        else if (arguments[i] == QLatin1String("--port"))
            port = static_cast<uint16_t>(arguments[++i].toUInt());
    }
    if (root.isEmpty()) {
        std::fprintf(stderr, "usage: update-server --root FOLDER [--port N]\n");
        return 2;
    }
    TUpdateServer server(root);
    QString error;
    if (!server.Start(port, &error)) {
        std::fprintf(stderr, "update-server: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("update-server: serving %s on 127.0.0.1-127.0.0.4 port %u\n", qPrintable(server.ContentRoot()), server.Port());
    std::fflush(stdout);
    // Handlers are installed only after a successful start; the loop below wakes every 100 ms to
    // see whether a signal came, then stops the server.
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    while (!stopRequested)
        ::usleep(100000);
    server.Stop();
    return 0;
}
