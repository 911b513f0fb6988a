/*
 * Extracts one ZIP entry to a new file while keeping both memory use and output size bounded.
 * TStoredInput reads the entry's compressed bytes from the archive in pieces of up to 256 KiB, and
 * CopyStored or Inflate passes them on. TBoundedOutput refuses any write past the declared size
 * before it reaches the disk, and sums a CRC-32 of what it writes. ExtractEntryData picks the path
 * by compression method and returns the CRC and byte count once the file is closed.
 */
#include "EntryExtraction.h"

#include "DownloadStopped.h"
#include "ZipReader.h"
#include "check/FileHash.h"
#include "platform/Exceptions.h"
#include "platform/ReadOnlyFile.h"
#include "platform/WritableFile.h"
#include "shell/FileError.h"
#include "shell/UiLanguages.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <memory>

namespace {

// Memory per extraction stays at two pieces and the inflate state, whatever the entry's size.
constexpr std::size_t PieceSize = 256 << 10;

// The output side: checks the bound before a byte reaches the disk, and sums the CRC-32.
class TBoundedOutput {
public:
    TBoundedOutput(const QString& path, int64_t declaredSize) : FPath(path), FDeclaredSize(declaredSize)
    {
        if (const int error = FFile.CreateNew(path); error != 0)
            RaiseFileError(path, error);
    }

    void Write(const uint8_t* data, std::size_t size)
    {
        // Refuses the whole write before any of it reaches the disk. Example: declared 100 and
        // written 90, so a 20-byte write fails.
        if (static_cast<int64_t>(size) > FDeclaredSize - FWritten)
            throw Exception(Translate(QStringLiteral("Archive entry is larger than its declared size")));
        if (const int error = FFile.Write(data, size); error != 0)
            RaiseFileError(FPath, error);
        // The CRC covers only bytes actually written, so it describes the file on disk.
        FCrc = UpdateCrc32(FCrc, data, size);
        FWritten += static_cast<int64_t>(size);
    }

    TExtractedData Close()
    {
        if (const int error = FFile.Close(); error != 0)
            RaiseFileError(FPath, error);
        return {FCrc, FWritten};
    }

private:
    TWritableFile FFile;
    QString FPath;
    int64_t FDeclaredSize;
    int64_t FWritten = 0;
    uint32_t FCrc = 0;
};

// The input side: the entry's compressed bytes, piece by piece.
class TStoredInput {
public:
    TStoredInput(const TReadOnlyFile& archive, const TBundleEntry& entry)
        : FArchive(archive), FOffset(entry.DataOffset), FLeft(entry.CompressedSize)
    {
    }

    bool AtEnd() const { return FLeft == 0; }

    std::size_t Read(uint8_t* buffer)
    {
        // Repeats ReadAt until the whole piece has arrived; a count of zero or less counts as a
        // damaged archive.
        const std::size_t wanted = static_cast<std::size_t>(std::min<uint64_t>(FLeft, PieceSize));
        for (std::size_t done = 0; done < wanted;) {
            int error = 0;
            const std::ptrdiff_t count = FArchive.ReadAt(buffer + done, wanted - done, static_cast<int64_t>(FOffset + done), error);
            if (count <= 0)
                RaiseDamagedArchive();
            done += static_cast<std::size_t>(count);
        }
        FOffset += wanted;
        FLeft -= wanted;
        return wanted;
    }

private:
    const TReadOnlyFile& FArchive;
    uint64_t FOffset;
    uint64_t FLeft;
};

// The decoder state and both pieces, allocated once per extraction; stored entries reuse In as
// their copy buffer.
struct TInflateBuffers {
    inflate_state State;
    uint8_t In[PieceSize];
    uint8_t Out[PieceSize];
};

void CopyStored(TStoredInput& input, TBoundedOutput& output, uint8_t* buffer, const std::function<bool()>& stopRequested)
{
    while (!input.AtEnd()) {
        CheckNotStopped(stopRequested);
        output.Write(buffer, input.Read(buffer));
    }
}

void Inflate(TStoredInput& input, TBoundedOutput& output, TInflateBuffers& buffers, const std::function<bool()>& stopRequested)
{
    inflate_state& state = buffers.State;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_DEFLATE;  // raw deflate data, as ZIP stores it
    for (;;) {
        CheckNotStopped(stopRequested);
        // Reads more only after the decoder has consumed the previous piece, so unread input
        // carries over.
        if (state.avail_in == 0 && !input.AtEnd()) {
            state.avail_in = static_cast<uint32_t>(input.Read(buffers.In));
            state.next_in = buffers.In;
        }
        const uint32_t inputBefore = state.avail_in;
        state.next_out = buffers.Out;
        state.avail_out = PieceSize;
        const int result = isal_inflate(&state);
        // A request for a preset dictionary is treated as damage as well.
        if (result < 0 || result == ISAL_NEED_DICT)
            RaiseDamagedArchive();
        const std::size_t produced = PieceSize - state.avail_out;
        output.Write(buffers.Out, produced);
        // The end of the final block is the only normal exit from the loop.
        if (state.block_state == ISAL_BLOCK_FINISH)
            return;
        // No progress with all input given: the data ends before its last block.
        if (produced == 0 && state.avail_in == inputBefore && (input.AtEnd() || state.avail_in > 0))
            RaiseDamagedArchive();
    }
}

}  // namespace

TExtractedData ExtractEntryData(const TReadOnlyFile& archive, const TBundleEntry& entry, const QString& target,
                                const std::function<bool()>& stopRequested)
{
    const auto buffers = std::make_unique<TInflateBuffers>();
    TStoredInput input(archive, entry);
    TBoundedOutput output(target, entry.Size);
    if (entry.Method == ZipMethodStored)
        CopyStored(input, output, buffers->In, stopRequested);
    else
        Inflate(input, output, *buffers, stopRequested);
    // Closing can fail as well, so the CRC and size are returned only once the close succeeds.
    return output.Close();
}
