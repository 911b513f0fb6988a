// A full ZIP install of a bundle of compressible files (archive already downloaded) through the
// check, extract, verify and install passes, against `bsdtar -xf` of the same archive followed by
// `sync`, in one run. Also reports our peak memory during the install and the longest gap between
// the ticks of a 10 ms timer on the calling thread while the passes run, beside the same figure
// with the process idle, which is what the machine's other load alone causes.
// Usage: bundle_bench [scratch folder] [size in MiB] [file count]
#include "BenchSupport.h"
#include "BundleBenchArchive.h"
#include "check/FileHash.h"
#include "downloads/BundleEntryTable.h"
#include "downloads/BundleWorkFolder.h"
#include "downloads/ProductBundle.h"
#include "platform/Exceptions.h"
#include "platform/PrivateCacheFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int RunCommand(const char* program, const QList<QByteArray>& arguments)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const QByteArray& argument : arguments)
            argv.push_back(const_cast<char*>(argument.constData()));
        argv.push_back(nullptr);
        ::execvp(program, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double RunBsdtar(const QString& archive, const QString& output)
{
    QDir(output).removeRecursively();
    QDir().mkpath(output);
    ::sync();
    const auto start = Clock::now();
    if (RunCommand("bsdtar", {"-xf", QFile::encodeName(archive), "-C", QFile::encodeName(output)}) != 0)
        throw std::runtime_error("bsdtar failed");
    ::sync();
    return SecondsSince(start);
}

// Forgets the peak so far, so that the next reading is the peak of what follows.
void ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double PeakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The same timer with nothing else to do in this process, for as long as an install takes: the
// gaps that the machine's other load causes on its own.
double IdleLongestTickGapMs(double seconds)
{
    QTimer ticker;
    ticker.setInterval(10);
    QElapsedTimer sinceTick;
    double longestGap = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    const auto start = Clock::now();
    ticker.start();
    sinceTick.start();
    while (SecondsSince(start) < seconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return longestGap;
}

struct TOurRun {
    double Seconds = 0;
    double PeakMiB = 0;
    double LongestTickGapMs = 0;
};

TOurRun RunOurs(const QString& archive, const QList<TBundleFile>& manifest, const QString& output)
{
    QDir(output).removeRecursively();
    ::sync();

    // A 10 ms timer stands for the window's own work; its longest gap is how long the window
    // would have been unable to react.
    QTimer ticker;
    ticker.setInterval(10);
    QElapsedTimer sinceTick;
    double longestGap = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });

    TBundleCallbacks callbacks;
    callbacks.State = [](const QString&, TZipState) {};
    callbacks.StopRequested = [] { return false; };
    callbacks.Status = [](const QString&) {};
    callbacks.Progress = [](int) {};
    callbacks.ProcessMessages = [] { QCoreApplication::processEvents(); };

    ResetPeakMemory();
    const auto start = Clock::now();
    ticker.start();
    sinceTick.start();
    {
        // The archive is downloaded into the run's work folder; a hard link puts it there at no cost.
        const TBundleWorkFolder work(PrivateCacheFolder());
        if (::link(QFile::encodeName(archive).constData(), QFile::encodeName(work.ArchivePath()).constData()) != 0)
            QFile::copy(archive, work.ArchivePath());
        const TBundleEntryTable table(manifest);
        InstallBundleArchive(work.ArchivePath(), table, work.FilesFolder(), output, callbacks);
    }
    ticker.stop();
    TOurRun run;
    run.Seconds = SecondsSince(start);
    run.PeakMiB = PeakMemoryMiB();
    run.LongestTickGapMs = longestGap;
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString scratch = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath()) + "/qelbix-bundle-bench";
    const int64_t sizeMiB = argc > 2 ? std::atoll(argv[2]) : 1024;
    const int count = argc > 3 ? std::atoi(argv[3]) : 20;
    QDir().mkpath(scratch);
    // The work folder goes where the program puts it, below the cache folder, here on the scratch volume.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(scratch + "/cache"));

    try {
        const QString archive = scratch + QStringLiteral("/bundle-%1MiB-%2.zip").arg(sizeMiB).arg(count);
        const QList<TBundleFile> manifest = bench::PrepareBundle(scratch, archive, sizeMiB << 20, count);
        std::printf("archive %s: %.1f MiB holding %lld MiB in %d files; cache folder %s\n", qPrintable(archive),
                    static_cast<double>(QFileInfo(archive).size()) / 1048576.0, static_cast<long long>(sizeMiB), count,
                    qPrintable(PrivateCacheFolder()));
        bench::PlainRead(archive, 1 << 20);  // both read the archive from the page cache

        constexpr int Runs = 3;
        double bsdtarBest = 1e300;
        TOurRun oursBest{1e300, 0, 0};
        double peak = 0;
        double gap = 0;
        double idleGapMax = 0;
        for (int round = 0; round < Runs; ++round) {
            const double bsdtar = RunBsdtar(archive, scratch + "/bsdtar-output");
            QDir(scratch + "/bsdtar-output").removeRecursively();
            const TOurRun ours = RunOurs(archive, manifest, scratch + "/product");
            const double idleGap = IdleLongestTickGapMs(ours.Seconds);
            std::printf("round %d: bsdtar -xf + sync %.3f s, full ZIP install %.3f s (peak %.1f MiB, longest tick gap %.1f ms, "
                        "%.1f ms while idle)\n",
                        round + 1, bsdtar, ours.Seconds, ours.PeakMiB, ours.LongestTickGapMs, idleGap);
            idleGapMax = std::max(idleGapMax, idleGap);
            bsdtarBest = std::min(bsdtarBest, bsdtar);
            if (ours.Seconds < oursBest.Seconds)
                oursBest = ours;
            peak = std::max(peak, ours.PeakMiB);
            gap = std::max(gap, ours.LongestTickGapMs);
        }
        const double mib = static_cast<double>(sizeMiB);
        std::printf("bsdtar -xf, then sync:                   %7.3f s  %7.1f MiB/s\n", bsdtarBest, mib / bsdtarBest);
        std::printf("full ZIP check, extract, verify, install: %7.3f s  %7.1f MiB/s\n", oursBest.Seconds, mib / oursBest.Seconds);
        std::printf("time ratio full ZIP / bsdtar: %.2f (goal <= 1.25)\n", oursBest.Seconds / bsdtarBest);
        std::printf("peak memory of the install: %.1f MiB (goal < 64)\n", peak);
        std::printf("longest gap between 10 ms timer ticks: %.1f ms (goal < 50); %.1f ms with this process idle\n", gap,
                    idleGapMax);
        QDir(scratch + "/product").removeRecursively();
    } catch (const Exception& error) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(error.Message()));
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
