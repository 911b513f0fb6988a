// FileHash over a large file against a plain read of the same file, both from a warm page cache.
// Usage: file_hash_bench [folder] [size in MiB]
#include "BenchSupport.h"
#include "check/FileHash.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int64_t sizeMiB = argc > 2 ? std::atoll(argv[2]) : 1024;
    const QString path = folder + QStringLiteral("/qelbix-hash-bench.bin");
    const int64_t size = sizeMiB * 1048576;

    std::printf("preparing %lld MiB in %s\n", static_cast<long long>(sizeMiB), qPrintable(folder));
    bench::WriteRandomFile(path, size, 2026);
    bench::PlainRead(path, FileHashChunkSize);  // warm the page cache and touch the read buffer
    volatile int32_t sink = FileHash(path);     // touch the hash buffer
    const double rssBefore = bench::PeakResidentMiB();

    constexpr int Runs = 5;
    double plainSeconds = 0;
    double hashSeconds = 0;
    // Interleaved, so that both see the same machine state.
    for (int round = 0; round < Runs; ++round) {
        const double plain = bench::BestSeconds(1, [&] { bench::PlainRead(path, FileHashChunkSize); });
        const double hash = bench::BestSeconds(1, [&] { sink = FileHash(path); });
        plainSeconds = round == 0 ? plain : std::min(plainSeconds, plain);
        hashSeconds = round == 0 ? hash : std::min(hashSeconds, hash);
    }
    (void)sink;
    const double gib = static_cast<double>(size) / (1024.0 * 1048576.0);
    std::printf("plain read (32 KiB chunks): %8.3f s  %6.2f GiB/s\n", plainSeconds, gib / plainSeconds);
    std::printf("FileHash                  : %8.3f s  %6.2f GiB/s\n", hashSeconds, gib / hashSeconds);
    std::printf("ratio FileHash / plain read: %.3f (goal >= 0.85)\n", plainSeconds / hashSeconds);
    std::printf("peak resident memory: %.1f MiB before timing, %.1f MiB after\n", rssBefore, bench::PeakResidentMiB());
    std::printf("checksum %s\n", qPrintable(HashText(FileHash(path))));
    return 0;
}
