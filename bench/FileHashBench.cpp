// FileHash over a large file against a plain read of the same file and against hashing it on one
// thread, all from a warm page cache. With --busy, another thread keeps one core busy meanwhile.
// Usage: file_hash_bench [folder] [size in MiB] [--busy]
#include "BenchSupport.h"
#include "check/FileHash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

// The same checksum read front to back on the calling thread alone.
uint32_t OneThreadHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 0;
    static std::vector<char> buffer(FileHashChunkSize);
    uint32_t crc = 0;
    for (qint64 count; (count = file.read(buffer.data(), static_cast<qint64>(buffer.size()))) > 0;)
        crc = UpdateCrc32(crc, buffer.data(), static_cast<std::size_t>(count));
    return crc;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    bool busy = false;
    const QStringList arguments = bench::TakeBusyOption(argc, argv, busy);
    const QString folder = arguments.size() > 1 ? arguments[1] : QDir::tempPath();
    const int64_t sizeMiB = arguments.size() > 2 ? arguments[2].toLongLong() : 1024;
    const QString path = folder + QStringLiteral("/qelbix-hash-bench.bin");
    const int64_t size = sizeMiB * 1048576;

    std::printf("preparing %lld MiB in %s%s\n", static_cast<long long>(sizeMiB), qPrintable(folder),
                busy ? "; one core kept busy while timing" : "");
    bench::WriteRandomFile(path, size, 2026);
    bench::PlainRead(path, FileHashChunkSize);  // warm the page cache and touch the read buffer
    volatile int32_t sink = FileHash(path);     // touch the hash buffer
    const bool same = static_cast<int32_t>(OneThreadHash(path)) == sink;
    const double rssBefore = bench::PeakResidentMiB();

    std::optional<bench::TBusyCore> busyCore;
    if (busy)
        busyCore.emplace();
    constexpr int Runs = 5;
    double plainSeconds = 1e300;
    double oneThreadSeconds = 1e300;
    double hashSeconds = 1e300;
    // Interleaved, so that all see the same machine state.
    for (int round = 0; round < Runs; ++round) {
        plainSeconds = std::min(plainSeconds, bench::BestSeconds(1, [&] { bench::PlainRead(path, FileHashChunkSize); }));
        oneThreadSeconds = std::min(oneThreadSeconds, bench::BestSeconds(1, [&] { sink = static_cast<int32_t>(OneThreadHash(path)); }));
        hashSeconds = std::min(hashSeconds, bench::BestSeconds(1, [&] { sink = FileHash(path); }));
    }
    busyCore.reset();
    (void)sink;
    const double gib = static_cast<double>(size) / (1024.0 * 1048576.0);
    std::printf("plain read (32 KiB chunks): %8.3f s  %6.2f GiB/s\n", plainSeconds, gib / plainSeconds);
    std::printf("hash on one thread        : %8.3f s  %6.2f GiB/s\n", oneThreadSeconds, gib / oneThreadSeconds);
    std::printf("FileHash                  : %8.3f s  %6.2f GiB/s\n", hashSeconds, gib / hashSeconds);
    std::printf("ratio FileHash / plain read: %.3f (goal >= 1.0 on a quiet machine)\n", plainSeconds / hashSeconds);
    std::printf("ratio FileHash / one thread: %.3f (goal >= 1.0 with a core busy)\n", oneThreadSeconds / hashSeconds);
    std::printf("peak resident memory: %.1f MiB before timing, %.1f MiB after\n", rssBefore, bench::PeakResidentMiB());
    std::printf("checksum %s, the same on one thread: %s\n", qPrintable(HashText(FileHash(path))), same ? "yes" : "NO");
    return same ? 0 : 1;
}
