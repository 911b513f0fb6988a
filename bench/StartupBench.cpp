// Start-up of the updater against a bare Qt window of the same size, both started by this program
// on the X display it runs under (bench/run.sh starts a fresh Xvfb): the time from the start of
// the process to the map of its first top-level window, seen by the X server, and the memory the
// process holds once it has been idle for a while.
// Usage: startup_bench UPDATER BARE_WINDOW [scratch] [runs]
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <vector>

namespace {

constexpr int MapBoundMs = 30000;
constexpr int IdleMs = 3000;

struct TStart {
    double MapMs = -1;
    double ResidentMiB = 0;  // proportional set size: shared libraries split among their users
};

struct TXcbDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// Waits for the first top-level window that is mapped; false when none came in time.
bool WaitForMap(xcb_connection_t* connection, const std::chrono::steady_clock::time_point& deadline)
{
    const int descriptor = xcb_get_file_descriptor(connection);
    while (std::chrono::steady_clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
            std::free(event);
            if (mapped)
                return true;
        }
        pollfd readable{descriptor, POLLIN, 0};
        ::poll(&readable, 1, 5);
    }
    return false;
}

double ProportionalMiB(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// One connection watches the root window for the whole run; it also keeps the server from
// resetting between two starts.
TStart StartOnce(xcb_connection_t* connection, const QString& program, const QProcessEnvironment& environment,
                 const QString& folder)
{
    xcb_flush(connection);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
        std::free(event);  // what the previous start left

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto started = std::chrono::steady_clock::now();
    process.start(program, {});
    TStart result;
    if (process.waitForStarted(MapBoundMs) && WaitForMap(connection, started + std::chrono::milliseconds(MapBoundMs))) {
        result.MapMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        process.waitForFinished(IdleMs);  // idles meanwhile
        result.ResidentMiB = ProportionalMiB(process.processId());
    }
    else
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(process.errorString()));
    process.kill();
    process.waitForFinished(MapBoundMs);
    return result;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 3 || qEnvironmentVariable("DISPLAY").isEmpty()) {
        std::fprintf(stderr, "usage: startup_bench UPDATER BARE_WINDOW [scratch] [runs], on an X display\n");
        return 2;
    }
    const QString scratch = (argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::tempPath()) + "/qelbix-startup-bench";
    const int runs = argc > 4 ? std::atoi(argv[4]) : 7;
    QDir(scratch).removeRecursively();
    std::unique_ptr<xcb_connection_t, TXcbDeleter> display(xcb_connect(nullptr, nullptr));
    if (const int error = xcb_connection_has_error(display.get()); error != 0) {
        std::fprintf(stderr, "cannot connect to the X display (%d)\n", error);
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(display.get())).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(display.get(), screen->root, XCB_CW_EVENT_MASK, &mask);
    const QString bareWindow = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();

    // The updater runs under its own name with a deployment file that points at a closed loopback
    // port, and with every folder of the user in the scratch folder.
    const QString folder = scratch + "/updater";
    QDir().mkpath(folder);
    const QString updater = folder + "/QelbixNet Updater";
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), updater)) {
        std::fprintf(stderr, "cannot copy the updater\n");
        return 1;
    }
    QFile deployment(folder + "/deployment.xml");
    if (!deployment.open(QIODevice::WriteOnly) ||
        deployment.write("<deployment port=\"9\"><host role=\"scripts-server1\">127.0.0.1</host><host role=\"bot-server1\">"
                         "127.0.0.2</host><host role=\"server2\">127.0.0.3</host><host role=\"server3\">127.0.0.4</host>"
                         "</deployment>") < 0) {
        std::fprintf(stderr, "cannot write the deployment file\n");
        return 1;
    }
    deployment.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "LOCALAPPDATA"})
        environment.insert(QString::fromLatin1(name), scratch + "/home/" + QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch + "/runtime");
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "LOCALAPPDATA"})
        QDir().mkpath(scratch + "/home/" + QString::fromLatin1(name));
    QDir().mkpath(scratch + "/runtime");
    QFile::setPermissions(scratch + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    // One start of each first: the page cache and the font cache, then the runs in turn.
    StartOnce(display.get(), bareWindow, environment, folder);
    StartOnce(display.get(), updater, environment, folder);
    std::vector<double> bareMap, bareMemory, updaterMap, updaterMemory;
    for (int run = 0; run < runs; ++run) {
        for (const bool isUpdater : {false, true}) {
            const TStart start = StartOnce(display.get(), isUpdater ? updater : bareWindow, environment, folder);
            if (start.MapMs < 0) {
                std::fprintf(stderr, "the %s window was not mapped\n", isUpdater ? "updater's" : "bare");
                return 1;
            }
            (isUpdater ? updaterMap : bareMap).push_back(start.MapMs);
            (isUpdater ? updaterMemory : bareMemory).push_back(start.ResidentMiB);
        }
    }
    const double bare = Median(bareMap);
    const double mapped = Median(updaterMap);
    std::printf("time to map, median of %d: bare Qt window %.1f ms, updater %.1f ms: ratio %.2f (goal <= 1.5)\n", runs, bare,
                mapped, mapped / bare);
    std::printf("memory after %d s idle (PSS), median: bare Qt window %.1f MiB, updater %.1f MiB: ratio %.2f (goal <= 1.5)\n",
                IdleMs / 1000, Median(bareMemory), Median(updaterMemory), Median(updaterMemory) / Median(bareMemory));
    QDir(scratch).removeRecursively();
    return 0;
}
