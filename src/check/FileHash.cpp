#include "FileHash.h"

#include "platform/Exceptions.h"
#include "platform/ReadOnlyFile.h"
#include "platform/SystemError.h"
#include "shell/PlaceholderText.h"
#include "shell/UiLanguages.h"

#include <isa-l/crc.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// The rest of a large file is hashed in blocks that the threads take in turn from a shared
// counter, and the blocks' checksums are joined in order: reading is a copy out of the page cache,
// and two copies at once nearly halve the time. A thread slowed by other work simply takes fewer
// blocks.
constexpr int64_t ParallelDecisionOffset = 1 << 20;
constexpr int64_t ParallelMinimumRest = 16 << 20;
constexpr int64_t HashBlockSize = 4 << 20;
constexpr unsigned MaximumHashThreads = 4;

[[noreturn]] void RaiseReadError(const QString& path, int error)
{
    throw EOSError(FillPlaceholders(Translate(QStringLiteral("Cannot read file \"%s\". %s")), {path, SystemErrorMessage(error)}), error);
}

struct TRangeHash {
    uint32_t Crc = 0;
    int64_t Length = 0;
    int Error = 0;
};

// Hashes [from, to) or up to the end of the file when to is negative.
TRangeHash HashRange(const TReadOnlyFile& file, int64_t from, int64_t to, uint32_t crc)
{
    alignas(64) unsigned char buffer[FileHashChunkSize];
    TRangeHash result{crc, 0, 0};
    for (int64_t offset = from; to < 0 || offset < to;) {
        const std::size_t wanted = to < 0 ? sizeof buffer : static_cast<std::size_t>(std::min<int64_t>(sizeof buffer, to - offset));
        const std::ptrdiff_t count = file.ReadAt(buffer, wanted, offset, result.Error);
        if (count <= 0)
            break;
        result.Crc = UpdateCrc32(result.Crc, buffer, static_cast<std::size_t>(count));
        result.Length += count;
        offset += count;
    }
    return result;
}

uint32_t HashRestInParallel(const QString& path, const TReadOnlyFile& file, int64_t offset, int64_t size, uint32_t crc)
{
    const int64_t blocks = (size - offset + HashBlockSize - 1) / HashBlockSize;
    std::vector<TRangeHash> results(static_cast<std::size_t>(blocks));
    std::atomic<int64_t> next{0};
    const auto work = [&] {
        for (int64_t block = next.fetch_add(1); block < blocks; block = next.fetch_add(1)) {
            const int64_t from = offset + block * HashBlockSize;
            // The last block reads on to the end, as a read from front to back would.
            TRangeHash& result = results[static_cast<std::size_t>(block)];
            result = HashRange(file, from, block + 1 == blocks ? -1 : from + HashBlockSize, 0);
            if (result.Error != 0)
                next = blocks;
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, MaximumHashThreads);
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    for (const TRangeHash& result : results) {
        if (result.Error != 0)
            RaiseReadError(path, result.Error);
        crc = static_cast<uint32_t>(crc32_combine64(crc, result.Crc, result.Length));
    }
    return crc;
}

}  // namespace

uint32_t UpdateCrc32(uint32_t crc, const void* data, std::size_t length)
{
    // ISA-L's folding implementation of the same reflected CRC-32 as zlib's crc32().
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), length);
}

std::optional<int32_t> ExistingFileHash(const QString& path)
{
    TReadOnlyFile file;
    if (const int error = file.Open(path); error != 0) {
        if (IsNoSuchFileError(error))
            return std::nullopt;
        throw EOSError(FillPlaceholders(Translate(QStringLiteral("Cannot open file \"%s\". %s")), {path, SystemErrorMessage(error)}), error);
    }
    if (!file.IsRegularFile() && !file.IsFolder())  // a pipe or device could block the hash or never end
        throw Exception(FillPlaceholders(Translate(QStringLiteral("Cannot read file \"%s\". It is not a regular file.")), {path}));
    const TRangeHash head = HashRange(file, 0, ParallelDecisionOffset, 0);
    if (IsFolderError(head.Error))
        return std::nullopt;  // a folder is no file
    if (head.Error != 0)
        RaiseReadError(path, head.Error);
    if (head.Length < ParallelDecisionOffset)
        return static_cast<int32_t>(head.Crc);
    if (const int64_t size = file.Size(); size - head.Length >= ParallelMinimumRest)
        return static_cast<int32_t>(HashRestInParallel(path, file, head.Length, size, head.Crc));
    const TRangeHash rest = HashRange(file, head.Length, -1, head.Crc);
    if (rest.Error != 0)
        RaiseReadError(path, rest.Error);
    return static_cast<int32_t>(rest.Crc);
}

int32_t FileHash(const QString& path)
{
    return ExistingFileHash(path).value_or(0);
}

QString HashText(int32_t hash)
{
    return QString::number(hash);
}
