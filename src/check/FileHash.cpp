#include "FileHash.h"

#include "platform/Exceptions.h"
#include "platform/ReadOnlyFile.h"
#include "platform/SystemError.h"

#include <isa-l/crc.h>
#include <zlib.h>

#include <thread>

namespace {

// Large files are hashed in two halves on two threads and the two checksums joined: reading is
// a copy out of the page cache, and two copies at once nearly halve the time.
constexpr int64_t ParallelDecisionOffset = 1 << 20;
constexpr int64_t ParallelMinimumRest = 16 << 20;

[[noreturn]] void RaiseReadError(const QString& path, int error)
{
    throw EOSError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, SystemErrorMessage(error)), error);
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
    const int64_t middle = offset + ((size - offset) / 2 & ~int64_t(FileHashChunkSize - 1));
    TRangeHash secondHalf;
    std::thread helper([&] { secondHalf = HashRange(file, middle, -1, 0); });
    const TRangeHash firstHalf = HashRange(file, offset, middle, crc);
    helper.join();
    if (firstHalf.Error != 0)
        RaiseReadError(path, firstHalf.Error);
    if (secondHalf.Error != 0)
        RaiseReadError(path, secondHalf.Error);
    return static_cast<uint32_t>(crc32_combine64(firstHalf.Crc, secondHalf.Crc, secondHalf.Length));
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
        throw EOSError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, SystemErrorMessage(error)), error);
    }
    if (!file.IsRegularFile() && !file.IsFolder())  // a pipe or device could block the hash or never end
        throw Exception(QStringLiteral("Cannot read file \"%1\". It is not a regular file.").arg(path));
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
