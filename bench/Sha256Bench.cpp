// The cost that SHA-256 adds to a verified download. The download worker streams every received
// piece into the part file and through CRC-32; with a pinned key each piece also goes through
// SHA-256. Both ways are timed in one run over the same bytes: the hashes alone, and the hashes
// with the part-file writes of the worker's sink.
// Usage: sha256_bench [folder] [size in MiB]
#include "BenchSupport.h"
#include "check/FileHash.h"
#include "check/Sha256Hash.h"
#include "platform/WritableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::size_t PieceSize = 65536;  // the worker's receive pieces
constexpr std::size_t RingSize = 64 << 20;

struct TResult {
    uint32_t Crc = 0;
    QString Sha256;
};

enum class ESha256 { None, Inline };

// Streams size bytes from the ring in pieces through CRC-32, SHA-256 when asked, and into the file
// when a path is given, all on one thread as the download sink does.
TResult Stream(const std::vector<unsigned char>& ring, int64_t size, ESha256 mode, const QString& path)
{
    TWritableFile file;
    if (!path.isEmpty() && file.Create(path) != 0)
        throw std::runtime_error("cannot create " + path.toStdString());
    const bool sha256 = mode == ESha256::Inline;
    TSha256Hash hash;
    TResult result;
    for (int64_t offset = 0; offset < size; offset += PieceSize) {
        const unsigned char* piece = ring.data() + offset % static_cast<int64_t>(RingSize);
        if (!path.isEmpty() && file.Write(piece, PieceSize) != 0)
            throw std::runtime_error("cannot write " + path.toStdString());
        result.Crc = UpdateCrc32(result.Crc, piece, PieceSize);
        if (sha256)
            hash.Update(piece, PieceSize);
    }
    if (!path.isEmpty() && file.Close() != 0)
        throw std::runtime_error("cannot close " + path.toStdString());
    if (sha256)
        result.Sha256 = hash.FinalText();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int64_t sizeMiB = argc > 2 ? std::atoll(argv[2]) : 1024;
    const int64_t size = sizeMiB * 1048576 / PieceSize * PieceSize;
    const QString path = folder + QStringLiteral("/qelbix-sha256-bench.part");

    std::vector<unsigned char> ring(RingSize);
    std::mt19937 random(2026);
    for (unsigned char& byte : ring)
        byte = static_cast<unsigned char>(random());
    // Touch the ring and the hash code once before timing.
    Stream(ring, RingSize, ESha256::Inline, path);

    constexpr int Rounds = 3;
    double crcOnly = 1e300, withSha = 1e300, sinkCrc = 1e300, sinkSha = 1e300;
    // Interleaved, so that every way sees the same machine state; the best round of each counts.
    for (int round = 0; round < Rounds; ++round) {
        crcOnly = std::min(crcOnly, bench::BestSeconds(1, [&] { Stream(ring, size, ESha256::None, {}); }));
        withSha = std::min(withSha, bench::BestSeconds(1, [&] { Stream(ring, size, ESha256::Inline, {}); }));
        sinkCrc = std::min(sinkCrc, bench::BestSeconds(1, [&] { Stream(ring, size, ESha256::None, path); }));
        sinkSha = std::min(sinkSha, bench::BestSeconds(1, [&] { Stream(ring, size, ESha256::Inline, path); }));
    }
    QFile::remove(path);

    const double gib = static_cast<double>(size) / (1024.0 * 1048576.0);
    std::printf("%lld MiB in %zu KiB pieces, part file in %s\n", static_cast<long long>(sizeMiB), PieceSize / 1024, qPrintable(folder));
    std::printf("CRC-32                      : %8.3f s  %6.2f GiB/s\n", crcOnly, gib / crcOnly);
    std::printf("CRC-32 + SHA-256            : %8.3f s  %6.2f GiB/s\n", withSha, gib / withSha);
    std::printf("part file + CRC-32          : %8.3f s  %6.2f GiB/s\n", sinkCrc, gib / sinkCrc);
    std::printf("part file + CRC-32 + SHA-256: %8.3f s  %6.2f GiB/s\n", sinkSha, gib / sinkSha);
    std::printf("SHA-256 adds %.3f s per GiB\n", (withSha - crcOnly) / gib);
    std::printf("ratio hashes alone, with / without SHA-256: %.3f\n", withSha / crcOnly);
    std::printf("ratio sink, with / without SHA-256 on the same thread: %.3f\n", sinkSha / sinkCrc);
    return 0;
}
