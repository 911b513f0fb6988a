// RunLocalScan over many small files against a plain read of the same files.
// Usage: local_scan_bench [folder] [file count] [file size in KiB]
#include "BenchSupport.h"
#include "check/FileHash.h"
#include "check/LocalFileScan.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString folder = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath()) + QStringLiteral("/qelbix-scan-bench");
    const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int64_t size = (argc > 3 ? std::atoll(argv[3]) : 64) * 1024;
    QDir().mkpath(folder);

    std::printf("preparing %d files of %lld KiB in %s\n", count, static_cast<long long>(size / 1024), qPrintable(folder));
    QStringList paths;
    QStringList hashes;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/file%1.dat").arg(i);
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

    constexpr int Runs = 5;
    double plainSeconds = 1e300;
    double scanSeconds = 1e300;
    int outdated = 0;
    for (int round = 0; round < Runs; ++round) {
        plainSeconds = std::min(plainSeconds, bench::BestSeconds(1, plainReadAll));
        scanSeconds = std::min(scanSeconds, bench::BestSeconds(1, [&] {
            const QList<bool> marks = RunLocalScan(paths, hashes);
            outdated = static_cast<int>(marks.count(true));
        }));
    }
    const double mib = static_cast<double>(size) * count / 1048576.0;
    std::printf("plain read   : %8.3f s  %8.1f MiB/s\n", plainSeconds, mib / plainSeconds);
    std::printf("RunLocalScan : %8.3f s  %8.1f MiB/s  (%d outdated)\n", scanSeconds, mib / scanSeconds, outdated);
    std::printf("ratio RunLocalScan / plain read: %.3f (goal >= 0.85)\n", plainSeconds / scanSeconds);
    std::printf("peak resident memory: %.1f MiB\n", bench::PeakResidentMiB());
    return outdated == 0 ? 0 : 1;
}
