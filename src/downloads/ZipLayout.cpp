/*
 * Reads a ZIP archive's layout directly from its bytes. FindDirectory locates the end record and
 * any ZIP64 end record, and ReadCentralDirectory parses each entry. LocateData checks every local
 * header against its entry and records where the data starts. ReadZipLayout then checks that no
 * entry overlaps the next one or the central directory. All parsing goes through TFields, which
 * reads little-endian values, and ReadAt, which bounds every read by the file size. Any
 * inconsistency raises the damaged-archive error, except overlap, which has its own message.
 */
#include "ZipLayout.h"

#include "ZipReader.h"
#include "platform/Exceptions.h"
#include "platform/ReadOnlyFile.h"
#include "shell/UiLanguages.h"

#include <algorithm>

namespace {

// Record signatures as the 32-bit values that TFields::U32 returns.
constexpr uint32_t EndSignature = 0x06054b50;
constexpr uint32_t Zip64EndSignature = 0x06064b50;
constexpr uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr uint32_t CentralSignature = 0x02014b50;
constexpr uint32_t LocalSignature = 0x04034b50;
// Sizes of the fixed parts of each record, without their variable-length name, extra or comment
// fields.
constexpr qsizetype EndSize = 22;
constexpr qsizetype Zip64LocatorSize = 20;
constexpr qsizetype Zip64EndSize = 56;
constexpr qsizetype CentralSize = 46;
constexpr qsizetype LocalSize = 30;
// The comment length is a 16-bit field, so the end record lies within the last EndSize +
// MaximumComment bytes.
constexpr qsizetype MaximumComment = 0xFFFF;
// Header id of the ZIP64 extended information extra field.
constexpr uint16_t Zip64ExtraId = 0x0001;

// Little-endian fields of a byte block; a read beyond its end marks the block as damaged.
class TFields {
public:
    // Keeps a reference to the bytes, so the block must outlive the reader; reading may start at
    // any offset.
    explicit TFields(const QByteArray& bytes, qsizetype offset = 0) : FBytes(bytes), FOffset(offset) {}

