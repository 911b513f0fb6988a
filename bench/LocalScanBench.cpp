// RunLocalScan over many small files against a plain read of the same files and against checking
// them one by one on one thread. With --busy, another thread keeps one core busy meanwhile.
// Usage: local_scan_bench [folder] [file count] [file size in KiB] [--busy]
#include "BenchSupport.h"
#include "check/FileHash.h"
#include "check/LocalFileScan.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    bool busy = false;
    const QStringList arguments = bench::TakeBusyOption(argc, argv, busy);
    // The fixed subfolder name is appended to whatever folder is given, so every run writes into,
    // and reuses, the same file set there.
    const QString folder = (arguments.size() > 1 ? arguments[1] : QDir::tempPath()) + QStringLiteral("/qelbix-scan-bench");
    const int count = arguments.size() > 2 ? arguments[2].toInt() : 10000;
    // The size is given in KiB, so the default 64 becomes 65536 bytes per file.
    const int64_t size = (arguments.size() > 3 ? arguments[3].toLongLong() : 64) * 1024;
    QDir().mkpath(folder);

    std::printf("preparing %d files of %lld KiB in %s%s\n", count, static_cast<long long>(size / 1024), qPrintable(folder),
                busy ? "; one core kept busy while timing" : "");
    QStringList paths;
    QStringList hashes;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/file%1.dat").arg(i);
        // The file index is the seed, so each file gets different bytes.
        bench::WriteRandomFile(path, size, static_cast<uint32_t>(i));
        paths << path;
    }
    for (const QString& path : paths)
        hashes << HashText(FileHash(path));  // warms the cache; every file is current
    const auto plainReadAll = [&] {
        for (const QString& path : paths)
            bench::PlainRead(path, FileHashChunkSize);
    };
    plainReadAll();

    const auto oneThreadAll = [&] {
        for (qsizetype i = 0; i < paths.size(); ++i)
            (void)FileNeedsUpdate(paths[i], hashes[i]);
    };

    // The busy thread lives only from here to the reset below, so preparation and the printed
    // results run without it.
    std::optional<bench::TBusyCore> busyCore;
    if (busy)
        busyCore.emplace();
    constexpr int Runs = 5;
    double plainSeconds = 1e300;
    double oneThreadSeconds = 1e300;
    double scanSeconds = 1e300;
    int outdated = 0;
    // Each round times all three ways once, and each keeps the fastest of its five runs.
    for (int round = 0; round < Runs; ++round) {
        plainSeconds = std::min(plainSeconds, bench::BestSeconds(1, plainReadAll));
        oneThreadSeconds = std::min(oneThreadSeconds, bench::BestSeconds(1, oneThreadAll));
        scanSeconds = std::min(scanSeconds, bench::BestSeconds(1, [&] {
            const QList<bool> marks = RunLocalScan(paths, hashes);
            // Each true mark is a file that RunLocalScan reports as outdated; only the last
            // round's count is kept.
            outdated = static_cast<int>(marks.count(true));
        }));
    }
    busyCore.reset();
    // With the defaults this is 10000 files times 64 KiB, which is 625 MiB read per way.
    const double mib = static_cast<double>(size) * count / 1048576.0;
    std::printf("plain read   : %8.3f s  %8.1f MiB/s\n", plainSeconds, mib / plainSeconds);
    std::printf("one thread   : %8.3f s  %8.1f MiB/s\n", oneThreadSeconds, mib / oneThreadSeconds);
    std::printf("RunLocalScan : %8.3f s  %8.1f MiB/s  (%d outdated)\n", scanSeconds, mib / scanSeconds, outdated);
    std::printf("ratio RunLocalScan / plain read: %.3f (goal >= 1.0 on a quiet machine)\n", plainSeconds / scanSeconds);
    std::printf("ratio RunLocalScan / one thread: %.3f (goal >= 1.0 with a core busy)\n", oneThreadSeconds / scanSeconds);
    std::printf("peak resident memory: %.1f MiB\n", bench::PeakResidentMiB());
    // A file reported as outdated in the last scan means the scan disagrees with the hashes just
    // taken, so the run fails.
    return outdated == 0 ? 0 : 1;
}