    uint64_t Read(int width)
    {
        // Comparing width with size minus offset avoids overflow in offset plus width, and a
        // negative offset also fails.
        if (FOffset < 0 || width > FBytes.size() - FOffset)
            RaiseDamagedArchive();
        uint64_t value = 0;
        // Bytes are combined from the highest address down, so bytes 01 02 give 0x0201.
        for (int i = width - 1; i >= 0; --i)
            value = value << 8 | static_cast<uint8_t>(FBytes[FOffset + i]);
        FOffset += width;
        return value;
    }
    uint16_t U16() { return static_cast<uint16_t>(Read(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Read(4)); }
    uint64_t U64() { return Read(8); }
    // The offset advances before the copy, so mid starts at the old position.
    QByteArray Bytes(qsizetype count)
    {
        if (FOffset < 0 || count > FBytes.size() - FOffset)
            RaiseDamagedArchive();
        FOffset += count;
        return FBytes.mid(FOffset - count, count);
    }
    void Skip(qsizetype count) { Bytes(count); }
    qsizetype Offset() const { return FOffset; }

private:
    const QByteArray& FBytes;
    qsizetype FOffset;
};

// Rejects a range that is not wholly inside the file; the test is written as offset > size -
// length to avoid overflow. The loop continues after partial reads, but a failing or empty read
// counts as damage.
QByteArray ReadAt(const TReadOnlyFile& file, uint64_t offset, uint64_t size)
{
    if (size > static_cast<uint64_t>(file.Size()) || offset > static_cast<uint64_t>(file.Size()) - size)
        RaiseDamagedArchive();
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        int error = 0;
        const std::ptrdiff_t count = file.ReadAt(bytes.data() + done, static_cast<std::size_t>(bytes.size() - done),
                                                 static_cast<int64_t>(offset) + done, error);
        if (count <= 0)
            RaiseDamagedArchive();
        done += count;
    }
    return bytes;
}

// Entry count, start offset and byte length of the central directory.
struct TDirectory {
    uint64_t Count = 0;
    uint64_t Offset = 0;
    uint64_t Size = 0;
};

// The ZIP64 end record that a locator just before the end record points to: its wide values
// replace the narrow ones, which must either agree with them or say "see ZIP64".
TDirectory ReadZip64Directory(const TReadOnlyFile& file, uint64_t locatorOffset, const TDirectory& narrow, uint64_t& directoryEnd)
{
    const QByteArray locatorBytes = ReadAt(file, locatorOffset, Zip64LocatorSize);
    TFields locator(locatorBytes);
    locator.Skip(4);  // signature
    const uint32_t recordDisk = locator.U32();
    const uint64_t recordOffset = locator.U64();
    const uint32_t diskCount = locator.U32();
    // Only a single-disk archive is accepted, and the 56-byte ZIP64 end record must lie wholly
    // before its locator.
    if (recordDisk != 0 || diskCount != 1 || locatorOffset < static_cast<uint64_t>(Zip64EndSize) ||
        recordOffset > locatorOffset - Zip64EndSize)
        RaiseDamagedArchive();
    const QByteArray recordBytes = ReadAt(file, recordOffset, Zip64EndSize);
    TFields record(recordBytes);
    if (record.U32() != Zip64EndSignature)
        RaiseDamagedArchive();
    record.Skip(12);  // record size, versions
    const uint32_t disk = record.U32();
    const uint32_t directoryDisk = record.U32();
    const uint64_t diskEntries = record.U64();
    TDirectory wide;
    wide.Count = record.U64();
    wide.Size = record.U64();
    wide.Offset = record.U64();
    // A narrow value passes when it holds the all-ones escape or equals the wide value: a narrow
    // count of 0xFFFF with a wide 70000 passes, a narrow 5 with a wide 7 fails.
    const auto agrees = [](uint64_t narrowValue, uint64_t escape, uint64_t wideValue) {
        return narrowValue == escape || narrowValue == wideValue;
    };
    if (disk != 0 || directoryDisk != 0 || diskEntries != wide.Count || !agrees(narrow.Count, 0xFFFF, wide.Count) ||
        !agrees(narrow.Size, 0xFFFFFFFF, wide.Size) || !agrees(narrow.Offset, 0xFFFFFFFF, wide.Offset))
        RaiseDamagedArchive();
    // With ZIP64 the central directory must end where the ZIP64 end record starts, not where the
    // plain end record starts.
    directoryEnd = recordOffset;
    return wide;
}

// The end record whose comment reaches exactly to the end of the file, the last one found.
TDirectory FindDirectory(const TReadOnlyFile& file)
{
    const uint64_t fileSize = static_cast<uint64_t>(file.Size());
    // A file shorter than this window is read whole.
    const uint64_t tailSize = std::min<uint64_t>(fileSize, EndSize + MaximumComment);
    const QByteArray tail = ReadAt(file, fileSize - tailSize, tailSize);
    // Scans backwards from the last position an end record fits, so the candidate nearest the end
    // of the file is tried first.
    for (qsizetype at = tail.size() - EndSize; at >= 0; --at) {
        TFields end(tail, at);
        if (end.U32() != EndSignature)
            continue;
        const uint16_t disk = end.U16();
        const uint16_t directoryDisk = end.U16();
        const uint16_t diskEntries = end.U16();
        TDirectory directory;
        directory.Count = end.U16();
        directory.Size = end.U32();
        directory.Offset = end.U32();
        // A signature whose comment does not reach exactly to the file's end is a false match and
        // is skipped. For example, a candidate at 100 in a 150-byte tail needs a comment length of
        // 28.
        if (at + EndSize + end.U16() != tail.size())
            continue;
        // Disk fields are checked only after a candidate matches, so a multi-volume archive fails
        // instead of being skipped.
        if (disk != 0 || directoryDisk != 0 || diskEntries != directory.Count)
            RaiseDamagedArchive();
        uint64_t directoryEnd = fileSize - tailSize + static_cast<uint64_t>(at);
        // A ZIP64 locator, when present, occupies the 20 bytes just before the end record.
        if (directoryEnd >= static_cast<uint64_t>(Zip64LocatorSize)) {
            const uint64_t locatorOffset = directoryEnd - Zip64LocatorSize;
            if (TFields(ReadAt(file, locatorOffset, 4)).U32() == Zip64LocatorSignature)
                directory = ReadZip64Directory(file, locatorOffset, directory, directoryEnd);
        }
        // The central directory must end exactly where the end records begin, with no gap and no
        // overlap.
        if (directory.Offset > directoryEnd || directory.Size != directoryEnd - directory.Offset)
            RaiseDamagedArchive();
        return directory;
    }
    // No end record reached the end of the file.
    RaiseDamagedArchive();
}

// Takes the 64-bit values from the ZIP64 extra field for every 32-bit field that points there.
void ApplyZip64Extra(const QByteArray& extra, TZipRecord& record, bool sizeWide, bool compressedWide, bool offsetWide)
{
    bool found = false;
    // Walks the extra block as id, length and data triples; a length that reaches past the block
    // is damage.
    for (TFields fields(extra); fields.Offset() < extra.size();) {
        const uint16_t id = fields.U16();
        const QByteArray data = fields.Bytes(fields.U16());
        if (id != Zip64ExtraId)
            continue;
        // A second ZIP64 field in one entry is damage.
        if (found)
            RaiseDamagedArchive();
        found = true;
        TFields values(data);
        // Values are read in the order size, compressed size, offset, taking only the fields whose
        // 32-bit value was the escape.
        if (sizeWide)
            record.Size = values.U64();
        if (compressedWide)
            record.CompressedSize = values.U64();
        if (offsetWide)
            record.HeaderOffset = values.U64();
    }
    // A 32-bit escape with no ZIP64 field to resolve it is damage.
    if (!found && (sizeWide || compressedWide || offsetWide))
        RaiseDamagedArchive();
}

QList<TZipRecord> ReadCentralDirectory(const TReadOnlyFile& file, const TDirectory& directory)
{
    const QByteArray bytes = ReadAt(file, directory.Offset, directory.Size);
    // Each entry takes at least 46 bytes, so for example 100 entries cannot fit in 4000 bytes,
    // since 4000 / 46 is 86.
    if (directory.Count > static_cast<uint64_t>(bytes.size() / CentralSize))
        RaiseDamagedArchive();
    QList<TZipRecord> records;
    TFields fields(bytes);
    for (uint64_t i = 0; i < directory.Count; ++i) {
        if (fields.U32() != CentralSignature)
            RaiseDamagedArchive();
        TZipRecord record;
        fields.Skip(4);  // versions
        record.Flags = fields.U16();
        record.Method = fields.U16();
        fields.Skip(4);  // time and date
        record.Crc = fields.U32();
        record.CompressedSize = fields.U32();
        record.Size = fields.U32();
        const uint16_t nameLength = fields.U16();
        const uint16_t extraLength = fields.U16();
        const uint16_t commentLength = fields.U16();
        const uint16_t startDisk = fields.U16();
        fields.Skip(6);  // attributes
        record.HeaderOffset = fields.U32();
        record.RawName = fields.Bytes(nameLength);
        // A 64-bit value replaces a 32-bit field only when that field holds the all-ones escape.
        ApplyZip64Extra(fields.Bytes(extraLength), record, record.Size == 0xFFFFFFFF, record.CompressedSize == 0xFFFFFFFF,
                        record.HeaderOffset == 0xFFFFFFFF);
        fields.Skip(commentLength);
        // Start disk 0 is accepted, and so is the 0xFFFF escape.
        if (startDisk != 0 && startDisk != 0xFFFF)
            RaiseDamagedArchive();
        records.append(record);
    }
    // The entries must fill the directory exactly; trailing bytes are damage.
    if (fields.Offset() != bytes.size())
        RaiseDamagedArchive();
    return records;
}

// Reads each local header: it must name the same file with the same method, and tells where the
// data begins.
void LocateData(const TReadOnlyFile& file, TZipRecord& record)
{
    const QByteArray header = ReadAt(file, record.HeaderOffset, LocalSize);
    TFields fields(header);
    if (fields.U32() != LocalSignature)
        RaiseDamagedArchive();
    fields.Skip(2);  // version
    const uint16_t flags = fields.U16();
    const uint16_t method = fields.U16();
    fields.Skip(16);  // time, date, checksum, sizes: the central directory's count
    const uint16_t nameLength = fields.U16();
    const uint16_t extraLength = fields.U16();
    // The name is read from just after the fixed header and must match the central entry byte for
    // byte, as must the method and the encryption bit.
    if (method != record.Method || (flags & ZipFlagEncrypted) != (record.Flags & ZipFlagEncrypted) ||
        ReadAt(file, record.HeaderOffset + LocalSize, nameLength) != record.RawName)
        RaiseDamagedArchive();
    // The local extra length may differ from the central one, so the data start is taken from the
    // local header.
    record.DataOffset = record.HeaderOffset + LocalSize + nameLength + extraLength;
}

}  // namespace

QList<TZipRecord> ReadZipLayout(const TReadOnlyFile& archive)
{
    const TDirectory directory = FindDirectory(archive);
    QList<TZipRecord> records = ReadCentralDirectory(archive, directory);
    for (TZipRecord& record : records)
        LocateData(archive, record);

    // Pointers into records stay valid because the list is not changed after this point.
    QList<const TZipRecord*> byOffset;
    for (const TZipRecord& record : records)
        byOffset.append(&record);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const TZipRecord* a, const TZipRecord* b) { return a->HeaderOffset < b->HeaderOffset; });
    for (qsizetype i = 0; i < byOffset.size(); ++i) {
        const TZipRecord& record = *byOffset[i];
        // Each entry's header, name, extra field and data must end by the next header, and the
        // last entry's by the central directory. For example, data at 40 with 100 compressed bytes
        // fails when the next header is at 120.
        const uint64_t limit = i + 1 < byOffset.size() ? byOffset[i + 1]->HeaderOffset : directory.Offset;
        if (record.DataOffset > limit || record.CompressedSize > limit - record.DataOffset)
            throw Exception(Translate(QStringLiteral("Archive entries overlap")));
    }
    return records;
}
